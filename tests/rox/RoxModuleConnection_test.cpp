/*
 * Checks when a server library is in memory while it is registered, used and dropped through an
 * environment. Registering loads it to learn its class names and unloads it again; creating an
 * object loads it once more, and it stays until the server is deregistered or the environment
 * destroyed. The tests follow this by asking the system whether the library is resident and by
 * counting how many registrations are filled.
 */
#include "rox/RoxModuleConnection.h"

#include "platform/osl/module.h"
#include "rox/Rik.h"
#include "rox/RoxEnvironment.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kServer = "librox_test_server.so";
constexpr const char* kNoEntry = "librox_test_noentry.so";
const Rik kKey = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

// Whether the process holds the library now (without loading it).
bool IsLoaded(const char* name) {
    const std::string path = osl::GetModuleFolder() + "/" + name;
    // RTLD_NOLOAD gives a handle only if the library is already resident, but that handle counts
    // as a reference. Without the dlclose below, the check itself would keep the library loaded
    // and later checks would wrongly find it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);
    return true;
}

TEST(RoxModuleConnection, ALibraryWithoutTheEntryIsNoServerAndStaysUnloaded) {
    RoxEnvironment environment(0);
    EXPECT_EQ(environment.RegisterServer(std::string("dll://") + kNoEntry), nullptr);
    // Looking for the entry meant opening the library, so the refusal has to close it again.
    EXPECT_FALSE(IsLoaded(kNoEntry));
    EXPECT_EQ(environment.HasAnyConnection(), 0);
}

TEST(RoxModuleConnection, AMissingLibraryIsNoServer) {
    RoxEnvironment environment(0);
    EXPECT_EQ(environment.RegisterServer("dll://librox_no_such_server.so"), nullptr);
}

TEST(RoxModuleConnection, RegisteringUnloadsAndCreatingLoadsAgain) {
    RoxEnvironment environment(0);
    RoxConnection* server = environment.RegisterServer(std::string("dll://") + kServer);
    ASSERT_NE(server, nullptr);
    EXPECT_FALSE(IsLoaded(kServer));
    // Starts at 9 so that the 0 expected next must have been written by the call.
    size_t filled = 9;
    // The class is known but not filled: the registration outlives the unloading, and it becomes
    // filled when an object is created.
    EXPECT_EQ(environment.CountRegistrations("test.Echo", &filled), 1u);
    EXPECT_EQ(filled, 0u);
    EXPECT_EQ(environment.CountRegistrations("test.Other", &filled), 1u);
    EXPECT_EQ(environment.HasAnyConnection(), 1);  // open while nothing is loaded

    RoxIfc made{nullptr, nullptr};
    ASSERT_EQ(environment.CreateObject(nullptr, "test.Echo", &kKey, &made), 1);
    EXPECT_NE(made.object, nullptr);
    EXPECT_TRUE(IsLoaded(kServer));
    EXPECT_EQ(environment.CountRegistrations("test.Echo", &filled), 1u);  // no second registration
    EXPECT_EQ(filled, 1u);
    // The answer was 1 while the registration stood empty and turns to 0 once the loaded library
    // has filled it.
    EXPECT_EQ(environment.HasAnyConnection(), 0);
    // Released before the deregistration unloads the library that made the object.
    RoxReleaseIfc(made);

    EXPECT_EQ(environment.DeregisterServer(server), 1);
    EXPECT_FALSE(IsLoaded(kServer));
    EXPECT_EQ(environment.CountRegistrations("test.Echo"), 0u);
}

TEST(RoxModuleConnection, DestroyingTheEnvironmentUnloadsTheLibrary) {
    RoxEnvironment* environment = ROX_initialize(0);
    ASSERT_NE(ROX_registerServer(environment, (std::string("dll://") + kServer).c_str()), nullptr);
    RoxIfc made{nullptr, nullptr};
    ASSERT_EQ(ROX_createObject(environment, nullptr, "test.Echo", &kKey, &made), 1);
    RoxReleaseIfc(made);
    // Releasing the last object does not unload the library; destroying the environment does.
    EXPECT_TRUE(IsLoaded(kServer));
    EXPECT_EQ(ROX_destroy(environment), 1);
    EXPECT_FALSE(IsLoaded(kServer));
}

// Passing the connection directs the request to that server: a class it registered is made, and a
// name it did not register gives 0.
TEST(RoxModuleConnection, TheGivenConnectionIsAskedForItsOwnRegistration) {
    RoxEnvironment environment(0);
    RoxConnection* server = environment.RegisterServer(std::string("dll://") + kServer);
    ASSERT_NE(server, nullptr);
    RoxIfc made{nullptr, nullptr};
    ASSERT_EQ(environment.CreateObject(server, "test.Other", &kKey, &made), 1);
    RoxReleaseIfc(made);
    EXPECT_EQ(environment.CreateObject(server, "test.Unknown", &kKey, &made), 0);
}

TEST(RoxModuleConnection, ALoneModuleHasNoHostName) {
    RoxEnvironment environment(0);
    ASSERT_NE(environment.RegisterServer(std::string("dll://") + kServer), nullptr);
    // A module server alone gives the environment no host name, so callers must expect null here.
    EXPECT_EQ(environment.GetLocalHostName(), nullptr);
}

}  // namespace

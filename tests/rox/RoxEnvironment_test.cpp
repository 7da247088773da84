/*
 * Drives a runtime environment through its C functions: connections are registered, factories are
 * put on them by name, objects are created by name, and all of it is taken down again. The fixture
 * makes one environment per test and two factories that count the references held on them.
 * TearDown destroys the environment and then wants both counts at zero, so every test also checks
 * that registrations give their references back. Factories go on the self connection, or on a
 * module server where a second connection is needed. Two tests let a running factory call back
 * into the environment from a helper thread.
 */
#include "rox/RoxEnvironment.h"

#include "rox/Rik.h"
#include "rox/RoxConnection.h"
#include "rox/RoxLastError.h"
#include "rox/RoxSelfConnection.h"
#include "tests/rox/RoxTestFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Registering this URL gives a connection that counts for ROX_hasAnyConnection at once; the self
// connection does not.
constexpr const char* kServer = "dll://librox_test_server.so";
const Rik kKey = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

class RoxEnvironmentTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (environment_) ROX_destroy(environment_);
        // Read after the destroy, since a test may leave factories registered and their references
        // go only with the environment.
        EXPECT_EQ(factory_.Held(), 0);
        EXPECT_EQ(other_.Held(), 0);
    }

    // Clears the result first, so a null object after a failed creation shows that the call left
    // nothing there, even when the caller's variable was never initialised.
    int Create(RoxConnection* connection, const char* name, RoxIfc* out) {
        *out = RoxIfc{nullptr, nullptr};
        return ROX_createObject(environment_, connection, name, &kKey, out);
    }

    RoxTestFactory factory_;
    RoxTestFactory other_;
    RoxEnvironment* environment_ = ROX_initialize(0);
};

TEST_F(RoxEnvironmentTest, AnUnknownSchemeMakesNoServer) {
    for (const char* url : {"ftp://h:1", "plain", "", "ROX://h:1"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(ROX_registerServer(environment_, url), nullptr);
    }
    // A refused URL must not leave a half-made connection behind.
    EXPECT_EQ(ROX_hasAnyConnection(environment_), 0);
}

TEST_F(RoxEnvironmentTest, OneNameTwiceOnOneConnectionIsRefused) {
    RoxConnection* self = ROX_registerSelfAsServer(environment_);
    RoxConnection* module = ROX_registerServer(environment_, kServer);
    ASSERT_NE(module, nullptr);
    // Ifc() takes no reference of its own: Held() stays 0 until a registration succeeds.
    const RoxIfc first = factory_.Ifc();
    const RoxIfc second = other_.Ifc();
    EXPECT_EQ(ROX_registerFactory(environment_, "svc", &first, self), 1);
    // A name is unique per connection, not per environment. The second factory is refused on self
    // without being referenced, yet the same name is free on the module.
    EXPECT_EQ(ROX_registerFactory(environment_, "svc", &second, self), 0);
    EXPECT_EQ(other_.Held(), 0);
    EXPECT_EQ(ROX_registerFactory(environment_, "svc", &second, module), 1);
    EXPECT_EQ(factory_.Held(), 1);
    EXPECT_EQ(other_.Held(), 1);
    const RoxIfc none{nullptr, nullptr};
    // The name is unused here, so it is the missing object that gets this refused.
    EXPECT_EQ(ROX_registerFactory(environment_, "svc2", &none, self), 0);
}

// A factory that fails makes the creation fail with the runtime's error,
// and its exception is not left for the thread's next call to raise.
TEST_F(RoxEnvironmentTest, AFailingFactoryFailsTheCreationAndLeavesNothingPending) {
    RoxConnection* self = ROX_registerSelfAsServer(environment_);
    const RoxIfc factory = factory_.Ifc();
    ASSERT_EQ(ROX_registerFactory(environment_, "svc", &factory, self), 1);
    factory_.fails = true;
    (void)ROX_getLastError();
    RoxIfc out;
    EXPECT_EQ(Create(nullptr, "svc", &out), 0);
    EXPECT_EQ(out.object, nullptr);
    EXPECT_EQ(ROX_getLastError(), RoxLastError::kException);
    // An exception still pending would be thrown by this call; 0 says there was none.
    EXPECT_EQ(ROX_handleException(1), 0);
}

TEST_F(RoxEnvironmentTest, DeregisteringAFactoryLeavesNothingToCreate) {
    RoxConnection* self = ROX_registerSelfAsServer(environment_);
    const RoxIfc factory = factory_.Ifc();
    ASSERT_EQ(ROX_registerFactory(environment_, "svc", &factory, self), 1);
    RoxIfc made;
    ASSERT_EQ(Create(nullptr, "svc", &made), 1);
    EXPECT_EQ(factory_.lastName, "svc");
    EXPECT_EQ(made.object, &factory_.calculator);
    RoxReleaseIfc(made);
    // Success reads differently here: registering answers 1, while this answers 0 although the
    // factory is gone, as Held() shows next.
    EXPECT_EQ(ROX_deregisterFactory(environment_, "svc", self), 0);
    EXPECT_EQ(factory_.Held(), 0);
    EXPECT_EQ(Create(nullptr, "svc", &made), 0);
    EXPECT_EQ(made.object, nullptr);
}

TEST_F(RoxEnvironmentTest, DeregisteringWithoutANameRemovesAllOfTheConnection) {
    RoxConnection* self = ROX_registerSelfAsServer(environment_);
    RoxConnection* module = ROX_registerServer(environment_, kServer);
    ASSERT_NE(module, nullptr);
    const RoxIfc factory = factory_.Ifc();
    const RoxIfc other = other_.Ifc();
    // One factory under two names is held by both registrations, so its count reaches 0 only if
    // the call without a name removes both.
    ASSERT_EQ(ROX_registerFactory(environment_, "a", &factory, self), 1);
    ASSERT_EQ(ROX_registerFactory(environment_, "b", &factory, self), 1);
    ASSERT_EQ(ROX_registerFactory(environment_, "a", &other, module), 1);
    EXPECT_EQ(ROX_deregisterFactory(environment_, nullptr, self), 0);
    EXPECT_EQ(factory_.Held(), 0);
    auto* environment = environment_;
    EXPECT_EQ(environment->CountRegistrations("a"), 1u);
    EXPECT_EQ(environment->CountRegistrations("b"), 0u);
    EXPECT_EQ(other_.Held(), 1);
}

TEST_F(RoxEnvironmentTest, AFactoryMayUseTheEnvironmentFromAnotherThread) {
    RoxConnection* self = ROX_registerSelfAsServer(environment_);
    const RoxIfc factory = factory_.Ifc();
    const RoxIfc other = other_.Ifc();
    ASSERT_EQ(ROX_registerFactory(environment_, "outer", &factory, self), 1);
    int registered = -1, created = -1;
    // The factory runs inside the outer creation and waits for the helper. Were the environment
    // locked during the factory's call, the helper could not register or create and join() would
    // never return. The inner name uses the other factory, which has no hook, so nothing recurses.
    factory_.hook = [&] {
        std::thread helper([&] {
            registered = ROX_registerFactory(environment_, "inner", &other, self);
            RoxIfc made{nullptr, nullptr};
            created = ROX_createObject(environment_, nullptr, "inner", &kKey, &made);
            RoxReleaseIfc(made);
        });
        helper.join();
    };
    RoxIfc made;
    ASSERT_EQ(Create(nullptr, "outer", &made), 1);
    RoxReleaseIfc(made);
    EXPECT_EQ(registered, 1);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(other_.made, 1);
}

TEST_F(RoxEnvironmentTest, AFactoryMayDeregisterItselfWhileItRuns) {
    RoxConnection* self = ROX_registerSelfAsServer(environment_);
    const RoxIfc factory = factory_.Ifc();
    ASSERT_EQ(ROX_registerFactory(environment_, "svc", &factory, self), 1);
    // Deregistering drops the registration's reference while the creation keeps its own, so the
    // count is 1 inside the hook and 0 once the creation has returned. Without that second
    // reference the factory could go away under its running call.
    int heldInside = -1;
    factory_.hook = [&] {
        std::thread helper([&] { (void)ROX_deregisterFactory(environment_, "svc", self); });
        helper.join();
        heldInside = factory_.Held();  // the running call still counts it
    };
    RoxIfc made;
    ASSERT_EQ(Create(nullptr, "svc", &made), 1);
    RoxReleaseIfc(made);
    EXPECT_EQ(heldInside, 1);
    EXPECT_EQ(factory_.Held(), 0);
}

TEST_F(RoxEnvironmentTest, DispatchWithoutAQueuedRequestReturnsAtOnce) {
    EXPECT_EQ(ROX_dispatch(environment_, 0), 0);  // no open connection
    // Now a connection is open but its queue is empty, which must answer 0 just as having no
    // connection did.
    ASSERT_NE(ROX_registerServer(environment_, kServer), nullptr);
    EXPECT_EQ(ROX_hasAnyConnection(environment_), 1);
    EXPECT_EQ(ROX_dispatch(environment_, 0), 0);
    EXPECT_EQ(ROX_isRequestPending(environment_), 0);
    EXPECT_EQ(ROX_waitForPendingRequest(environment_, 0), 0);
}

TEST_F(RoxEnvironmentTest, TheSelfConnectionIsMadeOnce) {
    RoxConnection* first = ROX_registerSelfAsServer(environment_);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsSelf());
    EXPECT_EQ(ROX_registerSelfAsServer(environment_), first);
    EXPECT_EQ(ROX_hasAnyConnection(environment_), 0);  // no stream yet
    EXPECT_EQ(ROX_getSocket(environment_), nullptr);
    EXPECT_EQ(ROX_deregisterServer(environment_, first), 1);
    // Only checks that a new self connection can be made after the old one was removed. The
    // pointers are not compared, since a new object may get the old address.
    EXPECT_NE(ROX_registerSelfAsServer(environment_), nullptr);
}

TEST_F(RoxEnvironmentTest, NullHandlesAreRefused) {
    EXPECT_EQ(ROX_destroy(nullptr), 0);
    EXPECT_EQ(ROX_registerServer(nullptr, kServer), nullptr);
    EXPECT_EQ(ROX_deregisterServer(environment_, nullptr), 0);
    EXPECT_EQ(ROX_dispatch(nullptr, 0), 0);
    RoxIfc made;
    EXPECT_EQ(ROX_createObject(environment_, nullptr, nullptr, &kKey, &made), 0);
    // No handle is null in this call; it fails because nothing is registered under the name.
    EXPECT_EQ(ROX_createObject(environment_, nullptr, "svc", &kKey, &made), 0);
}

TEST_F(RoxEnvironmentTest, BlockModeOnEveryConnectionLeavesTheEnvironment) {
    ASSERT_NE(ROX_registerServer(environment_, kServer), nullptr);
    // A null connection means all of them, and the result is then the environment itself instead
    // of a connection.
    EXPECT_EQ(ROX_enterBlockMode(environment_, nullptr, 7), environment_);
    EXPECT_EQ(ROX_flushBlock(environment_, nullptr), environment_);
    EXPECT_EQ(ROX_leaveBlockMode(environment_, nullptr), environment_);
}

}  // namespace

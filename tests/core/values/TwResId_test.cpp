/*
 * Checks how a resource id finds its text, and how a process-wide resource manager and a library
 * loaded at run time come into being. The first test writes a small resource file and then goes
 * through no manager, a missing file, a found file and a repeated call, making ids at several of
 * these stages. That order is fixed, because a manager once made stays for later calls. Another
 * test opens the built resource file through a separate manager, and the last one moves the module
 * folder to make a load fail before it succeeds.
 */
#include "core/values/TwResId.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/values/TwLibraryServices.h"
#include "platform/osl/module.h"
#include "platform/tools/resource_manager.h"
#include "tests/support/test_support.h"

namespace {

using test_support::TempFolder;

// The process-wide manager can be made only once, so its whole life is one test.
TEST(TwResId, CarriesTheManagerThatWasCurrentWhenMade) {
    TempFolder empty("twresid"), filled("twresid");
    ASSERT_TRUE(empty.IsValid());
    ASSERT_TRUE(filled.IsValid());
    std::string why;
    const auto bytes = tools::BuildResourceFile(
        {{tools::kResourceTypeString, 1200, tools::MakeStringResourceBody("Notice \xE2\x80\x94 test")},
         {284, 1201, {1, 2}}},
        why);
    ASSERT_FALSE(bytes.empty()) << why;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a manager opens the file.
    std::ofstream(filled.In("tw517.res"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    ASSERT_EQ(GetResourceManager(), nullptr);
    const TwResId early(1200);
    EXPECT_EQ(early.resource, nullptr);
    EXPECT_EQ(early.number, 1200);
    EXPECT_EQ(early.classType, 256);
    EXPECT_EQ(early.manager, nullptr);
    EXPECT_EQ(early.type, 256);
    EXPECT_EQ(early.LoadString(), "");

    // A missing file leaves no manager, and the next call tries again.
    tools::SetResourceFolder(empty.Text());
    CreateResourceManager();
    EXPECT_EQ(GetResourceManager(), nullptr);

    tools::SetResourceFolder(filled.Text());
    CreateResourceManager();
    tools::ResourceManager* manager = GetResourceManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetFileName(), filled.In("tw517.res"));
    EXPECT_EQ(manager->GetLanguage(), kTwResourceLanguage);

    // Later calls keep the one manager.
    tools::SetResourceFolder(empty.Text());
    CreateResourceManager();
    EXPECT_EQ(GetResourceManager(), manager);
    tools::SetResourceFolder("");

    TwResId id(1200);
    EXPECT_EQ(id.manager, manager);
    EXPECT_EQ(id.LoadString(), "Notice \xE2\x80\x94 test");
    EXPECT_EQ(id.LoadUString(), binding::UString(u"Notice \u2014 test"));
    // An id keeps the manager pointer it got when made. This one was made before there was a
    // manager, so it still finds nothing.
    EXPECT_EQ(early.LoadString(), "");

    id.type = tools::kResourceTypeString;
    EXPECT_EQ(id.LoadString(), "Notice \xE2\x80\x94 test");
    id.type = 284;  // names another kind of record
    EXPECT_EQ(id.LoadString(), "");
    // Record 1201 is in the file, but with type 284 and not as a string; number 1 is not there at
    // all. Both give an empty text.
    EXPECT_EQ(TwResId(1201).LoadString(), "");
    EXPECT_EQ(TwResId(1).LoadUString(), binding::UString());
}

TEST(TwResId, TheBuiltResourceFileHoldsTheCoresTexts) {
    std::string error;
    auto manager = tools::ResourceManager::Create(kTwResourceFileName, kTwResourceLanguage, &error);
    ASSERT_NE(manager, nullptr) << error;
    for (uint16_t id : {1200, 1202}) EXPECT_FALSE(manager->LoadString(id).IsEmpty()) << id;
}

bool TwwModuleMapped() {
    const std::string path = osl::GetModuleFolder() + "/libtww517tx.so";
    // RTLD_NOLOAD yields a handle only if the library is already mapped, so asking does not load
    // it. A handle obtained this way still adds a reference, which dlclose gives back.
    void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (h == nullptr) return false;
    dlclose(h);
    return true;
}

TEST(TwResId, LoadTwwLibraryRetriesUntilLoadedThenKeepsIt) {
    TempFolder empty("twresid");
    ASSERT_TRUE(empty.IsValid());
    ASSERT_FALSE(IsTwwLibraryLoaded());

    osl::SetModuleFolder(empty.Text());
    LoadTwwLibrary();
    EXPECT_FALSE(IsTwwLibraryLoaded());
    LoadTwwLibrary();
    EXPECT_FALSE(IsTwwLibraryLoaded());

    osl::SetModuleFolder("");
    LoadTwwLibrary();
    EXPECT_TRUE(IsTwwLibraryLoaded());
    EXPECT_TRUE(TwwModuleMapped());

    // Loaded: a later call neither reloads nor drops it, wherever modules are looked for.
    osl::SetModuleFolder(empty.Text());
    LoadTwwLibrary();
    osl::SetModuleFolder("");
    EXPECT_TRUE(IsTwwLibraryLoaded());
    EXPECT_TRUE(TwwModuleMapped());
}

}  // namespace

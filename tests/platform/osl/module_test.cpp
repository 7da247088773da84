/*
 * Loads a small test library through osl::Module and checks that it is looked up by plain name in
 * the module folder only, that symbols resolve, and that the library is unmapped when its owner
 * goes. The folder is a setting shared by the whole process, so the fixture resets it after each
 * test.
 */
#include "platform/osl/module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

// Built beside the tests into the build's lib folder.
constexpr const char* kTestModule = "libtwosl_testmodule.so";

class Module : public ::testing::Test {
protected:
    // A folder left over from one test would make the next one look in the wrong place.
    void TearDown() override { osl::SetModuleFolder(""); }

    // With RTLD_NOLOAD dlopen gives a handle only if the library is already loaded. That handle
    // counts as a further reference and has to be closed, or the check itself would keep the
    // library mapped.
    static bool StillMapped() {
        const std::string path = osl::GetModuleFolder() + "/" + kTestModule;
        void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (h == nullptr) return false;
        dlclose(h);
        return true;
    }
};

TEST_F(Module, FolderIsTheLibFolderBesideTheProgramsFolder) {
    // A program /b/bin/t gives the folder /b/lib.
    const auto program = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(osl::GetModuleFolder(), (program.parent_path().parent_path() / "lib").string());
}

TEST_F(Module, LoadsResolvesAndUnloadsOnDestruction) {
    {
        osl::Module m;
        ASSERT_TRUE(m.Load(kTestModule)) << m.GetLastError();
        EXPECT_TRUE(m.IsLoaded());
        auto answer = m.GetFunction<int (*)(int)>("twosl_test_answer");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(20), 41);
        EXPECT_EQ(m.GetSymbol("no_such_entry"), nullptr);
        EXPECT_EQ(m.GetSymbol(nullptr), nullptr);

        // The move hands over ownership: m ends up empty and finds no symbols, and the library
        // stays mapped until moved is destroyed at the end of the block.
        osl::Module moved(std::move(m));
        EXPECT_TRUE(moved.IsLoaded());
        EXPECT_FALSE(m.IsLoaded());
        EXPECT_EQ(m.GetSymbol("twosl_test_answer"), nullptr);
        EXPECT_TRUE(StillMapped());
    }
    EXPECT_FALSE(StillMapped());
}

TEST_F(Module, NamesWithAPathAreRefused) {
    // Several of these lead to the real library as paths, so their refusal cannot come from a
    // missing file. The explicit length 2 keeps the NUL in the name, and the last entry is one
    // character over the limit.
    const std::string kRefused[] = {
        "",
        std::string("../lib/") + kTestModule,
        std::string("./") + kTestModule,
        osl::GetModuleFolder() + "/" + kTestModule,
        "..",
        std::string(kTestModule) + std::string("\0x", 2),
        std::string(osl::Module::kMaxNameLength + 1, 'a'),
    };
    for (const auto& name : kRefused) {
        osl::Module m;
        EXPECT_FALSE(m.Load(name)) << name;
        EXPECT_FALSE(m.IsLoaded()) << name;
        EXPECT_FALSE(m.GetLastError().empty()) << name;
    }
}

TEST_F(Module, MissingModuleIsNotLoaded) {
    osl::Module m;
    EXPECT_FALSE(m.Load("libtwosl_no_such_module.so"));
    EXPECT_FALSE(m.IsLoaded());
    EXPECT_FALSE(m.GetLastError().empty());
    EXPECT_EQ(m.GetSymbol("twosl_test_answer"), nullptr);
}

TEST_F(Module, LoadsOnlyFromTheChosenFolder) {
    const test_support::TempFolder empty("twosl_module_test");
    ASSERT_TRUE(empty.IsValid());
    osl::SetModuleFolder(empty.Text());
    osl::Module m;
    // The library exists in the default folder, so a failure here shows that there is no falling
    // back to it.
    EXPECT_FALSE(m.Load(kTestModule));

    // A relative folder would depend on the current directory; nothing is loaded from it.
    osl::SetModuleFolder("relative/lib");
    EXPECT_FALSE(m.Load(kTestModule));

    osl::SetModuleFolder("");
    // An empty setting brings the default folder back, and the same Module can load after failed
    // attempts.
    EXPECT_TRUE(m.Load(kTestModule)) << m.GetLastError();
}

}  // namespace

// A file the installation ships goes into a configuration folder that has
// none, for its owner alone; one that is there stays as it is.
#include "platform/tools/installed_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/tools/resource_manager.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Just the bits for group and others, so comparing with none shows that they have no access,
// whatever the owner's own bits are.
fs::perms Others(const fs::path& path) {
    return fs::status(path).permissions() & (fs::perms::group_all | fs::perms::others_all);
}

class InstalledCopyTest : public ::testing::Test {
protected:
    // The resource folder is a setting shared by the whole process, so TearDown has to clear it or
    // later tests would look into a removed folder.
    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        fs::create_directories(installed());
        tools::SetResourceFolder(installed().string());
    }
    // Back to the install's folder.
    void TearDown() override { tools::SetResourceFolder(std::string()); }

    fs::path installed() const { return scratch_.Path() / "res"; }
    // Not created by SetUp: making it, with private permissions, is part of what
    // ProvideInstalledCopy is tested for.
    fs::path config() const { return scratch_.Path() / "config"; }

    test_support::TempFolder scratch_{"tw-installed-copy"};
};

TEST_F(InstalledCopyTest, TheInstalledFileGoesIntoANewFolderForItsOwnerAlone) {
    std::ofstream(installed() / "defcal.txt") << "zones\n";
    // The source is readable by everyone, so a copy that took over its mode would fail the check
    // below. It also lacks owner write, while the copy is overwritten further down.
    fs::permissions(installed() / "defcal.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const tools::InstalledCopy copy = tools::ProvideInstalledCopy(config().string(), "defcal.txt");
    EXPECT_TRUE(copy.copied);
    EXPECT_EQ(copy.problem, "");
    EXPECT_EQ(ReadAll(config() / "defcal.txt"), "zones\n");
    EXPECT_EQ(Others(config()), fs::perms::none);
    EXPECT_EQ(Others(config() / "defcal.txt"), fs::perms::none);

    // The folder's own copy is kept, and nothing is said.
    std::ofstream(config() / "defcal.txt") << "my zones\n";
    const tools::InstalledCopy again = tools::ProvideInstalledCopy(config().string(), "defcal.txt");
    EXPECT_FALSE(again.copied);
    EXPECT_EQ(again.problem, "");
    EXPECT_EQ(ReadAll(config() / "defcal.txt"), "my zones\n");
}

TEST_F(InstalledCopyTest, NoInstalledFileIsAProblemAndCopiesNothing) {
    const tools::InstalledCopy copy = tools::ProvideInstalledCopy(config().string(), "defcal.txt");
    EXPECT_FALSE(copy.copied);
    // The folder for resources exists but is empty, and the message names both the file and the
    // target folder.
    EXPECT_EQ(copy.problem, "no installed defcal.txt to copy into " + config().string());
    EXPECT_FALSE(fs::exists(config() / "defcal.txt"));
}

}  // namespace

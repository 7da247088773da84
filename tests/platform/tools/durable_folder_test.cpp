// A durable folder hands out only its own files: a name that is not one of
// its own, a link and a file past the size bound are refused with a reason
// and leave the folder as it was.
#include "platform/tools/durable_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(DurableFolderTest, OnlyItsOwnRegularFilesWithinTheBoundAreHandedOut) {
    test_support::TempFolder scratch("tw_durable_folder");
    ASSERT_TRUE(scratch.IsValid());
    const fs::path path = scratch.Path() / "box";
    const tools::DurableFolder folder(path.string(), "box folder", "box file", ".msg");
    std::string why;
    ASSERT_TRUE(folder.Prepare(why)) << why;
    const std::string secret = scratch.Write("secret.msg", "not the folder's");
    ASSERT_EQ(::symlink(secret.c_str(), (path / "link.msg").c_str()), 0);
    const std::string name = folder.NewName();
    ASSERT_TRUE(folder.Place(name, "0123456789", false, why)) << why;

    EXPECT_EQ(folder.List(), (std::vector<std::string>{name, "link.msg"}));
    std::string bytes;
    ASSERT_TRUE(folder.Read(name, 10, bytes, why)) << why;
    EXPECT_EQ(bytes, "0123456789");
    EXPECT_FALSE(folder.Read(name, 9, bytes, why));
    EXPECT_NE(why.find("usable size"), std::string::npos) << why;
    EXPECT_FALSE(folder.Read("link.msg", 100, bytes, why));
    for (const std::string bad : {"../secret.msg", ".hidden.msg", "box.txt", ".msg"}) {
        EXPECT_FALSE(folder.Read(bad, 100, bytes, why)) << bad;
        EXPECT_EQ(why, "not a box file name") << bad;
        EXPECT_FALSE(folder.MoveToFailed(bad, "no", why)) << bad;
        EXPECT_FALSE(folder.Unlink(bad, why)) << bad;
    }
    EXPECT_TRUE(fs::exists(secret));
    EXPECT_EQ(folder.List(), (std::vector<std::string>{name, "link.msg"}));
}

}  // namespace

/*
 * Opens the process-wide daemon profile in a temporary folder and runs the table of operations
 * against it. The operations work on whatever profile is open, so OpenDaemonProfile has to come
 * first and CloseDaemonProfile ends their use.
 */
#include "daemons/manager/DaemonProfileOps.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

namespace {

class DaemonProfileOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.IsValid());
        ::setenv("QUORHOME", folder_.Text().c_str(), 1);
    }
    void TearDown() override {
        // Closes the profile while mutex_ and folder_ still exist, also when a test stopped
        // halfway.
        CloseDaemonProfile();
        ::unsetenv("QUORHOME");
        ::unsetenv(kDaemonDebugEnvironment);
    }

    test_support::TempFolder folder_{"tw-daemon-ops"};
    osl::Mutex mutex_;
};

TEST_F(DaemonProfileOpsTest, OpensQdaemonIniInTheProfileLocationForEitherSetting) {
    for (const char* setting : {"", "user", "User"}) {
        SCOPED_TRACE(setting);
        ::setenv(kDaemonDebugEnvironment, setting, 1);
        ASSERT_TRUE(OpenDaemonProfile(mutex_));
        ASSERT_NE(GetDaemonProfile(), nullptr);
        EXPECT_EQ(GetDaemonProfile()->GetFileName(), folder_.In("qdaemon.ini"));
        CloseDaemonProfile();
        EXPECT_EQ(GetDaemonProfile(), nullptr);
    }
}

TEST_F(DaemonProfileOpsTest, TheNineOperationsWorkOnTheOpenProfile) {
    const DaemonProfileOps& ops = GetDaemonProfileOps();
    // Without an open profile the operation fails instead of opening one.
    EXPECT_FALSE(ops.AddDaemon("d", "D"));  // nothing open yet
    ASSERT_TRUE(OpenDaemonProfile(mutex_));
    ASSERT_TRUE(ops.AddDaemon("d", "D"));
    EXPECT_TRUE(ops.DaemonExists("d"));
    // Names are listed with a NUL each and one more at the end, so "d" needs 3 bytes. A null
    // buffer of size 0 asks for that size.
    EXPECT_EQ(ops.ListDaemons(nullptr, 0), 3u);
    ASSERT_TRUE(ops.WriteDaemonValue("d", "s", "k", "v"));
    ASSERT_TRUE(ops.WriteDaemonValue("d", std::nullopt, "own", "1"));
    char buffer[16];
    ASSERT_TRUE(ops.ReadDaemonValue("d", "s", "k", buffer, sizeof buffer, "none"));
    EXPECT_STREQ(buffer, "v");
    EXPECT_EQ(ops.ListDaemonSections("d", nullptr, 0), 3u);
    EXPECT_EQ(ops.ListDaemonKeys("d", std::nullopt, nullptr, 0), 14u);  // "Sections", "own"
    ASSERT_TRUE(ops.RemoveDaemonValue("d", "s", "k"));
    ASSERT_TRUE(ops.RemoveDaemon("d"));
    EXPECT_FALSE(ops.DaemonExists("d"));
    // Removing the daemon also takes its section list and sections, so nothing at all is left in
    // the file.
    EXPECT_EQ(std::filesystem::file_size(folder_.Path() / "qdaemon.ini"), 0u);
}

}  // namespace

// The right to administrate: root, or the manager's user as the daemon
// profile names it; tests can force the answer.
#include "daemons/manager/AdministrationRight.h"
#include "daemons/manager/PipeConnection.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

class AdministrationRightTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.IsValid());
        ::setenv("QUORHOME", home_.Text().c_str(), 1);
    }
    void TearDown() override {
        AdministrationRight::ForceForTesting(std::nullopt);
        ::unsetenv("QUORHOME");
    }

    test_support::TempFolder home_{"tw-right-home"};
};

TEST_F(AdministrationRightTest, TheProfileNamesTheManagersUser) {
    EXPECT_EQ(GetProfileManagerUser(), ::geteuid());  // no profile: the caller's own
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    home_.Write("qdaemon.ini", "[qdaemon]\r\nManagerUser=nobody\r\n");
    EXPECT_EQ(GetProfileManagerUser(), nobody->pw_uid);
    home_.Write("qdaemon.ini", "[qdaemon]\r\nManagerUser=no-such-user-here\r\n");
    EXPECT_EQ(GetProfileManagerUser(), kNoUser);
    home_.Write("qdaemon.ini", "[daemons]\r\n");
    EXPECT_EQ(GetProfileManagerUser(), ::geteuid());  // the file's owner
}

TEST_F(AdministrationRightTest, RootOrTheManagersUserIsGranted) {
    home_.Write("qdaemon.ini", "[qdaemon]\r\nManagerUser=nobody\r\n");
    // Root always is; anybody else only as the user the profile names.
    EXPECT_EQ(AdministrationRight::IsGranted(), ::geteuid() == 0);
    home_.Write("qdaemon.ini", "[daemons]\r\n");
    EXPECT_TRUE(AdministrationRight::IsGranted());
    AdministrationRight::ForceForTesting(false);
    EXPECT_FALSE(AdministrationRight::IsGranted());
    AdministrationRight::ForceForTesting(true);
    home_.Write("qdaemon.ini", "[qdaemon]\r\nManagerUser=nobody\r\n");
    EXPECT_TRUE(AdministrationRight::IsGranted());
    AdministrationRight::ForceForTesting(std::nullopt);
    EXPECT_EQ(AdministrationRight::IsGranted(), ::geteuid() == 0);
}

}  // namespace

/*
 * Checks the context of the account the process runs under, the copying of its texts into caller
 * buffers, and logon names refused for their form alone.
 */
#include "daemons/manager/UserContext.h"

#include "platform/os2/profile_name.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

TEST(UserContext, TheLocalUserIsTheRunningAccountAtTheProfileLocation) {
    const UserContext& local = GetLocalUser();
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(local.userName, account->pw_name);
    EXPECT_EQ(local.homeFolder, os2::GetProfileFolder());
    EXPECT_EQ(local.kind, UserContext::kLocalLogon);
    EXPECT_EQ(&GetLocalUser(), &local);

    char buffer[8] = "xxxxxxx";
    // A size of 4 leaves room for three characters and the closing zero: "/home/u" would arrive as
    // "/ho".
    ASSERT_TRUE(GetUserHomeFolder(&local, buffer, 4));
    EXPECT_EQ(std::string(buffer), local.homeFolder.substr(0, 3));
    EXPECT_FALSE(GetUserHomeFolder(nullptr, buffer, sizeof buffer));
    EXPECT_FALSE(GetUserName(&local, buffer, 0));
}

TEST(UserContext, NamesThatDoNotFitAreRefusedBeforePamIsAsked) {
    std::unique_ptr<UserContext> context;
    EXPECT_EQ(LogonUser(std::string(256, 'u'), "pw", context), kLogonFailed);
    EXPECT_EQ(LogonUser(std::string(260, 'd') + "/u", "pw", context), kLogonFailed);
    // A domain with no user name after the slash is refused as well.
    EXPECT_EQ(LogonUser("domain/", "pw", context), kLogonFailed);
    EXPECT_EQ(context, nullptr);
}

}  // namespace

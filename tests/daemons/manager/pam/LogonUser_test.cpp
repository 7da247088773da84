// Runs under pam_wrapper (set up by ctest) with the users of the passdb
// file beside this test.
#include "daemons/manager/UserContext.h"

#include <gtest/gtest.h>

namespace {

TEST(LogonUser, LogsOnWithTheRightPasswordOnly) {
    std::unique_ptr<UserContext> context;
    ASSERT_EQ(LogonUser("alice", "Mixed Case pw", context), kLogonDone);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->userName, "alice");
    EXPECT_EQ(context->domain, "");
    EXPECT_EQ(context->kind, UserContext::kLocalLogon);
    EXPECT_EQ(context->homeFolder, ".");
    LogoffUser(context);
    EXPECT_EQ(context, nullptr);

    // The password goes to PAM as typed: no case folding.
    EXPECT_EQ(LogonUser("alice", "MIXED CASE PW", context), kLogonFailed);
    EXPECT_EQ(LogonUser("alice", "wrong", context), kLogonFailed);
    EXPECT_EQ(LogonUser("mallory", "Mixed Case pw", context), kLogonFailed);
    EXPECT_EQ(context, nullptr);
}

TEST(LogonUser, ADomainTextLogsOnToThatDomain) {
    std::unique_ptr<UserContext> context;
    ASSERT_EQ(LogonUser("corp/carol", "carols pw", context), kLogonDone);
    EXPECT_EQ(context->userName, "carol");
    EXPECT_EQ(context->domain, "corp");
    EXPECT_EQ(context->kind, UserContext::kDomainLogon);
    // Another domain's carol is another account.
    EXPECT_EQ(LogonUser("other/carol", "carols pw", context), kLogonFailed);
    EXPECT_EQ(LogonUser("carol", "carols pw", context), kLogonFailed);
}

}  // namespace

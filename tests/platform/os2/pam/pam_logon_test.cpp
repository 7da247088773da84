// Runs under pam_wrapper (set up by ctest): the services "tidewell" and
// "twother" check users against the passdb file beside this test.
#include "platform/os2/pam_logon.h"

#include <gtest/gtest.h>

namespace {

using os2::LogonResult;

// The service name is shared by the whole process. Setting an empty one brings back "tidewell", so
// no test leaves its choice to the next.
class PamLogonTest : public ::testing::Test {
protected:
    void TearDown() override { os2::SetPamServiceName({}); }
};

TEST_F(PamLogonTest, AcceptsTheRightPasswordOnly) {
    EXPECT_EQ(os2::GetPamServiceName(), "tidewell");
    struct Case {
        const char* user;
        std::string password;
        LogonResult expected;
    };
    // The password with a zero byte is 16 bytes long: the 14 right ones, the zero and an "x". It
    // would be accepted if the check stopped at the zero.
    const Case cases[] = {
        {"alice", "right password", LogonResult::kAccepted},
        {"alice", "RIGHT PASSWORD", LogonResult::kRefused},  // no case folding
        {"alice", "wrong", LogonResult::kRefused},
        {"alice", "", LogonResult::kRefused},
        {"alice", std::string("right password\0x", 16), LogonResult::kRefused},
        {"nobody-here", "right password", LogonResult::kRefused},
        {"", "right password", LogonResult::kRefused},
        {"alice\n", "right password", LogonResult::kRefused},
        {"bob", "secret", LogonResult::kRefused},  // allowed on another service only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        EXPECT_EQ(os2::CheckLogon(c.user, c.password), c.expected);
    }
}

// Both answers turn round under "twother": bob gets in and alice does not, so the service named
// here decides.
TEST_F(PamLogonTest, TheServiceIsASetting) {
    os2::SetPamServiceName("twother");
    EXPECT_EQ(os2::CheckLogon("bob", "secret"), LogonResult::kAccepted);
    EXPECT_EQ(os2::CheckLogon("alice", "right password"), LogonResult::kRefused);
    os2::SetPamServiceName({});
    EXPECT_EQ(os2::GetPamServiceName(), "tidewell");
}

}  // namespace

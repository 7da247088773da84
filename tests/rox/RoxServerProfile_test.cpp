/*
 * Follows a server profile from its text to its effect: tests write a rox.ini into a temporary
 * folder, then read it through RoxServerProfile or let an environment create an object by name.
 * SetUp has to point QUORHOME at that folder before a profile is opened. The test servers count
 * the connections they accept, and that count shows whether a server was used again, tried again
 * or not started.
 */
#include "rox/RoxServerProfile.h"

#include "rox/RoxEnvironment.h"
#include "rox/RoxProgram.h"
#include "rox/RoxRequest.h"
#include "tests/rox/RoxCalculator.h"
#include "tests/rox/RoxTestServer.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>

namespace {

// A profile folder of its own (QUORHOME) holding the rox.ini written.
class RoxServerProfileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RoxCalculator::Register(); }
    void SetUp() override {
        ASSERT_TRUE(folder_.IsValid());
        // Remembered only if it was set, so that TearDown can tell an unset variable from an empty
        // one and remove it again.
        if (const char* old = ::getenv("QUORHOME")) old_ = old;
        ::setenv("QUORHOME", folder_.Text().c_str(), 1);
        RoxProgram::SetFolder(TW_ROX_TEST_BIN);
    }
    void TearDown() override {
        if (old_) {
            ::setenv("QUORHOME", old_->c_str(), 1);
        } else {
            ::unsetenv("QUORHOME");
        }
        // The program folder is static as well, so it is emptied for the tests that follow.
        RoxProgram::SetFolder({});
    }

    void Write(const std::string& text) { std::ofstream(folder_.Path() / "rox.ini") << text; }

    test_support::TempFolder folder_{"rox-profile"};
    std::optional<std::string> old_;
};

TEST_F(RoxServerProfileTest, TheSectionOfANameAndItsUrl) {
    // The two long URLs sit on either side of the limit: 255 characters are read, 256 count as no
    // URL.
    Write("[a.b.c]\nURL=exact\n[*.c]\nURL=pattern\n[abc]\nURL=dotless\n[*]\nURL=star\n[e.f]\nURL=\n"
          "[long.x]\nURL=" + std::string(256, 'u') + "\n[max.x]\nURL=" + std::string(255, 'u') + "\n");
    std::unique_ptr<RoxServerProfile> profile = RoxServerProfile::Open();
    ASSERT_NE(profile, nullptr);
    struct Case {
        const char* name;
        const char* section;  // null: none
        const char* url;      // null: not present
    };
    // An exact section wins, so a.b.c does not reach [*.c], while x.b.c and q.c fall back to it. A
    // name without a dot has no such fallback: abd and c find nothing, and [*] serves only the
    // name "*" itself. Finding a section is not enough for a URL, as the empty one of e.f shows.
    const Case cases[] = {
        {"a.b.c", "a.b.c", "exact"},   {"x.b.c", "*.c", "pattern"}, {"q.c", "*.c", "pattern"},
        {"abc", "abc", "dotless"},     {"abd", nullptr, nullptr},   {"c", nullptr, nullptr},
        {"e.f", "e.f", nullptr},       {"long.x", "long.x", nullptr}, {"", nullptr, nullptr},
        {"*", "*", "star"},            {"a.b", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> section = profile->FindServerSection(c.name);
        EXPECT_EQ(section.value_or("(none)"), c.section ? c.section : "(none)");
        // Preset to show that a failed read leaves the caller's value alone.
        std::string url = "unchanged";
        EXPECT_EQ(profile->ReadServerUrl(c.name, url), c.url != nullptr);
        EXPECT_EQ(url, c.url ? c.url : "unchanged");
    }
    std::string url;
    EXPECT_TRUE(profile->ReadServerUrl("max.x", url));
    EXPECT_EQ(url.size(), 255u);
}

TEST_F(RoxServerProfileTest, NumbersReadTheirLeadingDigits) {
    Write("[n.x]\nRetry=2x\nTimeout=abc\n[m.x]\nRetry=99999999999\n");
    std::unique_ptr<RoxServerProfile> profile = RoxServerProfile::Open();
    ASSERT_NE(profile, nullptr);
    int32_t retry = -1, timeout = -1;
    EXPECT_TRUE(profile->ReadServerRetry("n.x", retry));
    EXPECT_TRUE(profile->ReadServerTimeout("n.x", timeout));
    EXPECT_EQ(retry, 2);
    // "abc" has no leading digits and reads as 0, yet the key is there, so the read succeeds.
    EXPECT_EQ(timeout, 0);
    // 99999999999 does not fit an int32_t; it comes back as 1000000 and still counts as read.
    EXPECT_TRUE(profile->ReadServerRetry("m.x", retry));
    EXPECT_EQ(retry, 1000000);  // no overflow
    timeout = 7;
    // Here the key is missing, which gives false and keeps the 7.
    EXPECT_FALSE(profile->ReadServerTimeout("m.x", timeout));
    EXPECT_EQ(timeout, 7);
}

TEST_F(RoxServerProfileTest, ANameNothingElseKnowsIsFoundAtTheProfilesUrl) {
    // Declared before the client so that it is destroyed after it: its destructor joins threads
    // that run until their client's connection is gone.
    RoxTestServer server;
    Write("[calc]\nURL=" + server.Url() + "\n");
    RoxEnvironment client(RoxEnvironment::kLocalOnly);
    for (int round = 0; round < 2; ++round) {
        RoxIfc proxy{nullptr, nullptr};
        ASSERT_EQ(client.CreateObject(nullptr, "calc", &RoxCalculator::kKey, &proxy), 1);
        int32_t a = 1, b = 2, sum = 0;
        void* values[] = {&a, &b, &sum};
        EXPECT_EQ(ROX_request(static_cast<RoxContext*>(proxy.object), RoxCalculator::kAdd, 0, values,
                              RoxCalculator::kAddCall, 3),
                  1);
        EXPECT_EQ(sum, 3);
    }
    EXPECT_EQ(server.GetAccepted(), 1);  // the server registered first is used again
}

TEST_F(RoxServerProfileTest, AStartedServerIsTriedRetryPlusOneTimes) {
    // Accepts and drops each client before the handshake, so every try is counted and none
    // succeeds.
    RoxTestServer silent(false);
    Write("[*.calc]\nURL=" + silent.Url() + "\nExecutable=rox_test_child exit\nRetry=2\nTimeout=0\n");
    RoxEnvironment client(RoxEnvironment::kLocalOnly);
    RoxIfc proxy{nullptr, nullptr};
    EXPECT_EQ(client.CreateObject(nullptr, "x.calc", &RoxCalculator::kKey, &proxy), 0);
    // One try comes before the program is started, then Retry=2 gives 2 + 1 = 3 more, four in all.
    EXPECT_EQ(silent.GetAccepted(), 1 + 3);
    EXPECT_EQ(client.HasAnyConnection(), 0);
}

TEST_F(RoxServerProfileTest, OnlyAProgramOfTheBinFolderIsStarted) {
    RoxTestServer silent(false);
    Write("[calc]\nURL=" + silent.Url() + "\nExecutable=/bin/true\nRetry=2\nTimeout=0\n");
    RoxEnvironment client(RoxEnvironment::kLocalOnly);
    RoxIfc proxy{nullptr, nullptr};
    EXPECT_EQ(client.CreateObject(nullptr, "calc", &RoxCalculator::kKey, &proxy), 0);
    // /bin/true lies outside the folder given in SetUp, so nothing is started and the tries after
    // a start do not happen: one connection instead of the four above.
    EXPECT_EQ(silent.GetAccepted(), 1);
}

TEST_F(RoxServerProfileTest, NoProfileFindsNothing) {
    // Nothing was written, so the folder QUORHOME names holds no rox.ini.
    RoxEnvironment client(0);
    RoxIfc proxy{nullptr, nullptr};
    EXPECT_EQ(client.CreateObject(nullptr, "calc", &RoxCalculator::kKey, &proxy), 0);
}

}  // namespace

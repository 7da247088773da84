// No account or address takes the logged-in places others need on a running
// twserver: one account logs in up to its cap of sessions and is refused
// past it with the reason, while another user and the administrator still
// log in; the sessions of one address are held to their share, which the
// administrator is not; a session that ends gives its place back; and the
// administrator logs in past the server's client limit.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/dataview/TwServerSettings.h"
#include "platform/binding/exceptions.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using binding::UString;
using test_support::ServerProcess;
using twserver_test::Client;

class TwServerSessionPlacesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)binding::RemoteConnection::RegisterService(); }

    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        ASSERT_TRUE(fs::exists(test_support::ServerProgram()));
    }
    void TearDown() override {
        sessions_.clear();
        if (server_) {
            EXPECT_EQ(server_->Stop(), 0) << server_->Output();
        }
    }
    void Start(const std::vector<std::pair<std::string, std::string>>& settings) {
        if (!settings.empty()) ASSERT_TRUE(test_support::WriteServerSettings(config(), settings));
        ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config(), data()));
        ASSERT_NO_FATAL_FAILURE(twserver_test::AddUsers(
            data(), {{UString(u"u1"), UString(u"alice"), UString(u"alice-secret"), {}},
                     {UString(u"u2"), UString(u"bob"), UString(u"bob-secret"), {}},
                     {UString(u"u3"), UString(u"root"), UString(u"root-secret"), twserver_test::AdministratorFlags()}}));
        server_ = std::make_unique<ServerProcess>(config(), data());
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    }

    fs::path config() const { return scratch_.Path() / "config"; }
    fs::path data() const { return scratch_.Path() / "data"; }

    // Logs login in on a new connection, kept open: "" when it got in, or
    // the refusal's reason.
    std::string LogIn(const std::string& login) {
        Client client = twserver_test::Connect(server_->Url());
        if (!client.view) return "no connection";
        try {
            client.view->login(binding::Wide(login), binding::Wide(login + "-secret"));
        } catch (const binding::AccessDeniedException& refused) {
            return binding::Narrow(refused.Message());
        }
        sessions_.push_back(std::move(client));
        return {};
    }

    test_support::TempFolder scratch_{"tw_session_places"};
    std::unique_ptr<ServerProcess> server_;
    std::vector<Client> sessions_;
};

TEST_F(TwServerSessionPlacesTest, AnAccountAtItsCapIsRefusedWhileOthersAndTheAdministratorLogIn) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    for (uint32_t i = 0; i < TwServerSettings::kDefaultMaxSessionsPerAccount; ++i) {
        ASSERT_EQ(LogIn("alice"), "") << "session " << i;
    }
    const std::string refused = LogIn("alice");
    EXPECT_NE(refused.find("this account has as many sessions open as it may"), std::string::npos) << refused;
    EXPECT_EQ(LogIn("bob"), "");
    EXPECT_EQ(LogIn("root"), "");

    // A session that ends gives its place back (once the server has seen it go).
    sessions_.erase(sessions_.begin());
    std::string again = "not tried";
    for (int tries = 0; tries < 600 && !again.empty(); ++tries) {
        again = LogIn("alice");
        if (!again.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(again, "");
}

TEST_F(TwServerSessionPlacesTest, AnAddressIsHeldToItsShareAndTheAdministratorIsNot) {
    ASSERT_NO_FATAL_FAILURE(Start({{"MaxSessionsPerAddress", "3"}}));
    EXPECT_EQ(LogIn("alice"), "");
    EXPECT_EQ(LogIn("alice"), "");
    EXPECT_EQ(LogIn("bob"), "");
    const std::string refused = LogIn("bob");
    EXPECT_NE(refused.find("this address has as many sessions open as it may"), std::string::npos) << refused;
    EXPECT_EQ(LogIn("root"), "");
    EXPECT_EQ(LogIn("root"), "");
}

TEST_F(TwServerSessionPlacesTest, TheAdministratorLogsInPastTheClientLimit) {
    ASSERT_NO_FATAL_FAILURE(Start({{"MaxClients", "2"}}));
    EXPECT_EQ(LogIn("alice"), "");
    EXPECT_EQ(LogIn("bob"), "");
    EXPECT_EQ(LogIn("bob"), "the server serves the most clients it allows");
    EXPECT_EQ(LogIn("root"), "");
}

}  // namespace

// Two twservers on 127.0.0.1 that list each other among their PeerServers
// and share one interoperability password: A, with alice (a super
// administrator, logged in as alice_), and B, with jdoe, a plain user. Each
// has a folder of its own in the test's scratch folder; a test stops and
// starts them by their Side.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/remote/XRemoteScheduleDataView.h"
#include "platform/binding/ustring.h"
#include "rox/binding/remote_connection.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace twserver_test {

class TwoPeersTest : public ::testing::Test {
protected:
    struct Side {
        std::string name;
        std::string port;
        std::unique_ptr<test_support::ServerProcess> process;
    };

    explicit TwoPeersTest(std::string_view scratch) : scratch_(scratch) {}

    static void SetUpTestSuite() { (void)binding::RemoteConnection::RegisterService(); }

    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        ASSERT_TRUE(std::filesystem::exists(test_support::ServerProgram()));
        ASSERT_NO_FATAL_FAILURE(FreePeerPorts(a_.port, b_.port));
        for (Side* side : {&a_, &b_}) {
            const Side& other = side == &a_ ? b_ : a_;
            ASSERT_TRUE(test_support::WriteServerSettings(config(*side), PeerSettings(other.port)));
            // The first start makes the storage, its interoperability
            // account with the shared password among it; then the users go in.
            ASSERT_NO_FATAL_FAILURE(MakeStorage(config(*side), data(*side), side->port));
        }
        // alice sets A's options; jdoe answers as a plain user does.
        ASSERT_NO_FATAL_FAILURE(
            AddUsers(data(a_), {{u"alice-uid", u"alice", u"alice-pw", {{u"IsSuperAdministrator", true}}}}));
        ASSERT_NO_FATAL_FAILURE(AddUsers(data(b_), {{u"jdoe-uid", u"jdoe", u"jdoe-pw", {}}}));
        ASSERT_NO_FATAL_FAILURE(Start(a_));
        ASSERT_NO_FATAL_FAILURE(Start(b_));
        alice_ = Login(a_, u"alice", u"alice-pw");
        ASSERT_TRUE(alice_.view);
    }

    // alice's connection goes first; then each server still running stops.
    void TearDown() override {
        alice_ = Client();
        for (Side* side : {&a_, &b_}) {
            if (side->process) {
                EXPECT_EQ(side->process->Stop(), 0) << side->process->Output();
            }
        }
    }

    std::filesystem::path config(const Side& side) const { return scratch_.Path() / side.name / "config"; }
    std::filesystem::path data(const Side& side) const { return scratch_.Path() / side.name / "data"; }

    void Start(Side& side) {
        side.process = std::make_unique<test_support::ServerProcess>(config(side), data(side), side.port);
        ASSERT_TRUE(side.process->Ready()) << side.process->ReadAll();
    }
    void Stop(Side& side) {
        ASSERT_EQ(side.process->Stop(), 0) << side.process->Output();
        side.process.reset();
    }

    // A connection to side's server logged in as login; no view when the
    // server cannot be reached.
    static Client Login(const Side& side, const char16_t* login, const char16_t* password) {
        Client client = Connect(side.process->Url());
        if (client.view) client.view->login(UString(login), UString(password));
        return client;
    }

    // The calendar URL of login on side.
    static UString Url(const Side& side, const char16_t* login) { return CalendarUrl(side.port, UString(login)); }

    test_support::TempFolder scratch_;
    Side a_{"a", {}, nullptr};
    Side b_{"b", {}, nullptr};
    Client alice_;
};

}  // namespace twserver_test

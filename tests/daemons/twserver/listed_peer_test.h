// A twserver on 127.0.0.1 that lists a peer at this machine's address, on a
// port kept free for it (peerPort_), sharing kPeerPassword with it: a client
// here may log in as that peer, as a hostile one would. The test's Users()
// go into its storage before it starts.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/binding/ustring.h"
#include "rox/binding/remote_connection.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace twserver_test {

class ListedPeerTest : public ::testing::Test {
protected:
    explicit ListedPeerTest(std::string_view scratch) : scratch_(scratch) {}

    static void SetUpTestSuite() { (void)binding::RemoteConnection::RegisterService(); }

    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        ASSERT_TRUE(std::filesystem::exists(test_support::ServerProgram()));
        ASSERT_NO_FATAL_FAILURE(FreePeerPorts(port_, peerPort_));
        ASSERT_TRUE(test_support::WriteServerSettings(config(), PeerSettings(peerPort_)));
        ASSERT_NO_FATAL_FAILURE(MakeStorage(config(), data(), port_));
        ASSERT_NO_FATAL_FAILURE(AddUsers(data(), Users()));
        Start();
    }
    void TearDown() override {
        if (server_) EXPECT_EQ(server_->Stop(), 0) << server_->Output();
    }

    // The users the server is made with.
    virtual std::vector<UserRecord> Users() const = 0;

    std::filesystem::path config() const { return scratch_.Path() / "config"; }
    std::filesystem::path data() const { return scratch_.Path() / "data"; }

    void Start() {
        server_ = std::make_unique<test_support::ServerProcess>(config(), data(), port_);
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    }
    // Stops the server, so its storage can be read; what it said stays in last_.
    void Stop() {
        ASSERT_EQ(server_->Stop(), 0) << server_->Output();
        last_ = server_->Output();
        server_.reset();
    }
    Client LogIn(const char16_t* login, const UString& password) {
        Client client = Connect(server_->Url());
        EXPECT_TRUE(client.view);
        if (client.view) client.view->login(UString(login), password);
        return client;
    }
    // The calendar URL of login on this server, or on the one at port.
    UString Url(const char16_t* login, const std::string& port = {}) const {
        return CalendarUrl(port.empty() ? port_ : port, UString(login));
    }

    test_support::TempFolder scratch_;
    std::string port_;
    std::string peerPort_;
    std::unique_ptr<test_support::ServerProcess> server_;
    std::string last_;
};

}  // namespace twserver_test

// A client that stops reading (a stopped process, a frozen laptop) holds
// nobody on a running twserver: while one session of a user holds a live
// query and reads nothing, another session of the same user inserts items
// with large titles, and every insert is answered; the stalled session is
// closed once its send queue overflows (its lists go on one-way once it
// has not answered for a while), and its client, reading again,
// finds its connection gone, comes back and finds every item.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "core/dataview/TwContainerLayer.h"
#include "tests/core/dataview/query_recorder.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/paused_relay.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using binding::Reference;
using binding::UString;
using test_support::ServerProcess;
using twserver_test::Client;
using twserver_test::Names;

constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr const char16_t* kUid = u"u1";
constexpr size_t kItems = 1000;
constexpr size_t kTitleLength = 30000;

std::u16string ItemUid(size_t i) { return twserver_test::LongItemUid(i); }
std::u16string LongTitle(size_t i) { return twserver_test::LongItemTitle(i, kTitleLength); }

class TwServerStalledReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)binding::RemoteConnection::RegisterService(); }

    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        ASSERT_TRUE(fs::exists(test_support::ServerProgram()));
        ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config(), data()));
        ASSERT_NO_FATAL_FAILURE(
            twserver_test::AddUsers(data(), {{UString(kUid), UString(u"alice"), UString(u"alice-secret"), {}}}));
        server_ = std::make_unique<ServerProcess>(config(), data());
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    }
    void TearDown() override {
        if (server_) {
            EXPECT_EQ(server_->Stop(), 0) << server_->Output();
        }
    }

    fs::path config() const { return scratch_.Path() / "config"; }
    fs::path data() const { return scratch_.Path() / "data"; }

    Client LogIn(const std::string& url) {
        Client client = twserver_test::Connect(url);
        EXPECT_TRUE(client.view);
        if (client.view) client.view->login(u"alice", u"alice-secret");
        return client;
    }

    test_support::TempFolder scratch_{"tw_stalled_reader"};
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(TwServerStalledReaderTest, ASessionThatStopsReadingIsClosedWhileTheUsersOtherSessionsGoOn) {
    test_support::PausedRelay relay(static_cast<uint16_t>(std::stoi(server_->Port())));
    ASSERT_FALSE(relay.Url().empty());
    Client stalled = LogIn(relay.Url());
    ASSERT_TRUE(stalled.view);
    Reference<test_support::QueryRecorder> heard(new test_support::QueryRecorder());
    (void)stalled.view->createQuery(UString(kEvents), UString(kUid), TwPropertySetQuery(), Names({u"Title"}),
                                    Reference<XQueryListener>(heard.get()));
    ASSERT_TRUE(heard->WaitFor({TwContainerLayer::UpdateComplete}));
    relay.Pause();

    Client writer = LogIn(server_->Url());
    ASSERT_TRUE(writer.view);
    const twserver_test::LongItemsInserted inserted =
        twserver_test::InsertLongItems(*writer.view, UString(kUid), kItems, kTitleLength, [&] { server_.reset(); });
    if (!inserted.allAnswered) return;
    EXPECT_EQ(inserted.answered, kItems);
    std::cout << "longest insert: " << inserted.longestMs << " ms\n";

    // The server closes the stalled session (after waiting a while for its
    // answer): what it sent before is far less than what the inserts would
    // have told it.
    ASSERT_TRUE(server_->ReadUntil("a client that does not read", std::chrono::seconds(180))) << server_->Output();
    relay.Resume();
    const uint64_t passed = relay.WaitServerEnded();
    EXPECT_LT(passed, uint64_t{kItems} * kTitleLength / 2);
    // Its client, reading again, finds its connection gone...
    EXPECT_ANY_THROW(stalled.view->getOptions());
    stalled.Drop();

    // ...and comes back to find every item, titles whole.
    Client back = LogIn(server_->Url());
    ASSERT_TRUE(back.view);
    TwPropertySetUpdateList all;
    back.view->query(all, UString(kEvents), UString(kUid), TwPropertySetQuery(), Names({u"Uid"}));
    EXPECT_EQ(all.Count(), kItems);
    for (size_t i : {size_t{0}, kItems / 2, kItems - 1}) {
        TwPropertySetQuery filter;
        TwPropertyQuery* term = filter.Query.Append();
        term->PropertyName = UString(u"Uid");
        term->Operator = 2;
        term->Value = twserver_test::Text(UString(ItemUid(i).c_str()));
        TwPropertySetUpdateList one;
        back.view->query(one, UString(kEvents), UString(kUid), filter, Names({u"Title"}));
        ASSERT_EQ(one.Count(), 1);
        const TwValueHolder* title = FindPropertyValueByName(one.At(0)->Values, UString(u"Title"));
        UString text;
        ASSERT_TRUE(title != nullptr && ExtractUString(*title, text));
        EXPECT_EQ(text, UString(LongTitle(i).c_str()));
    }
    // The writer's session served throughout.
    EXPECT_NO_THROW(writer.view->getOptions());
}

}  // namespace

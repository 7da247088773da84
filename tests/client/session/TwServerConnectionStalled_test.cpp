// A client the server closed because it stopped reading comes back by
// itself: a context logged in through a relay holds a live query; the relay
// stops taking what the server sends (a stopped process, a frozen laptop)
// while another session of the same user inserts a thousand items with long
// titles, every one answered; the server closes the stalled session, and
// once the relay goes on, the context finds the connection gone, connects
// again through the same address, and the query fills again with every
// item. Nothing in the test logs in again or calls the view meanwhile.
#include "client/session/TwServerConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/dataview/TwContainerLayer.h"
#include "core/remote/XQueryListener.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/session/server_session_test.h"
#include "tests/core/dataview/query_recorder.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/paused_relay.h"

namespace {

using binding::Reference;
using binding::UString;
using test_support::QueryRecorder;

constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr const char16_t* kUserUid = u"u1";
constexpr size_t kItems = 1000;
// Ten megabytes of titles: more than a stalled connection may hold at the
// smallest queue the server takes (twice the queue, and what the sockets
// hold), and more than one part of the query's first result.
constexpr size_t kTitleLength = 10000;

std::string ItemUid(size_t i) { return binding::Narrow(UString(twserver_test::LongItemUid(i))); }

// Where what the query shows now begins: just after its last reset (the
// end when none came).
size_t AfterLastReset(const std::vector<QueryRecorder::Entry>& heard) {
    for (size_t i = heard.size(); i-- > 0;) {
        if (heard[i].type == TwContainerLayer::UpdateReset) return i + 1;
    }
    return heard.size();
}

class TwServerConnectionStalledTest : public test_support::ServerSessionTest {
protected:
    TwServerConnectionStalledTest() : ServerSessionTest("tw_ctx_stalled") {}
};

TEST_F(TwServerConnectionStalledTest, AContextClosedForNotReadingComesBackByItselfAndItsQueryFillsAgain) {
    ASSERT_TRUE(scratch_.IsValid());
    ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config(), data()));
    ASSERT_NO_FATAL_FAILURE(
        twserver_test::AddUsers(data(), {{UString(kUserUid), UString(u"alice"), UString(u"alice-secret"), {}}}));
    std::ofstream(config() / "twserver.conf") << "MaxSendQueueBytes = 1048576\n";
    ASSERT_NO_FATAL_FAILURE(StartServer());
    UseClientFolder();

    test_support::PausedRelay relay(static_cast<uint16_t>(std::stoi(server_->Port())));
    ASSERT_FALSE(relay.Url().empty());
    ConfigureServer(relay.Url(), u"alice", u"alice-secret");
    const std::shared_ptr<TwServerConnection> context = ServerContext();
    const LocalDataViewRef view = context->GetDataView(false);
    ASSERT_NE(view.object, nullptr);
    Reference<QueryRecorder> listener(new QueryRecorder());
    const int32_t handle = view.object->createQuery(kEvents, kUserUid, TwPropertySetQuery(),
                                                    twserver_test::Names({u"Title"}),
                                                    Reference<XQueryListener>(listener.get()));
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(listener->WaitFor({TwContainerLayer::UpdateComplete}));
    relay.Pause();

    twserver_test::Client writer = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(writer.view);
    writer.view->login(u"alice", u"alice-secret");
    const twserver_test::LongItemsInserted inserted =
        twserver_test::InsertLongItems(*writer.view, UString(kUserUid), kItems, kTitleLength, [&] { server_.reset(); });
    if (!inserted.allAnswered) return;
    EXPECT_EQ(inserted.answered, kItems);
    // The server waits for its answer a while before it lets the queue fill.
    ASSERT_TRUE(server_->ReadUntil("a client that does not read", std::chrono::seconds(180))) << server_->Output();

    // Reading again, the client finds its connection ended. Only the
    // library's own timers, run by the GUI loop, bring it back: the watch,
    // or the look at the deliveries, which after a stall is as overdue and
    // whose call finds the connection gone first.
    relay.Resume();
    std::set<std::string> all;
    for (size_t i = 0; i < kItems; ++i) all.insert(ItemUid(i));
    std::set<std::string> added;
    bool complete = false;
    const auto refilled = [&] {
        const std::vector<QueryRecorder::Entry> heard = listener->Entries();
        added.clear();
        complete = false;
        for (size_t i = AfterLastReset(heard); i < heard.size(); ++i) {
            if (heard[i].type == TwContainerLayer::UpdateAdded) added.insert(heard[i].uid);
            complete = complete || heard[i].type == TwContainerLayer::UpdateComplete;
        }
        return complete && added == all && !context->IsServerLost();
    };
    ASSERT_TRUE(test_support::Settle(refilled, 240000))
        << "lost: " << context->IsServerLost() << ", connections through the relay: " << relay.Connections()
        << ", items heard since the last reset: " << added.size() << ", complete: " << complete;
    EXPECT_GE(relay.Connections(), 2u);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    // A title came whole. What came later follows what was heard.
    const std::vector<QueryRecorder::Entry> heard = listener->Entries();
    const std::vector<TwPropertySetUpdate> received = listener->Received();
    const std::string middle = ItemUid(kItems / 2);
    size_t found = 0;
    for (size_t i = AfterLastReset(heard); i < heard.size(); ++i) {
        if (heard[i].type != TwContainerLayer::UpdateAdded || heard[i].uid != middle) continue;
        ++found;
        const TwValueHolder* title = FindPropertyValueByName(received[i].Values, UString(u"Title"));
        UString text;
        ASSERT_TRUE(title != nullptr && ExtractUString(*title, text));
        EXPECT_EQ(text, UString(twserver_test::LongItemTitle(kItems / 2, kTitleLength)));
    }
    EXPECT_EQ(found, 1u);
    view.object->coreReleaseQuery(handle);
}

}  // namespace

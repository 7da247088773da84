// The last reference to a local data view let go on another thread while
// the GUI thread is telling the local data view the changes of its user
// view: the local data view must not go while it is being told. And clones
// let go while the GUI thread is busy: each gives back its session on the
// server as it goes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "client/session/LocalDataView.h"
#include "client/session/TwClientDataView.h"
#include "core/dataview/TwServerSettings.h"
#include "core/items/TwEvent.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "local_view_test_support.h"
#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "tests/platform/gui/gui_loop.h"

namespace {

using namespace ldvtest;
using binding::Reference;
using binding::UString;

class LocalDataViewReleaseTest : public LocalViewTest {
protected:
    // Changes of live queries are applied on the GUI thread: this one.
    static void SetUpTestSuite() { gui::test::Enable(); }

    void SetUp() override {
        LocalViewTest::SetUp();
        StartServer();
        AddUser(u"u1", u"one", u"Secret");
        link_ = std::make_shared<FakeConnection>(server_.get());
    }
    void TearDown() override {
        link_.reset();
        LocalViewTest::TearDown();
    }

    // Runs the GUI thread until done holds; work on other threads that posts
    // nothing is waited for as well.
    static void RunUntil(const std::function<bool()>& done) {
        std::thread waker([&] {
            reqtest::SpinUntil(done);
            gui::Application::Wake();
        });
        gui::Application::RunUntil(done);
        waker.join();
    }

    // Updates of the user's record that each change it: the categories
    // alternate between two long lists, so every one costs the listener a
    // copy of the record.
    static TwPropertySetUpdateList UserUpdates(uint16_t count) {
        TwPropertySetUpdateList records;
        for (uint16_t n = 0; n < count; ++n) {
            TwValueList categories(GetUStringType());
            const uint16_t length = n % 2 == 0 ? 4000 : 4001;
            for (uint16_t i = 0; i < length; ++i) {
                const UString category(u"category");
                categories.Insert(i, &category);
            }
            TwValueHolder value;
            InsertUStringList(value, categories);
            TwPropertySetUpdate* record = records.Append();
            record->Type = TwClientDataView::kUpdate;
            record->Uid = UString(u"u1");
            AppendPropertyValue(record->Values, UString(u"Categories"), value);
        }
        return records;
    }

    // Inserts of count items, then loading complete.
    static TwPropertySetUpdateList Items(uint16_t count) {
        TwPropertySetUpdateList records;
        for (uint16_t n = 0; n < count; ++n) {
            TwPropertySetUpdate* record = records.Append();
            record->Type = TwClientDataView::kInsert;
            record->Uid = UString(u"item");
        }
        records.Append()->Type = TwClientDataView::kLoadComplete;
        return records;
    }

    std::shared_ptr<FakeConnection> link_;
};

// The last reference goes on another thread (a worker's, as its import
// ends) while the GUI thread tells the local data view a long batch of its
// user view's changes.
TEST_F(LocalDataViewReleaseTest, TheLastReleaseOnAnotherThreadWaitsForTheUserViewsTellings) {
    const TwPropertySetUpdateList updates = UserUpdates(40);
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        Reference<LocalDataView> local = Connect(link_);
        FlakyView& server = link_->Last();
        local->login(UString(u"one"), UString(u"Secret"));
        RunUntil([&] { return local->GetUserViewLoads() > 0; });
        // The user view's live query was the first opened there.
        server.Listener(0)->updateQuery(updates);
        // Let go once the first change has been told.
        std::thread last([held = std::move(local)]() mutable {
            reqtest::SpinUntil([&] {
                const std::shared_ptr<const TwResource> user = held->GetUser();
                return user && user->Categories.Count() >= 4000;
            });
            held.Clear();
        });
        // Everything let go of the server view: the local data view and its
        // user view.
        RunUntil([&] { return server.RefCount() == 1; });
        last.join();
    }
}

// Imports one after another on the GUI thread (the mail reader's, a
// script's) each work on a clone of the connection's view, let go as the
// import ends, before the GUI thread runs its loop again: what the clone's
// views still hand to that thread keeps no session of the server, so the
// imports never reach the account's cap.
TEST_F(LocalDataViewReleaseTest, ClonesLetGoWhileTheGuiThreadIsBusyKeepNoSessions) {
    link_->remote = true;
    Reference<LocalDataView> local = Connect(link_);
    local->login(UString(u"one"), UString(u"Secret"));
    TwSessionPlaces& places = server_->GetSessionPlaces();
    const size_t held = places.CountOfAccount("u1");
    const char16_t* names[] = {u"Title", nullptr};
    for (uint32_t n = 0; n <= TwServerSettings::kDefaultMaxSessionsPerAccount; ++n) {
        SCOPED_TRACE(n);
        Reference<XRemoteScheduleDataView> copy = local->clone();
        ASSERT_TRUE(copy);
        EXPECT_EQ(places.CountOfAccount("u1"), held + 1);
        Reference<TwClientDataView> view = tools::Make<TwClientDataView>(
            copy, UString(u"Client.Rights.Events"), UString(u"u1"), GetTwEventClass(), names);
        // Records the notification thread has taken and waits to hand to
        // this thread, which runs no loop meanwhile.
        view->updateQuery(Items(1));
        reqtest::SpinUntil([&] { return view->GetPendingCount() == 0; });
        view->Close();
        view.Clear();
        copy.Clear();
        // Without running the loop.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(test_support::kStateLimitMs);
        while (places.CountOfAccount("u1") != held && std::chrono::steady_clock::now() < limit) {
            std::this_thread::yield();
        }
        ASSERT_EQ(places.CountOfAccount("u1"), held);
    }
}

}  // namespace

// The last reference to a local data view let go on the notification thread
// of a client view over it, while the GUI thread is telling the local data
// view the changes of its user view: the local data view must not go while
// it is being told.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "client/session/LocalDataView.h"
#include "client/session/TwClientDataView.h"
#include "core/items/TwEvent.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "local_view_test_support.h"
#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"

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

// Told how often loading completed.
class LoadCounter final : public TwDataViewListener {
public:
    void DataViewChanged(TwClientDataView*, TwObject*, uint32_t kind) override {
        if (kind == TwClientDataView::kLoaded) ++loaded;
    }
    std::atomic<int> loaded{0};  // also read by the waker
};

TEST_F(LocalDataViewReleaseTest, TheLastReleaseOnANotificationThreadWaitsForTheUserViewsTellings) {
    const TwPropertySetUpdateList updates = UserUpdates(40);
    const TwPropertySetUpdateList items = Items(3000);
    TwPropertySetUpdateList loaded;
    loaded.Append()->Type = TwClientDataView::kLoadComplete;
    const char16_t* names[] = {u"Title", nullptr};

    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        Reference<LocalDataView> local = Connect(link_);
        FlakyView& server = link_->Last();
        local->login(UString(u"one"), UString(u"Secret"));
        RunUntil([&] { return local->GetUserViewLoads() > 0; });
        // The user view's live query was the first opened there.
        const Reference<XQueryListener> user = server.Listener(0);

        // Client views over the local data view, each loaded once.
        LoadCounter counter;
        std::vector<Reference<TwClientDataView>> views;
        for (int i = 0; i < 3; ++i) {
            views.push_back(tools::Make<TwClientDataView>(Reference<XRemoteScheduleDataView>(local.get()),
                                                          UString(u"Client.Rights.Events"), UString(u"u1"),
                                                          GetTwEventClass(), names));
            views.back()->SetListener(&counter);
            views.back()->Refresh(false);
        }
        RunUntil([&] { return counter.loaded >= 3; });
        // Items that take the client views a while to delete, before they
        // let go of the local data view.
        for (size_t i = 0; i < views.size(); ++i) server.Listener(i + 1)->updateQuery(items);
        RunUntil([&] { return counter.loaded >= 6; });

        // A batch of each client view waits for the GUI thread, then a long
        // one of the user view (the pauses let the hand-offs queue in that
        // order): the client views' hand-offs end, and the last reference to
        // the local data view goes on their threads, while the GUI thread
        // tells the local data view the user view's changes.
        for (size_t i = 0; i < views.size(); ++i) {
            server.Listener(i + 1)->updateQuery(loaded);
            reqtest::SpinUntil([&] { return views[i]->GetPendingCount() == 0; });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        user->updateQuery(updates);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (Reference<TwClientDataView>& view : views) view->Close();
        views.clear();
        local.Clear();

        // Everything let go of the server view: the local data view, its
        // user view and the client views.
        RunUntil([&] { return server.RefCount() == 1; });
    }
}

}  // namespace

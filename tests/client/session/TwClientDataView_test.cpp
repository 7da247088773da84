// Client data views over the in-process data view on a scratch storage: the
// live query's notices on the GUI thread, refreshes that release a query,
// records of a released query, a missing container, close, and the terms a
// filter sends.
#include "client/session/TwClientDataView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/options/TwFilterOptions.h"
#include "client/session/TwClientQueryListener.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "tests/core/dataview/view_test_support.h"
#include "tests/core/remote/null_data_view.h"

namespace {

using binding::Reference;
using binding::UString;

// Passes the calls a client data view makes to the real data view, keeps
// every listener it was given and every property name it was asked for.
class ForwardingDataView final : public remote_test::NullDataView {
public:
    explicit ForwardingDataView(Reference<TwDataView> target) : target_(std::move(target)) {}

    void reflectType(const UString& path, const UString& uid, TwPropertyInfxList& out) override {
        target_->reflectType(path, uid, out);
    }
    int32_t createQuery(const UString& path, const UString& uid, const TwPropertySetQuery& query,
                        const TwPropertyNameList& names, const Reference<XQueryListener>& listener) override {
        Note(names, query);
        {
            std::lock_guard lock(mutex_);
            listeners_.push_back(listener);
        }
        return target_->createQuery(path, uid, query, names, listener);
    }
    void coreReleaseQuery(int32_t handle) override { target_->coreReleaseQuery(handle); }
    void query(TwPropertySetUpdateList& out, const UString& path, const UString& uid, const TwPropertySetQuery& query,
               const TwPropertyNameList& names) override {
        Note(names, query);
        target_->query(out, path, uid, query, names);
    }

    Reference<XQueryListener> Listener(size_t index) {
        std::lock_guard lock(mutex_);
        return listeners_.at(index);
    }
    std::vector<std::string> RequestedNames() {
        std::lock_guard lock(mutex_);
        return names_;
    }

private:
    void Note(const TwPropertyNameList& names, const TwPropertySetQuery& query) {
        std::lock_guard lock(mutex_);
        for (uint16_t i = 0; i < names.Count(); ++i) names_.push_back(binding::Narrow(names.At(i)->PropertyName));
        for (uint16_t i = 0; i < query.Query.Count(); ++i) {
            names_.push_back(binding::Narrow(query.Query.At(i)->PropertyName));
        }
    }

    Reference<TwDataView> target_;
    std::mutex mutex_;
    std::vector<Reference<XQueryListener>> listeners_;  // guarded by mutex_
    std::vector<std::string> names_;                    // guarded by mutex_
};

std::string TitleOf(TwObject* item) {
    if (item == nullptr) return "-";
    const auto* title = static_cast<const UString*>(item->GetMemberPointer(UString(u"Title")));
    return title != nullptr ? binding::Narrow(*title) : "?";
}

// What the owner is told, as "kind:title" ("kind" alone without an item).
class Recorder final : public TwDataViewListener {
public:
    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override {
        told.push_back(item != nullptr ? std::to_string(kind) + ":" + TitleOf(item) : std::to_string(kind));
        items.push_back(item);
        if (kind == TwClientDataView::kLoaded) ++loaded;
        if (onTold) onTold(view, kind);
    }
    std::string Take() {
        std::string all;
        for (const std::string& entry : told) all += (all.empty() ? "" : " ") + entry;
        told.clear();
        items.clear();
        return all;
    }
    std::vector<std::string> told;
    std::vector<TwObject*> items;
    int loaded = 0;
    std::function<void(TwClientDataView*, uint32_t)> onTold;
};

TwPropertySetUpdate* AddRecord(TwPropertySetUpdateList& list, uint16_t type, const char16_t* uid) {
    TwPropertySetUpdate* record = list.Append();
    record->Type = type;
    record->Uid = UString(uid);
    return record;
}

void AddText(TwPropertySetUpdate& record, const char16_t* name, const char16_t* text, bool split = false) {
    const UString value(text);
    TwValueHolder holder;
    holder.SetValue(&value, split ? GetSplitUStringType() : GetUStringType());
    AppendPropertyValue(record.Values, UString(name), holder);
}

class ClientDataViewTest : public viewtest::ViewTest {
protected:
    static void SetUpTestSuite() { gui::test::Enable(); }

    void SetUp() override {
        ViewTest::SetUp();
        StartServer();
        ASSERT_NE(AddUser(u"a", u"alice", u"pa"), nullptr);
        core_ = NewView();
        core_->loginByUid(UString(u"a"), UString(u"pa"));
        forward_ = tools::Make<ForwardingDataView>(core_);
    }
    void TearDown() override {
        forward_.Clear();
        core_.Clear();
        ViewTest::TearDown();
    }

    void Idle() { server_->GetScheduler()->WaitUntilIdle(); }
    void Write(const TwPropertySetUpdateList& changes) {
        core_->updateContainer(UString(kPath), UString(u"a"), changes);
        Idle();
    }
    void Insert(const char16_t* uid, const char16_t* title, const char16_t* categories = u"") {
        TwPropertySetUpdateList changes;
        TwPropertySetUpdate* record = AddRecord(changes, TwClientDataView::kInsert, uid);
        AddText(*record, u"Uid", uid);
        AddText(*record, u"Title", title);
        AddText(*record, u"Categories", categories, true);
        Write(changes);
    }
    void SetTitle(const char16_t* uid, const char16_t* title) {
        TwPropertySetUpdateList changes;
        AddText(*AddRecord(changes, TwClientDataView::kUpdate, uid), u"Title", title);
        Write(changes);
    }

    // A view of a's events with its own class, told to recorder_.
    Reference<TwClientDataView> NewClientView(std::vector<const char16_t*> names = {u"Title", u"Categories"}) {
        TwPropertyNameList list;
        for (const char16_t* name : names) list.Append()->PropertyName = UString(name);
        Reference<TwClientDataView> view = tools::Make<TwClientDataView>(
            Reference<XRemoteScheduleDataView>(forward_.get()), UString(kPath), UString(u"a"), TwPropertySetQuery(),
            list);
        view->SetListener(&recorder_);
        return view;
    }
    // Opens the live query and runs the GUI loop until loading completes.
    void Load(TwClientDataView& view) {
        const int before = recorder_.loaded;
        view.Refresh(false);
        RunUntilLoaded(before + 1);
    }
    void RunUntilLoaded(int count) {
        gui::Application::RunUntil([&] { return recorder_.loaded >= count; });
    }
    // Hands records to a query listener as the server would, then a
    // load-complete record, and runs until that one is applied: everything
    // handed over before it has been applied then.
    void Deliver(const Reference<XQueryListener>& listener, const TwPropertySetUpdateList& records) {
        listener->updateQuery(records);
        TwPropertySetUpdateList marker;
        AddRecord(marker, TwClientDataView::kLoadComplete, u"");
        const int before = recorder_.loaded;
        listener->updateQuery(marker);
        RunUntilLoaded(before + 1);
    }
    static std::vector<std::string> Keys(const TwClientDataView& view) {
        std::vector<std::string> keys;
        for (uint16_t i = 0; i < view.GetItemCount(); ++i) keys.push_back(binding::Narrow(view.GetKey(i)));
        return keys;
    }
    static void CloseAndWait(Reference<TwClientDataView>& view) {
        view->Close();
        view.Clear();
    }

    static constexpr const char16_t* kPath = u"Client.Rights.Events";
    Reference<TwDataView> core_;
    Reference<ForwardingDataView> forward_;
    Recorder recorder_;
};

TEST_F(ClientDataViewTest, LiveViewTellsEachInsertThenLoaded) {
    Insert(u"e1", u"Dentist");
    Insert(u"e2", u"Standup");
    Reference<TwClientDataView> view = NewClientView();
    Load(*view);
    EXPECT_EQ(recorder_.Take(), "4:Dentist 4:Standup 128");
    EXPECT_EQ(Keys(*view), (std::vector<std::string>{"e1", "e2"}));
    EXPECT_NE(view->GetQueryHandle(), -1);
    EXPECT_EQ(view->GetStatus(), 0);

    // A later insert goes to the end.
    Insert(u"e0", u"Aardvark");
    gui::Application::RunUntil([&] { return view->GetItemCount() == 3; });
    EXPECT_EQ(recorder_.Take(), "4:Aardvark");
    EXPECT_EQ(Keys(*view), (std::vector<std::string>{"e1", "e2", "e0"}));
    view->Resort();
    EXPECT_EQ(Keys(*view), (std::vector<std::string>{"e1", "e2", "e0"}));
    EXPECT_EQ(recorder_.Take(), "");
    CloseAndWait(view);
}

TEST_F(ClientDataViewTest, UpdatesTellBeforeAndAfterOnTheSameItemUnlessNothingChanges) {
    Insert(u"e1", u"Dentist");
    Insert(u"e2", u"Standup");
    Reference<TwClientDataView> view = NewClientView();
    Load(*view);
    recorder_.Take();
    TwObject* first = view->FindItem(UString(u"e1"));
    ASSERT_NE(first, nullptr);

    SetTitle(u"e1", u"Doctor");
    gui::Application::RunUntil([&] { return recorder_.told.size() >= 2; });
    ASSERT_EQ(recorder_.items.size(), 2u);
    EXPECT_EQ(recorder_.items[0], first);
    EXPECT_EQ(recorder_.items[1], first);
    // 8 still shows the old values, 16 the new ones.
    EXPECT_EQ(recorder_.Take(), "8:Dentist 16:Doctor");
    EXPECT_EQ(view->GetItem(0), first);

    // An update that changes nothing, and records for a Uid the view lacks,
    // tell nobody and change nothing.
    TwPropertySetUpdateList idle;
    AddText(*AddRecord(idle, TwClientDataView::kUpdate, u"e1"), u"Title", u"Doctor");
    AddText(*AddRecord(idle, TwClientDataView::kUpdate, u"nobody"), u"Title", u"Ghost");
    AddRecord(idle, TwClientDataView::kRemove, u"nobody");
    Deliver(forward_->Listener(0), idle);
    EXPECT_EQ(recorder_.Take(), "128");
    EXPECT_EQ(Keys(*view), (std::vector<std::string>{"e1", "e2"}));
    CloseAndWait(view);
}

TEST_F(ClientDataViewTest, RemoveTellsWhileTheItemIsStillThere) {
    Insert(u"e1", u"Dentist");
    Insert(u"e2", u"Standup");
    Reference<TwClientDataView> view = NewClientView();
    Load(*view);
    recorder_.Take();
    bool heldWhileTold = false;
    recorder_.onTold = [&](TwClientDataView* v, uint32_t kind) {
        if (kind == TwClientDataView::kRemoving) heldWhileTold = v->FindItem(UString(u"e2")) != nullptr;
    };
    TwPropertySetUpdateList remove;
    AddRecord(remove, TwClientDataView::kRemove, u"e2");
    Write(remove);
    gui::Application::RunUntil([&] { return view->GetItemCount() == 1; });
    EXPECT_EQ(recorder_.Take(), "32:Standup");
    EXPECT_TRUE(heldWhileTold);
    EXPECT_EQ(Keys(*view), (std::vector<std::string>{"e1"}));
    recorder_.onTold = nullptr;
    CloseAndWait(view);
}

// Rows are 16-bit: the view keeps 65,535 items. The first insert beyond
// them is told to the owner, whose default shows the user one information
// box; the ones after it are left out without another. Lookups by Uid find
// the first, a middle and the last item kept, also after removes.
TEST_F(ClientDataViewTest, TheInsertBeyondTheCapIsToldOnceAndLookupsFindEveryItem) {
    Reference<TwClientDataView> view = NewClientView({u"Title"});
    Load(*view);
    const Reference<XQueryListener> listener = forward_->Listener(0);
    (void)gui::test::TakeMessageBoxLog();
    const auto uid = [](uint32_t n) { return binding::Wide("u" + std::to_string(n)); };
    // In batches the queue of waiting records can hold.
    uint32_t next = 0;
    for (const uint32_t size : {40000u, 25535u, 1u, 1u}) {
        TwPropertySetUpdateList batch;
        for (uint32_t i = 0; i < size; ++i, ++next) {
            TwPropertySetUpdate* record = batch.Append();
            record->Type = TwClientDataView::kInsert;
            record->Uid = uid(next);
        }
        Deliver(listener, batch);
    }
    recorder_.Take();
    EXPECT_EQ(view->GetItemCount(), TwClientDataView::kAppend);
    for (const uint32_t n : {0u, 30000u, 65534u}) EXPECT_EQ(view->FindItem(uid(n)), view->GetItem(static_cast<uint16_t>(n)));
    EXPECT_EQ(view->FindItem(uid(65535)), nullptr);
    bool shown = false;
    ASSERT_NE(gui::Application::PostUserEvent([&](uint32_t) { shown = true; }), 0u);
    gui::Application::RunUntil([&] { return shown; });  // the box is posted after the batch
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwDataViewListener::kViewFullText);

    TwPropertySetUpdateList remove;
    TwPropertySetUpdate* gone = remove.Append();
    gone->Type = TwClientDataView::kRemove;
    gone->Uid = uid(30000);
    Deliver(listener, remove);
    EXPECT_EQ(view->FindItem(uid(30000)), nullptr);
    EXPECT_EQ(view->FindItem(uid(30001)), view->GetItem(30000));
    EXPECT_EQ(view->GetKey(30000), uid(30001));
    CloseAndWait(view);
}

// Two inserts of one Uid give two items; lookups and removes take the one
// inserted last, then the other.
TEST_F(ClientDataViewTest, ATwiceInsertedUidIsFoundAndRemovedLastFirst) {
    Reference<TwClientDataView> view = NewClientView({u"Title"});
    Load(*view);
    const Reference<XQueryListener> listener = forward_->Listener(0);
    TwPropertySetUpdateList inserts;
    AddText(*AddRecord(inserts, TwClientDataView::kInsert, u"d"), u"Title", u"First");
    AddText(*AddRecord(inserts, TwClientDataView::kInsert, u"x"), u"Title", u"Other");
    AddText(*AddRecord(inserts, TwClientDataView::kInsert, u"d"), u"Title", u"Second");
    Deliver(listener, inserts);
    EXPECT_EQ(TitleOf(view->FindItem(UString(u"d"))), "Second");
    TwPropertySetUpdateList remove;
    AddRecord(remove, TwClientDataView::kRemove, u"d");
    Deliver(listener, remove);
    EXPECT_EQ(TitleOf(view->FindItem(UString(u"d"))), "First");
    EXPECT_EQ(Keys(*view), (std::vector<std::string>{"d", "x"}));
    Deliver(listener, remove);
    EXPECT_EQ(view->FindItem(UString(u"d")), nullptr);
    EXPECT_EQ(TitleOf(view->FindItem(UString(u"x"))), "Other");
    CloseAndWait(view);
}

TEST_F(ClientDataViewTest, RefreshOfAnOpenQueryTellsResetWhileOldItemsAreReadable) {
    Insert(u"e1", u"Dentist");
    Reference<TwClientDataView> view = NewClientView();
    Load(*view);
    recorder_.Take();
    std::vector<std::string> seenAtReset;
    recorder_.onTold = [&](TwClientDataView* v, uint32_t kind) {
        if (kind == TwClientDataView::kResetting) seenAtReset = Keys(*v);
    };
    Insert(u"e2", u"Standup");
    gui::Application::RunUntil([&] { return view->GetItemCount() == 2; });
    recorder_.Take();

    Load(*view);
    EXPECT_EQ(seenAtReset, (std::vector<std::string>{"e1", "e2"}));
    EXPECT_EQ(recorder_.Take(), "64 4:Dentist 4:Standup 128");
    EXPECT_FALSE(view->IsStale());
    recorder_.onTold = nullptr;

    // A synchronous refresh without an open query replaces the items silently.
    view->Close();
    view = NewClientView();
    view->Refresh(true);
    EXPECT_EQ(recorder_.Take(), "4:Dentist 4:Standup");
    view->Refresh(true);
    EXPECT_EQ(recorder_.Take(), "4:Dentist 4:Standup");
    EXPECT_EQ(Keys(*view), (std::vector<std::string>{"e1", "e2"}));
    CloseAndWait(view);
}

TEST_F(ClientDataViewTest, RecordsOfAReleasedQueryAreNeverApplied) {
    Insert(u"e1", u"Dentist");
    Reference<TwClientDataView> view = NewClientView();
    Load(*view);
    recorder_.Take();
    const Reference<XQueryListener> old = forward_->Listener(0);

    // A batch of the old query that the notification thread has taken and
    // the GUI thread has not yet run.
    TwPropertySetUpdateList held;
    AddText(*AddRecord(held, TwClientDataView::kInsert, u"held"), u"Title", u"Held");
    old->updateQuery(held);
    reqtest::SpinUntil([&] { return view->GetPendingCount() == 0; });

    view->Refresh(false);
    EXPECT_EQ(recorder_.Take(), "64");
    // One the server sends after the release.
    TwPropertySetUpdateList late;
    AddText(*AddRecord(late, TwClientDataView::kInsert, u"late"), u"Title", u"Late");
    old->updateQuery(late);

    RunUntilLoaded(2);
    EXPECT_EQ(recorder_.Take(), "4:Dentist 128");
    EXPECT_EQ(view->FindItem(UString(u"held")), nullptr);
    EXPECT_EQ(view->FindItem(UString(u"late")), nullptr);
    EXPECT_EQ(Keys(*view), (std::vector<std::string>{"e1"}));
    // Each query had its own listener.
    EXPECT_NE(forward_->Listener(1).get(), old.get());
    CloseAndWait(view);
}

TEST_F(ClientDataViewTest, MissingContainerSetsStatusAndKeepsStaleItems) {
    Insert(u"e1", u"Dentist");
    for (const bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "live");
        Reference<TwClientDataView> view = NewClientView();
        view->Refresh(true);
        ASSERT_EQ(view->GetItemCount(), 1);
        recorder_.Take();
        view->Reset(Reference<XRemoteScheduleDataView>(forward_.get()), UString(kPath), UString(u"nobody"));
        view->SetListener(&recorder_);
        EXPECT_NO_THROW(view->Refresh(synchronous));
        EXPECT_EQ(view->GetStatus() & TwClientDataView::kStatusNoContainer, 1);
        EXPECT_EQ(view->GetQueryHandle(), -1);
        EXPECT_EQ(Keys(*view), (std::vector<std::string>{"e1"}));
        EXPECT_TRUE(view->IsStale());
        EXPECT_EQ(recorder_.Take(), "");
        // The next good refresh replaces them.
        view->Reset(Reference<XRemoteScheduleDataView>(forward_.get()), UString(kPath), UString(u"a"));
        view->SetListener(&recorder_);
        view->Refresh(true);
        EXPECT_EQ(view->GetStatus(), 0);
        EXPECT_EQ(recorder_.Take(), "4:Dentist");
        CloseAndWait(view);
    }
}

// A window whose login was cancelled, or whose server could not be reached,
// has no server view: its views read an empty container instead of calling
// through nothing.
TEST_F(ClientDataViewTest, AViewWithoutAServerViewReadsAnEmptyContainer) {
    for (const bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "live");
        TwPropertyNameList names;
        names.Append()->PropertyName = UString(u"Title");
        Reference<TwClientDataView> view =
            tools::Make<TwClientDataView>(Reference<XRemoteScheduleDataView>(), UString(kPath), UString(u"a"),
                                          TwPropertySetQuery(), names);
        view->SetListener(&recorder_);
        EXPECT_NO_THROW(view->Refresh(synchronous));
        EXPECT_EQ(view->GetStatus() & TwClientDataView::kStatusNoContainer, 1);
        EXPECT_EQ(view->GetItemCount(), 0);
        EXPECT_EQ(view->GetQueryHandle(), -1);
        EXPECT_EQ(recorder_.Take(), "");
        CloseAndWait(view);
    }
}

TEST_F(ClientDataViewTest, RecordsAfterCloseChangeNothing) {
    Insert(u"e1", u"Dentist");
    Reference<TwClientDataView> view = NewClientView();
    Load(*view);
    recorder_.Take();
    const Reference<XQueryListener> listener = forward_->Listener(0);

    // Taken by the notification thread before the close, run after it.
    TwPropertySetUpdateList held;
    AddText(*AddRecord(held, TwClientDataView::kInsert, u"held"), u"Title", u"Held");
    AddRecord(held, TwClientDataView::kRemove, u"e1");
    listener->updateQuery(held);
    reqtest::SpinUntil([&] { return view->GetPendingCount() == 0; });
    view->Close();
    EXPECT_TRUE(view->IsClosing());
    EXPECT_EQ(view->GetQueryHandle(), -1);
    EXPECT_EQ(view->GetListener(), nullptr);
    // The server view went with the close: only the fixture holds it.
    EXPECT_EQ(forward_->RefCount(), 1);
    // The hand-off keeps its reference until the GUI thread ran it.
    std::thread waker([&] {
        reqtest::SpinUntil([&] { return view->RefCount() == 1; });
        gui::Application::Wake();
    });
    gui::Application::RunUntil([&] { return view->RefCount() == 1; });
    waker.join();

    // Through the released listener and through the view itself.
    listener->updateQuery(held);
    view->updateQuery(held);
    EXPECT_EQ(view->GetPendingCount(), 0);
    EXPECT_EQ(Keys(*view), (std::vector<std::string>{"e1"}));
    EXPECT_EQ(recorder_.Take(), "");
    view.Clear();
}

// A listener told on the GUI thread takes a lock that another thread holds
// while it reads the listener, as a cursor takes the GUI lock back while told:
// the view holds no lock of its own meanwhile. A clearing on that other
// thread then waits for the telling, and nobody is told after it.
TEST_F(ClientDataViewTest, AListenerIsToldWithNoLockOfTheViewHeldAndAClearingWaitsForTheTelling) {
    Insert(u"e1", u"Dentist");
    Reference<TwClientDataView> view = NewClientView();
    Load(*view);
    recorder_.Take();

    std::mutex taken;  // stands for the GUI lock
    std::atomic<bool> armed{true};
    std::atomic<bool> telling{false};
    std::atomic<bool> held{false};
    std::atomic<bool> cleared{false};
    TwDataViewListener* readThere = nullptr;
    bool clearedAfterTheTelling = false;
    bool tookTheLock = false;
    bool clearedDuringTheTelling = true;
    std::thread other;
    recorder_.onTold = [&](TwClientDataView*, uint32_t kind) {
        if (kind != TwClientDataView::kInserted || !armed.exchange(false)) return;
        telling = true;
        other = std::thread([&] {
            {
                std::lock_guard lock(taken);
                held = true;
                readThere = view->GetListener();
            }
            view->SetListener(nullptr);
            clearedAfterTheTelling = !telling.load();
            cleared = true;
        });
        reqtest::SpinUntil([&] { return held.load(); });
        // Bounded, so a view that holds a lock while telling fails here
        // instead of hanging (tried in a loop: ThreadSanitizer does not
        // follow a timed lock).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(tookTheLock = taken.try_lock()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (tookTheLock) taken.unlock();
        clearedDuringTheTelling = cleared.load();
        telling = false;
    };
    Insert(u"e2", u"Standup");
    gui::Application::RunUntil([&] { return view->GetItemCount() == 2; });
    other.join();
    EXPECT_TRUE(tookTheLock);
    EXPECT_EQ(readThere, &recorder_);
    EXPECT_FALSE(clearedDuringTheTelling);
    EXPECT_TRUE(clearedAfterTheTelling);
    EXPECT_EQ(view->GetListener(), nullptr);

    Insert(u"e3", u"Lunch");
    gui::Application::RunUntil([&] { return view->GetItemCount() == 3; });
    EXPECT_EQ(recorder_.Take(), "4:Standup");
    recorder_.onTold = nullptr;
    CloseAndWait(view);
}

// Tells when it goes and on which thread.
class WatchedView final : public TwClientDataView {
public:
    using TwClientDataView::TwClientDataView;
    std::atomic<bool>* gone = nullptr;
    std::thread::id* where = nullptr;

private:
    ~WatchedView() override {
        *where = std::this_thread::get_id();
        gone->store(true);
    }
};

TEST_F(ClientDataViewTest, HandOffHoldingTheLastReferenceDestroysTheViewOnTheNotificationThread) {
    Insert(u"e1", u"Dentist");
    std::atomic<bool> gone{false};
    std::thread::id where;
    TwPropertyNameList names;
    names.Append()->PropertyName = UString(u"Title");
    Reference<WatchedView> view = tools::Make<WatchedView>(Reference<XRemoteScheduleDataView>(forward_.get()),
                                                           UString(kPath), UString(u"a"), TwPropertySetQuery(), names);
    view->gone = &gone;
    view->where = &where;
    view->SetListener(&recorder_);
    Load(*view);
    recorder_.Take();

    TwPropertySetUpdateList held;
    AddText(*AddRecord(held, TwClientDataView::kInsert, u"held"), u"Title", u"Held");
    forward_->Listener(0)->updateQuery(held);
    reqtest::SpinUntil([&] { return view->GetPendingCount() == 0; });
    view->Close();
    view.Clear();
    EXPECT_FALSE(gone.load());
    std::thread waker([&] {
        reqtest::SpinUntil([&] { return gone.load(); });
        gui::Application::Wake();
    });
    gui::Application::RunUntil([&] { return gone.load(); });
    waker.join();
    EXPECT_NE(where, std::this_thread::get_id());
    EXPECT_EQ(recorder_.Take(), "");
}

TEST_F(ClientDataViewTest, CategoryFilterMatchesTheWholeEscapedEntry) {
    Insert(u"e1", u"Compiler", u"C++");
    Insert(u"e2", u"Kernel", u"C");
    Insert(u"e3", u"Both", u"Work, C++");
    TwFilterOptions filter;
    filter.Categories = UString(u"C++");
    TwPropertyQueryList terms;
    filter.AppendQueryConditions(terms, 0);
    for (const bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "live");
        Reference<TwClientDataView> view = NewClientView();
        view->SetFrameFilter(terms, 1);
        EXPECT_EQ(view->GetFrameFilterVariant(), 1);
        if (synchronous) view->Refresh(true);
        else Load(*view);
        EXPECT_EQ(Keys(*view), (std::vector<std::string>{"e1", "e3"}));
        recorder_.Take();
        if (!synchronous) {
            // The same terms again refresh nothing; other terms refresh a
            // live view at once.
            view->SetFrameFilter(terms, 2);
            EXPECT_EQ(view->GetFrameFilterVariant(), 2);
            EXPECT_EQ(recorder_.Take(), "");
            const int before = recorder_.loaded;
            view->SetFrameFilter(TwPropertyQueryList(), 0);
            RunUntilLoaded(before + 1);
            EXPECT_EQ(recorder_.Take(), "64 4:Compiler 4:Kernel 4:Both 128");
        }
        CloseAndWait(view);
    }
}

TEST_F(ClientDataViewTest, APlusInACategoryIsNoPatternCharacter) {
    Insert(u"e1", u"Plus", u"a+b");
    Insert(u"e2", u"Repeated", u"aab");
    TwFilterOptions filter;
    filter.Categories = UString(u"a+b");
    TwPropertyQueryList terms;
    filter.AppendQueryConditions(terms, 0);
    Reference<TwClientDataView> view = NewClientView();
    view->SetFrameFilter(terms, 1);
    view->Refresh(true);
    EXPECT_EQ(Keys(*view), (std::vector<std::string>{"e1"}));
    recorder_.Take();
    CloseAndWait(view);
}

TEST_F(ClientDataViewTest, NoRequestNamesThePassword) {
    // A user view asking for the password among other names.
    TwPropertyNameList names;
    for (const char16_t* name : {u"Login", u"Password", u"Uid"}) names.Append()->PropertyName = UString(name);
    Reference<TwClientDataView> users = tools::Make<TwClientDataView>(
        Reference<XRemoteScheduleDataView>(forward_.get()), UString(u"Rights.Resources"), UString(),
        TwPropertySetQuery(), names);
    users->Refresh(true);
    ASSERT_GE(users->GetItemCount(), 1);
    TwValueHolder login;
    InsertUString(login, UString(u"alice"));
    users->AddFilter(UString(u"Login"), 2, login);
    users->Refresh(true);
    EXPECT_EQ(Keys(*users), (std::vector<std::string>{"a"}));
    EXPECT_EQ(users->GetItemClass()->FindProperty(UString(u"Password")), 0xFFFF);
    EXPECT_NE(users->GetItemClass()->FindProperty(UString(u"Login")), 0xFFFF);

    const char16_t* given[] = {u"Title", u"Password", nullptr};
    Reference<TwClientDataView> events = tools::Make<TwClientDataView>(
        Reference<XRemoteScheduleDataView>(forward_.get()), UString(kPath), UString(u"a"),
        users->GetItemClass(), given);
    events->Refresh(true);
    const std::vector<std::string> requested = forward_->RequestedNames();
    EXPECT_FALSE(requested.empty());
    for (const std::string& name : requested) EXPECT_NE(name, "Password");
    CloseAndWait(events);
    CloseAndWait(users);
}

TEST_F(ClientDataViewTest, ViewOfAClassWithAPasswordNeverCarriesIt) {
    TwResource* user = dynamic_cast<TwResource*>(Resources().FindByUid(UString(u"a")));
    ASSERT_NE(user, nullptr);
    ASSERT_FALSE(user->Password.IsEmpty());
    Reference<TwClientDataView> users = tools::Make<TwClientDataView>(
        Reference<XRemoteScheduleDataView>(forward_.get()), UString(u"Rights.Resources"), UString(),
        GetTwResourceClass(), static_cast<const char16_t* const*>(nullptr));
    users->Refresh(true);
    auto* item = dynamic_cast<TwResource*>(users->FindItem(UString(u"a")));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(binding::Narrow(item->Login), "alice");
    // At most the stars the server shows its own user for a password that is set.
    const std::string shown = binding::Narrow(item->Password);
    EXPECT_EQ(shown.find_first_not_of('*'), std::string::npos) << shown;
    for (const std::string& name : forward_->RequestedNames()) EXPECT_NE(name, "Password");
    CloseAndWait(users);
}

TEST_F(ClientDataViewTest, OwnClassDropsNamesTheServerDoesNotReport) {
    Reference<TwClientDataView> view = NewClientView({u"Title", u"NoSuchProperty"});
    const TwPropertyNameList& names = view->GetPropertyNames();
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names.At(0)->PropertyName, UString(u"Title"));
    // A null name array gives no names; a given class keeps what it is given.
    Reference<TwClientDataView> bare = tools::Make<TwClientDataView>(
        Reference<XRemoteScheduleDataView>(forward_.get()), UString(kPath), UString(u"a"), view->GetItemClass(),
        static_cast<const char16_t* const*>(nullptr));
    EXPECT_EQ(bare->GetPropertyNames().Count(), 0);
    // A missing container refuses the view with its own class.
    TwPropertyNameList some;
    some.Append()->PropertyName = UString(u"Title");
    EXPECT_THROW(tools::Make<TwClientDataView>(Reference<XRemoteScheduleDataView>(forward_.get()),
                                               UString(u"Client.Rights.Nothing"), UString(u"a"), TwPropertySetQuery(),
                                               some),
                 binding::ContainerNotExistsException);
    CloseAndWait(bare);
    CloseAndWait(view);
}

}  // namespace

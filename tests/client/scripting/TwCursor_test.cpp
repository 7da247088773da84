// The calendar cursor over alice's events on an in-process server: moves and
// positions by open mode, what editing sends, defaults, bookmarks, group
// rows, texts, copies between cursors, and the change events a live cursor
// gives its listeners when another client writes.
#include "client/scripting/TwCursor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/scripting/TwService.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwPropertyValueTexts.h"
#include "core/remote/TwPropertySet.h"
#include "core/remote/XQueryListener.h"
#include "core/values/TwCursorDescriptor.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/remote_object.h"
#include "platform/gui/application.h"
#include "platform/osl/mutex.h"
#include "scripting_test_support.h"

namespace {

using binding::Any;
using binding::Reference;
using binding::UString;
using binding::XInterface;
using namespace scripting_test;

// The tests below show how the modes differ. After kNothing the cursor has no rows even when the
// container has items; after kOnce and kWhole it stands at position 0 as soon as the opening
// returns; after kLive it stands at -1 and the rows come in later, while the GUI thread turns.
constexpr int32_t kNothing = objmodel::open_mode::kLoadNothing;
constexpr int32_t kOnce = objmodel::open_mode::kLoadOnce;
constexpr int32_t kLive = objmodel::open_mode::kKeepCurrent;
constexpr int32_t kWhole = objmodel::open_mode::kLoadWhole;

Any StringAny(const char16_t* text) {
    Any any;
    any.SetString(UString(text));
    return any;
}

// A value that is not a string gives a marker text rather than an empty one, so a comparison with
// "" still fails when the type is wrong.
std::string StringOf(const Any& any) {
    UString text;
    return any.GetString(text) ? binding::Narrow(text) : std::string("<not a string>");
}

// What Open puts into the cursor descriptor. A null uid or name leaves that descriptor field
// untouched, which is not the same as setting it to an empty string. Left as it stands, it names
// the events container with uid "a", ungrouped, unsorted and unfiltered.
struct Opening {
    const char16_t* containerType = u"Client.Rights.Events";
    const char16_t* uid = u"a";
    const char16_t* name = nullptr;
    std::vector<const char16_t*> grouping;
    std::vector<const char16_t*> sorting;
    TwPropertyQueryList filter;
};

// A server's answer held until the test lets it go. The hold is bounded only
// so that a GUI thread that never turns fails the test instead of hanging it.
class Gate {
public:
    // The server's side: waits to be let go; true when it was, false when
    // the bound ran out first.
    bool Pass() {
        // The flag is set and announced before the wait starts, so WaitReached works whether it is
        // called before or after the server gets here. The wait gives back the state of open_ when
        // it ends, hence false when 30 seconds pass without Open. The gate never closes again: a
        // Pass after Open returns true at once.
        std::unique_lock lock(mutex_);
        reached_ = true;
        changed_.notify_all();
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
    }
    // True once the server is held (within a generous bound).
    bool WaitReached() {
        // The bound is longer than the 30 seconds of Pass, and reached_ is never reset, so a hold
        // that has already run out still counts as reached.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return reached_; });
    }
    void Open() {
        {
            // The flag changes under the mutex so that a waiter cannot test it, find it false and
            // then miss the notification before it sleeps. The notification follows outside the
            // block, so a woken thread does not run straight into a lock still held here.
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;  // guarded by mutex_
    bool open_ = false;     // guarded by mutex_
};

// Holds a live query's first list at the gate, then passes every list on.
class HeldListener final : public binding::RemoteObject, public XQueryListener {
public:
    // The gate and the flag are kept as plain references, so both must outlive this listener. The
    // target is held by a counted reference.
    HeldListener(Reference<XQueryListener> target, Gate& gate, std::atomic<bool>& inTime)
        : target_(std::move(target)), gate_(gate), inTime_(inTime) {}
    bool queryInterface(binding::InterfaceKey key, Reference<XInterface>& out) override {
        if (key == GetRikXQueryListener()) {
            out.Set(static_cast<XQueryListener*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    void updateQuery(const TwPropertySetUpdateList& changes) override {
        // The exchange lets just the first call see false and wait; later lists go straight on and
        // leave inTime as the first one set it. The flag is written before the list is forwarded,
        // so it is settled by the time the load can finish.
        if (!passed_.exchange(true)) inTime_ = gate_.Pass();
        target_->updateQuery(changes);
    }
    void disposing(const binding::EventObject&) override {}

private:
    ~HeldListener() override = default;
    const Reference<XQueryListener> target_;
    Gate& gate_;
    std::atomic<bool>& inTime_;
    std::atomic<bool> passed_{false};
};

// The recording view with its one answer (or, with live set, its live
// query's first list) held at a gate.
class HeldView final : public remote_test::NullDataView {
public:
    // The live argument picks the path that is held: false holds the answers of query, true holds
    // the first list that createQuery's listener receives. The other path goes through untouched.
    HeldView(Reference<RecordingView> target, Gate& gate, bool live)
        : target_(std::move(target)), gate_(gate), live_(live) {}

    void reflectType(const UString& path, const UString& uid, TwPropertyInfxList& out) override {
        target_->reflectType(path, uid, out);
    }
    void query(TwPropertySetUpdateList& out, const UString& path, const UString& uid, const TwPropertySetQuery& query,
               const TwPropertyNameList& names) override {
        // The hold comes before the target is asked, so the caller waits here with no answer at
        // all until the gate opens or its bound runs out.
        if (!live_) inTime = gate_.Pass();
        target_->query(out, path, uid, query, names);
    }
    int32_t createQuery(const UString& path, const UString& uid, const TwPropertySetQuery& query,
                        const TwPropertyNameList& names, const Reference<XQueryListener>& listener) override {
        if (!live_) return target_->createQuery(path, uid, query, names, listener);
        // The target gets a wrapper in place of the caller's listener, but the handle it returns
        // is passed back unchanged, so coreReleaseQuery can forward it as it is. The wrapper
        // writes into this view's inTime and so relies on the view living longer than itself.
        return target_->createQuery(path, uid, query, names,
                                    Reference<XQueryListener>(tools::Make<HeldListener>(listener, gate_, inTime).get()));
    }
    void coreReleaseQuery(int32_t handle) override { target_->coreReleaseQuery(handle); }

    // It starts false, so a load that never came to the gate fails the check just as one whose
    // hold ran out.
    std::atomic<bool> inTime{false};  // the held answer went on because it was let go

private:
    const Reference<RecordingView> target_;
    Gate& gate_;
    const bool live_;
};

// The service under test sits on recording_, so the tests can read what a cursor wrote from
// recording_->sent and compare it with the item the server then holds. The tests on held answers
// replace service_ with one on a HeldView.
class CursorTest : public ScriptingTest {
protected:
    void SetUp() override {
        ScriptingTest::SetUp();
        service_ = tools::Make<TwService>(Reference<XRemoteScheduleDataView>(recording_.get()));
    }
    void TearDown() override {
        // The fixture's reference to the service goes before the base class takes down its own
        // part, since the service was built on the base's recording view.
        service_.Clear();
        ScriptingTest::TearDown();
    }

    // Fills a descriptor from the Opening, opens the calendar with it and returns the concrete
    // cursor class, so that tests reach members beyond XCursor, such as GetRowModel and
    // GetClientDataView.
    Reference<TwCursor> Open(int32_t mode, const Opening& how = Opening()) {
        const Reference<binding::XPropertyAccessor> set = service_->createCursorDescriptor();
        {
            osl::Guard guard(gui::Application::GetGlobalLock());
            // The fields are written directly on the C++ object behind the property set, which is
            // why the global lock is held for this block.
            auto* d = dynamic_cast<TwCursorDescriptor*>(TwPropertySet::CastTo(set.get())->GetWrappedObject());
            d->ContainerType = UString(how.containerType);
            if (how.uid != nullptr) d->ContainerUid.Set(UString(how.uid));
            if (how.name != nullptr) d->ContainerName.Set(UString(how.name));
            for (const char16_t* name : how.grouping) {
                TwSortInfx* key = d->Grouping.Append();
                key->PropertyName = UString(name);
                key->Ascending = 1;
            }
            for (const char16_t* name : how.sorting) {
                TwSortInfx* key = d->Sorting.Append();
                key->PropertyName = UString(name);
                key->Ascending = 1;
            }
            d->Filter = how.filter;
            // The insert makes the entry at index 0 that the next line fills through GetObject, so
            // the two must stay in this order.
            d->PropertyNames.Insert(0, nullptr);
            *static_cast<UString*>(d->PropertyNames.GetObject(0)) = UString(u"Title");
        }
        // The guard's block has ended, so this helper does not hold the global lock during the
        // load. A worker thread can therefore call Open while the GUI thread goes on turning.
        const Reference<objmodel::XCursor> part = service_->openCalendar(set, mode);
        return Reference<TwCursor>(binding::CastTo<TwCursor>(part.get()));
    }

    // The live cursor's rows once the GUI thread has applied count of them.
    void RunUntilRows(TwCursor& cursor, uint16_t count) {
        gui::Application::RunUntil([&] { return cursor.GetRowModel()->GetRowCount() >= count; });
    }

    std::string Title(TwCursor& cursor) { return StringOf(cursor.GetPropertyValue(UString(u"Title"))); }

    Reference<TwService> service_;
};

TEST_F(CursorTest, ModesZeroAndTwoStandBeforeTheFirstRow) {
    AddEvent(u"e1", u"One");
    for (const int32_t mode : {kNothing, kLive}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const Reference<TwCursor> cursor = Open(mode);
        EXPECT_TRUE(cursor->isBeforeFirst());
        EXPECT_EQ(cursor->getPosition(), -1);
        if (mode == kLive) {
            // The rows of a live cursor are applied on the GUI thread, so the test has to let it
            // turn first. Their arrival does not move the cursor: it still stands at -1, and one
            // step takes it to -1 + 1 = 0.
            RunUntilRows(*cursor, 1);
            EXPECT_TRUE(cursor->moveBy(1));
            EXPECT_EQ(cursor->getPosition(), 0);
            EXPECT_EQ(Title(*cursor), "One");
        } else {
            // The same step from -1 to 0 is taken here too, although there is no row. The result
            // tells whether a row is there, not whether the position changed.
            EXPECT_FALSE(cursor->moveBy(1));
            EXPECT_EQ(cursor->getPosition(), 0);
        }
    }
}

TEST_F(CursorTest, ModeOneOnAnEmptyContainer) {
    const Reference<TwCursor> cursor = Open(kOnce);
    // With no rows, position 0 is the first position and also past the end, so isFirst and
    // isAfterLast both hold while isOnRow does not. moveLast goes to the row count minus one, here
    // 0 - 1 = -1, which is before the first row.
    EXPECT_EQ(cursor->getPosition(), 0);
    EXPECT_FALSE(cursor->isOnRow());
    EXPECT_TRUE(cursor->isFirst());
    EXPECT_TRUE(cursor->isAfterLast());
    EXPECT_FALSE(cursor->moveLast());
    EXPECT_EQ(cursor->getPosition(), -1);
}

TEST_F(CursorTest, MovingPastTheLastRowGoesOneFurtherEachTime) {
    AddEvent(u"e1", u"One", nullptr, 1);
    AddEvent(u"e2", u"Two", nullptr, 2);
    const Reference<TwCursor> cursor = Open(kOnce);
    ASSERT_TRUE(cursor->isOnRow());
    EXPECT_TRUE(cursor->moveLast());
    EXPECT_TRUE(cursor->isLast());
    // Two rows take positions 0 and 1. Steps from the last row give 2 and then 3, since the
    // position is not held at the row count; moveToPosition(7) likewise keeps 7 and returns false.
    EXPECT_FALSE(cursor->moveBy(1));
    EXPECT_TRUE(cursor->isAfterLast());
    EXPECT_EQ(cursor->getPosition(), 2);
    EXPECT_FALSE(cursor->moveBy(1));
    EXPECT_EQ(cursor->getPosition(), 3);
    EXPECT_TRUE(cursor->moveFirst());
    EXPECT_TRUE(cursor->moveToPosition(1));
    EXPECT_FALSE(cursor->moveToPosition(7));
    EXPECT_EQ(cursor->getPosition(), 7);
}

// moveNext and movePrevious step one row from wherever the cursor stands,
// also before the first and past the last row; moveNext also as a peer
// calls it, through the stub without a count.
TEST_F(CursorTest, MoveNextAndMovePreviousStepOneRow) {
    AddEvent(u"e1", u"One", nullptr, 1);
    AddEvent(u"e2", u"Two", nullptr, 2);
    AddEvent(u"e3", u"Three", nullptr, 3);
    enum class Step { kNext, kPrevious, kNextFromAPeer };
    struct Case {
        int32_t from;
        Step step;
        bool onRow;
        int32_t to;
        const char* title;  // the current item's, on a row
    };
    // The three rows take positions 0 to 2. Each case sets its own start, so the order of the
    // cases does not matter. A step back from 3 returns to row 2 with true, while a step back from
    // 0 ends at -1 with false.
    const Case cases[] = {
        {-1, Step::kNext, true, 0, "One"},
        {0, Step::kNext, true, 1, "Two"},
        {1, Step::kNextFromAPeer, true, 2, "Three"},
        {2, Step::kNext, false, 3, nullptr},
        {3, Step::kNextFromAPeer, false, 4, nullptr},
        {2, Step::kPrevious, true, 1, "Two"},
        {3, Step::kPrevious, true, 2, "Three"},
        {0, Step::kPrevious, false, -1, nullptr},
    };
    const Reference<TwCursor> cursor = Open(kOnce);
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from) + ", step " + std::to_string(static_cast<int>(c.step)));
        (void)cursor->moveToPosition(c.from);
        bool moved = false;
        switch (c.step) {
        case Step::kNext: moved = cursor->moveNext(); break;
        case Step::kPrevious: moved = cursor->movePrevious(); break;
        case Step::kNextFromAPeer: {
            Any result;
            // The method is called by its index in the interface's type, here 7, with an empty
            // argument list. The index has to follow if the methods of XCursor are renumbered.
            objmodel::XCursorType()->InvokeMethod(result, static_cast<objmodel::XCursor*>(cursor.get()), 7,
                                                  binding::Sequence(binding::AnyType()));
            // GetBool tells whether the result holds a boolean and writes it to moved, so this
            // also checks the type of the answer.
            EXPECT_TRUE(result.GetBool(moved));
            break;
        }
        }
        EXPECT_EQ(moved, c.onRow);
        EXPECT_EQ(cursor->getPosition(), c.to);
        EXPECT_EQ(cursor->isOnRow(), c.onRow);
        if (c.title != nullptr) EXPECT_EQ(Title(*cursor), c.title);
    }
}

TEST_F(CursorTest, WhatUpdateRowSends) {
    AddEvent(u"e1", u"One");
    // The container has an item, but this mode loads no rows, so the cursor stands before the
    // first row throughout the test.
    const Reference<TwCursor> cursor = Open(kNothing);
    // Nothing to write: nothing sent, true.
    EXPECT_TRUE(cursor->updateRow());
    EXPECT_TRUE(recording_->sent.empty());
    // An edit before the first row has no item to change.
    cursor->editRow();
    EXPECT_FALSE(cursor->updateRow());
    EXPECT_TRUE(recording_->sent.empty());

    // A new row: the class's defaults and a fresh uid; one insert without a
    // record uid, leaving out the defaulted names.
    cursor->insertNewRow();
    // The uid is there to read as soon as the new row begins, before anything is sent. It is kept
    // here to find the stored item after the write.
    const std::string uid = StringOf(cursor->GetPropertyValue(UString(u"Uid")));
    EXPECT_FALSE(uid.empty());
    EXPECT_EQ(Title(*cursor), "");
    cursor->SetPropertyValue(UString(u"Title"), StringAny(u"Fresh"));
    cursor->setToDefault(UString(u"Location"));
    EXPECT_TRUE(cursor->updateRow());
    ASSERT_EQ(recording_->sent.size(), 1u);
    const TwPropertySetUpdate& insert = recording_->sent[0];
    // The record types seen in these tests are 2 for an insert, 3 for a change and 1 for a
    // deletion.
    EXPECT_EQ(insert.Type, 2);
    EXPECT_TRUE(insert.Uid.IsEmpty());
    EXPECT_FALSE(ListContainsName(insert.Values, UString(u"Location")));
    // The record's own Uid is empty, yet the item is stored under the uid the cursor showed before
    // the write, so the uid made by the client is the one that lasts.
    ASSERT_NE(Stored(u"a", UString(binding::Wide(uid))), nullptr);
    // Written once: a second update sends nothing.
    EXPECT_TRUE(cursor->updateRow());
    EXPECT_EQ(recording_->sent.size(), 1u);
}

TEST_F(CursorTest, EditingARowChangesItOnTheServer) {
    AddEvent(u"e1", u"One");
    const Reference<TwCursor> cursor = Open(kOnce);
    ASSERT_TRUE(cursor->isOnRow());
    cursor->editRow();
    cursor->SetPropertyValue(UString(u"Title"), StringAny(u"Renamed"));
    EXPECT_TRUE(cursor->updateRow());
    ASSERT_EQ(recording_->sent.size(), 1u);
    EXPECT_EQ(recording_->sent[0].Type, 3);
    // Unlike an insert, a change names its item in the record's Uid.
    EXPECT_EQ(recording_->sent[0].Uid, UString(u"e1"));
    TwScheduleItem* stored = Stored(u"a", UString(u"e1"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(static_cast<TwEvent*>(stored)->Title, UString(u"Renamed"));

    // The cursor still stands on the row after the update, so the delete needs no new move. It is
    // sent at once, without an updateRow, and the item is then looked up afresh because the
    // earlier pointer may no longer be valid.
    EXPECT_TRUE(cursor->deleteRow());
    ASSERT_EQ(recording_->sent.size(), 2u);
    EXPECT_EQ(recording_->sent[1].Type, 1);
    EXPECT_EQ(Stored(u"a", UString(u"e1")), nullptr);
}

TEST_F(CursorTest, AWriteRefusedForWantOfRightsRaisesWithThatReason) {
    AddEvent(u"e1", u"One");
    const Reference<TwCursor> cursor = Open(kOnce);
    ASSERT_TRUE(cursor->isOnRow());
    // Arms one refusal and runs the write. A write that goes through gives "not refused", which
    // does not contain "right", so the searches below fail in that case. An exception of another
    // type is not caught here and fails the test itself.
    const auto reasonOf = [&](const std::function<void()>& write) {
        recording_->denyNext = true;
        try {
            write();
        } catch (const binding::AccessDeniedException& refusal) {
            return binding::Narrow(refusal.Message());
        }
        return std::string("not refused");
    };
    const std::string updated = reasonOf([&] {
        cursor->editRow();
        cursor->SetPropertyValue(UString(u"Title"), StringAny(u"Renamed"));
        (void)cursor->updateRow();
    });
    EXPECT_NE(updated.find("right"), std::string::npos) << updated;
    const std::string deleted = reasonOf([&] { (void)cursor->deleteRow(); });
    EXPECT_NE(deleted.find("right"), std::string::npos) << deleted;
    // Neither refused write is recorded, and the item is still on the server after the refused
    // delete.
    EXPECT_TRUE(recording_->sent.empty());
    EXPECT_NE(Stored(u"a", UString(u"e1")), nullptr);
}

TEST_F(CursorTest, CancelAfterAnInsertBeforeTheFirstRowKeepsTheValues) {
    const Reference<TwCursor> cursor = Open(kNothing);
    cursor->insertNewRow();
    cursor->SetPropertyValue(UString(u"Title"), StringAny(u"Kept"));
    // There is no row whose values could be read back, so the typed title stays visible. The
    // cancel still ends the edit, and updateRow then returns true without sending, as it does when
    // no edit was begun.
    cursor->cancelRowUpdate();
    EXPECT_EQ(Title(*cursor), "Kept");
    // Editing ended: nothing is written.
    EXPECT_TRUE(cursor->updateRow());
    EXPECT_TRUE(recording_->sent.empty());
}

TEST_F(CursorTest, DefaultStates) {
    const Reference<TwCursor> cursor = Open(kNothing);
    const UString title(u"Title");
    // Set twice on purpose: the name must be entered once, or the single write further down would
    // leave a second entry behind and the state would still be 1.
    cursor->setToDefault(title);
    cursor->setToDefault(title);
    EXPECT_EQ(cursor->getDefaultState(title), 1);
    binding::Sequence names(binding::StringType(), 2);
    names.Element<UString>(0) = title;
    names.Element<UString>(1) = UString(u"NoSuchProperty");
    const binding::Sequence states = cursor->getDefaultStates(names);
    ASSERT_EQ(states.Length(), 2u);
    EXPECT_EQ(states.Element<int32_t>(0), 1);
    // An unknown name gives state 0 instead of an exception, and it keeps its place, so the states
    // line up with the names by index.
    EXPECT_EQ(states.Element<int32_t>(1), 0);
    // One entry: one write through the property set clears it.
    cursor->SetPropertyValue(title, StringAny(u"x"));
    EXPECT_EQ(cursor->getDefaultState(title), 0);
    cursor->setToDefault(title);
    cursor->setToDefault(UString(u"Location"));
    // Beginning an edit clears the marks of both properties, not just of one that is then written.
    cursor->editRow();
    EXPECT_EQ(cursor->getDefaultState(title), 0);
    EXPECT_EQ(cursor->getDefaultState(UString(u"Location")), 0);
    EXPECT_TRUE(cursor->getDefaultValue(title).IsVoid());
}

TEST_F(CursorTest, CopyCurrentFromAnotherCursor) {
    AddEvent(u"e1", u"Source");
    const Reference<TwCursor> from = Open(kOnce);
    const Reference<TwCursor> to = Open(kNothing);
    from->setToDefault(UString(u"Location"));
    // Not editing: nothing changes.
    to->copyCurrentFrom(Reference<XInterface>(static_cast<objmodel::XItemCopy*>(from.get())));
    EXPECT_EQ(Title(*to), "");
    // Only a cursor will do.
    EXPECT_THROW(to->copyCurrentFrom(Reference<XInterface>(service_.get())), binding::IllegalArgumentException);

    to->insertNewRow();
    to->copyCurrentFrom(Reference<XInterface>(static_cast<objmodel::XItemCopy*>(from.get())));
    EXPECT_EQ(Title(*to), "Source");
    // The copy takes over the default marks along with the values: Location was marked on the
    // source before the copy.
    EXPECT_EQ(to->getDefaultState(UString(u"Location")), 1);
    // Both sides are compared as XInterface pointers. The service is reached through
    // XServiceTimeZone because another base of the same object could have a different address.
    EXPECT_EQ(to->getOwner().get(), static_cast<XInterface*>(static_cast<objmodel::XServiceTimeZone*>(service_.get())));
}

TEST_F(CursorTest, Bookmarks) {
    AddEvent(u"e1", u"One", nullptr, 1);
    AddEvent(u"e2", u"Two", nullptr, 2);
    const Reference<TwCursor> cursor = Open(kOnce);
    ASSERT_TRUE(cursor->moveLast());
    const Any mark = cursor->getBookmark();
    const std::string key = StringOf(mark);
    EXPECT_TRUE(cursor->moveFirst());
    EXPECT_TRUE(cursor->moveToBookmark(mark));
    EXPECT_EQ(cursor->getPosition(), 1);
    // The bookmark is the uid of the row's item, not its position, which is why it can be compared
    // with the Uid property.
    EXPECT_EQ(StringOf(cursor->GetPropertyValue(UString(u"Uid"))), key);

    Any number;
    number.SetInt32(1);
    // The two failures differ. A bookmark that is not a string leaves the cursor at position 1,
    // while a string that matches no row moves it off the rows to 65535, where there is no item
    // and so a void bookmark.
    EXPECT_FALSE(cursor->moveToBookmark(number));
    EXPECT_EQ(cursor->getPosition(), 1);
    EXPECT_FALSE(cursor->moveToBookmark(StringAny(u"nobody")));
    EXPECT_EQ(cursor->getPosition(), 65535);
    EXPECT_TRUE(cursor->getBookmark().IsVoid());
}

// Opened to load whole, a cursor whose result one answer of the server
// cannot carry reads it through a live query instead: every item the filter
// lets through, in the sorting asked for, on 32-bit positions.
TEST_F(CursorTest, ModeThreeReadsInPartsWhatOneAnswerCannotCarry) {
    AddEvent(u"e1", u"Mid", nullptr, 1);
    AddEvent(u"e2", u"Alpha", nullptr, 2);
    AddEvent(u"e3", u"Zeta", nullptr, 3);
    AddEvent(u"e4", u"Left out", nullptr, 4);
    Opening how;
    // The titles are out of order by uid and by start, so the expected order proves the sorting:
    // e2 "Alpha" at 0, e1 "Mid" at 1, e3 "Zeta" at 2.
    how.sorting = {u"Title"};
    TwPropertyQuery* term = how.filter.Append();
    term->PropertyName = UString(u"Title");
    // The two flags together mean "not equal", so e4 is the one item the filter drops.
    term->Operator = TwMatchOp::kEqual | TwMatchOp::kNot;
    InsertUString(term->Value, UString(u"Left out"));
    for (const bool tooLarge : {false, true}) {
        SCOPED_TRACE(tooLarge ? "refused as too large" : "in one answer");
        recording_->tooLarge = tooLarge;
        const Reference<TwCursor> cursor = Open(kWhole, how);
        EXPECT_EQ(cursor->getPosition(), 0);
        std::vector<std::string> titles;
        // The cursor already stands on row 0, so each title is read before the step. The step from
        // row 2 returns false but still moves to 3, the position checked after the loop.
        do {
            titles.push_back(Title(*cursor));
        } while (cursor->moveBy(1));
        EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "Mid", "Zeta"}));
        EXPECT_EQ(cursor->getPosition(), 3);
        EXPECT_TRUE(cursor->isAfterLast());
        ASSERT_TRUE(cursor->moveLast());
        EXPECT_EQ(cursor->getPosition(), 2);
        ASSERT_TRUE(cursor->moveToPosition(1));
        const Any mark = cursor->getBookmark();
        EXPECT_EQ(StringOf(mark), "e1");
        ASSERT_TRUE(cursor->moveFirst());
        EXPECT_TRUE(cursor->moveToBookmark(mark));
        EXPECT_EQ(cursor->getPosition(), 1);
        EXPECT_EQ(Title(*cursor), "Mid");
    }
}

// A worker's whole load lets the GUI thread turn while it waits on the
// server, so an export's progress box shows at once, not after the load.
TEST_F(CursorTest, TheGuiThreadTurnsWhileAWholeLoadWaitsOnTheServer) {
    AddEvent(u"e1", u"Mid", nullptr, 1);
    AddEvent(u"e2", u"Alpha", nullptr, 2);
    Opening how;
    how.sorting = {u"Title"};
    for (const bool tooLarge : {false, true}) {
        SCOPED_TRACE(tooLarge ? "the live query's first list held" : "the one answer held");
        recording_->tooLarge = tooLarge;
        Gate gate;
        // The hold must match the path the load takes: the live query's first list when one answer
        // is refused as too large, the plain answer otherwise. On the wrong path the load would
        // never reach the gate.
        const Reference<HeldView> held = tools::Make<HeldView>(recording_, gate, tooLarge);
        service_ = tools::Make<TwService>(Reference<XRemoteScheduleDataView>(held.get()));

        std::atomic<bool> loaded{false};
        Reference<TwCursor> cursor;
        std::string failure;
        // The load runs on a worker because it blocks until the gate opens, and the gate is opened
        // by the GUI thread. Exceptions are kept as text, since one that left the thread's
        // function would end the whole process.
        std::thread worker([&] {
            try {
                cursor = Open(kWhole, how);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            // Set last, after cursor or failure has its value. The wake follows because the flag
            // changes on another thread, and RunUntil has to look at its condition again.
            loaded = true;
            gui::Application::Wake();
        });
        // Blocks the GUI thread until the server is held, so the event posted below can run no
        // earlier than during the wait.
        EXPECT_TRUE(gate.WaitReached());
        bool turned = false;
        // It starts true so that the later check fails if the event never ran.
        bool loadedWhenTurned = true;
        (void)gui::Application::PostUserEvent([&](uint32_t) {
            turned = true;
            loadedWhenTurned = loaded.load();
            // The gate is opened from inside the event, so the load is let go in time just when
            // the GUI thread turned. Otherwise Pass gives up after 30 seconds and inTime stays
            // false.
            gate.Open();
        });
        // Waits for both, since the event writes to locals of this pass by reference and must have
        // run before they go out of scope.
        gui::Application::RunUntil([&] { return loaded.load() && turned; });
        worker.join();

        EXPECT_EQ(failure, "");
        EXPECT_TRUE(held->inTime) << "the GUI thread did not turn while the load waited";
        EXPECT_FALSE(loadedWhenTurned);
        ASSERT_TRUE(cursor);
        std::vector<std::string> titles;
        do {
            titles.push_back(Title(*cursor));
        } while (cursor->moveBy(1));
        EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "Mid"}));
        cursor.Clear();
        // The service is a member of the fixture and would keep the held view, which refers to
        // this pass's local gate, beyond the gate's life.
        service_.Clear();
    }
}

TEST_F(CursorTest, GroupRowsHoldDefaultsAndTheirKeys) {
    AddEvent(u"e1", u"Alpha", nullptr, 1);
    AddEvent(u"e2", u"Beta", nullptr, 2);
    Opening how;
    how.grouping = {u"Title"};
    const Reference<TwCursor> cursor = Open(kOnce, how);
    // Two titles give two groups of one item each: group "Alpha" at 0, its item at 1, group "Beta"
    // at 2 and its item at 3.
    ASSERT_EQ(cursor->GetRowModel()->GetRowCount(), 4);
    // Row 0 is the group "Alpha": no item, the class's defaults.
    EXPECT_EQ(cursor->getGroupLevel(), 0);
    EXPECT_EQ(Title(*cursor), "");
    EXPECT_EQ(binding::Narrow(cursor->getGroupValueText(0)), "Alpha");
    EXPECT_EQ(StringOf(cursor->getGroupValue(0)), "Alpha");
    // There is one grouping key, so index 0 is the one level with a value. A level beyond it gives
    // a void value or an empty text, not an exception.
    EXPECT_TRUE(cursor->getGroupValue(1).IsVoid());
    EXPECT_TRUE(cursor->getGroupValueText(7).IsEmpty());
    EXPECT_TRUE(cursor->getBookmark().IsVoid());
    // An edit of a group row has nothing to write.
    cursor->editRow();
    EXPECT_FALSE(cursor->updateRow());
    EXPECT_TRUE(recording_->sent.empty());
    ASSERT_TRUE(cursor->moveBy(1));
    // An item's level is the number of groups above it, here 1, while the outermost group row has
    // level 0.
    EXPECT_EQ(cursor->getGroupLevel(), 1);
    EXPECT_EQ(Title(*cursor), "Alpha");
    EXPECT_EQ(binding::Narrow(cursor->getDisplayText(UString(u"Title"))), "Alpha");
}

TEST_F(CursorTest, DisplayNamesComeFromTheContainersKindTable) {
    // A property whose display names differ between the two tables.
    const TwResourcePairTable* tasks = TwPropertyValueTexts::GetItemKindNameTable(UString(u"Task"));
    ASSERT_NE(tasks, nullptr);
    binding::Sequence names;
    tasks->GetFirstList(names);
    UString property, taskName, eventName;
    // Goes from each display name in the task table to its property name and back to a display
    // name for both kinds, and stops at the first property where the two differ.
    for (size_t i = 0; i < names.Length() && property.IsEmpty(); ++i) {
        UString second;
        tasks->FindSecond(second, names.Element<UString>(i));
        UString t, e;
        TwPropertyValueTexts::FindItemKindPairFirst(t, second, UString(u"Task"));
        TwPropertyValueTexts::FindItemKindPairFirst(e, second, UString(u"Event"));
        if (t != e) {
            property = second;
            taskName = t;
            eventName = e;
        }
    }
    // If the tables agreed on each name, the checks below could not tell which one the cursor
    // used.
    ASSERT_FALSE(property.IsEmpty());
    Opening how;
    how.containerType = u"Client.Rights.Tasks";
    UString out;
    Open(kNothing, how)->getDisplayName(out, property);
    EXPECT_EQ(out, taskName);
    Open(kNothing)->getDisplayName(out, property);
    EXPECT_EQ(out, eventName);
}

TEST_F(CursorTest, ContainerNameFindsTheLoginsUid) {
    Opening how;
    how.uid = nullptr;
    how.name = u"alice";
    EXPECT_EQ(Open(kNothing, how)->GetClientDataView()->GetContainerUid(), UString(u"a"));
    // A name no login has still opens a cursor; its container uid stays empty.
    how.name = u"nobody";
    EXPECT_TRUE(Open(kNothing, how)->GetClientDataView()->GetContainerUid().IsEmpty());
}

// Records the events it hears; with drop set, lets go of the cursor inside
// the first call.
class Listener final : public binding::RemoteObject, public objmodel::XItemChangeListener {
public:
    void itemChanged(const TwItemChangeEvent& event) override {
        kinds.push_back(event.Kind);
        uids.push_back(StringOf(event.Uid));
        // An event without an item adds no title, so titles can be shorter than kinds and uids,
        // which grow together.
        if (event.Item) titles.push_back(StringOf(event.Item->GetPropertyValue(UString(u"Title"))));
        // Comes after the event has been read, because this may be the last outside reference to
        // the cursor that is making the call. On an empty reference it does nothing.
        drop.Clear();
    }
    void disposing(const binding::EventObject&) override {}
    bool queryInterface(binding::InterfaceKey key, Reference<XInterface>& out) override {
        if (key == objmodel::ItemChangeListenerKey()) {
            out.Set(static_cast<objmodel::XItemChangeListener*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }

    std::vector<int32_t> kinds;
    std::vector<std::string> uids;
    std::vector<std::string> titles;
    Reference<TwCursor> drop;
};

// Throws from every call.
class FailingListener final : public binding::RemoteObject, public objmodel::XItemChangeListener {
public:
    void itemChanged(const TwItemChangeEvent&) override { throw binding::RbSystemException(UString(u"no")); }
    void disposing(const binding::EventObject&) override {}
    bool queryInterface(binding::InterfaceKey key, Reference<XInterface>& out) override {
        if (key == objmodel::ItemChangeListenerKey()) {
            out.Set(static_cast<objmodel::XItemChangeListener*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
};

TEST_F(CursorTest, ListenersHearAnItemAnotherClientAdds) {
    const Reference<TwDataView> other = NewView();
    other->login(UString(u"alice"), UString(u"pa"));
    const Reference<TwCursor> cursor = Open(kLive);
    const Reference<Listener> listener = tools::Make<Listener>();
    // One that throws and one without the interface do not stop the others.
    cursor->addItemChangeListener(Reference<XInterface>(tools::Make<FailingListener>().get()));
    // The two awkward listeners are added before the recording one, so a failure that ended the
    // round would keep the event from it.
    cursor->addItemChangeListener(Reference<XInterface>(service_.get()));
    cursor->addItemChangeListener(Reference<XInterface>(listener.get()));
    // Waits until the live query has its handle, so that the other client writes while the query
    // is running.
    gui::Application::RunUntil([&] { return cursor->GetClientDataView()->GetQueryHandle() >= 0; });
    AddEvent(u"e9", u"Added", other.get());
    gui::Application::RunUntil([&] {
        // Events of other kinds may come first, so the test looks for an insertion anywhere in the
        // list and does not expect it at the front.
        for (const int32_t kind : listener->kinds) {
            if (kind == TwItemChangeEvent::kInserted) return true;
        }
        return false;
    });
    size_t at = 0;
    while (listener->kinds[at] != TwItemChangeEvent::kInserted) ++at;
    EXPECT_EQ(listener->uids[at], "e9");
    ASSERT_FALSE(listener->titles.empty());
    // Takes the last title, not the one at index at, since titles need not line up with kinds.
    EXPECT_EQ(listener->titles.back(), "Added");
}

TEST_F(CursorTest, AListenerMayReleaseTheLastReference) {
    const Reference<TwDataView> other = NewView();
    other->login(UString(u"alice"), UString(u"pa"));
    Reference<TwCursor> cursor = Open(kLive);
    const Reference<Listener> listener = tools::Make<Listener>();
    cursor->addItemChangeListener(Reference<XInterface>(listener.get()));
    // The cursor now holds the listener and the listener holds the cursor. Clearing drop inside
    // the first call breaks that circle.
    listener->drop = cursor;
    // The view gets a reference of its own so that its state can still be read once the cursor is
    // gone.
    const Reference<TwClientDataView> view(cursor->GetClientDataView());
    gui::Application::RunUntil([&] { return view->GetQueryHandle() >= 0; });
    cursor.Clear();
    AddEvent(u"e9", u"Added", other.get());
    gui::Application::RunUntil([&] { return !listener->kinds.empty() && !listener->drop; });
    // The posted last release closes the cursor's view; later writes reach
    // nobody.
    gui::Application::RunUntil([&] { return view->IsClosing(); });
    // Counted after the view began to close, so that events still under way before then do not
    // upset the comparison.
    const size_t heard = listener->kinds.size();
    AddEvent(u"e10", u"Later", other.get());
    EXPECT_EQ(listener->kinds.size(), heard);
}

}  // namespace

namespace {

TEST(UnopenedCursorTest, TheCreatorsCursorRefusesItemAccessAndMovesNowhere) {
    // Made from the class record, the cursor has no service or descriptor behind it, so reading a
    // property throws while moves and position queries simply answer false.
    const Reference<XInterface> made = TwCursor::CreatorClassRecord()->Create();
    TwCursor* cursor = binding::CastTo<TwCursor>(made.get());
    ASSERT_NE(cursor, nullptr);
    EXPECT_THROW(cursor->GetPropertyValue(UString(u"Title")), binding::RbSystemException);
    EXPECT_FALSE(cursor->moveFirst());
    EXPECT_FALSE(cursor->isOnRow());
    EXPECT_TRUE(cursor->getBookmark().IsVoid());
    cursor->insertNewRow();
    // Returns true as for a cursor that is not editing: without an opened container the insert
    // begins nothing that could be written.
    EXPECT_TRUE(cursor->updateRow());
    const binding::Sequence classes = cursor->GetClasses();
    ASSERT_EQ(classes.Length(), 1u);
    // The class table lists the cursor's one class with its interfaces, so this count must change
    // together with the interfaces the class declares.
    EXPECT_EQ(classes.Element<const binding::ClassRecord*>(0)->interfaces.size(), 12u);
    // The defaults part has an assigned key; 3 stays the class table's.
    const Reference<XInterface> defaults = binding::QueryInterface(made.get(), objmodel::PropertyDefaultsKey());
    EXPECT_TRUE(defaults);
    EXPECT_TRUE(binding::QueryInterfaceAs<binding::XClassTable>(made.get(), binding::keys::kXClassTable));
}

}  // namespace

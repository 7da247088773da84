// Drags from and onto the day view: its own event moved between the grid
// and the band, fine placement with its tip, read-only events offered for
// copies only, refused modifiers and containers, drops from elsewhere read
// from the view's own calendar, refused changes; and the view's context,
// zoom and scroll commands.
#include "client/views/day/TwDayDragDrop.h"

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "client/session/TwKeyValueList.h"
#include "client/session/TwSlicedImport.h"
#include "client/views/day/TwDayCommands.h"
#include "client/views/common/TimeAndDateTexts.h"
#include "client/views/day/TwDayView.h"
#include "core/items/TwEvent.h"
#include "core/remote/TwPropertySet.h"
#include "core/values/TwCursorDescriptor.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/service_manager.h"
#include "platform/objmodel/calendar_access.h"
#include "platform/objmodel/cursor.h"
#include "platform/objmodel/date_time_types.h"
#include "platform/gui/application.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/timer.h"
#include "platform/gui/help_box.h"
#include "platform/gui/scroll_input.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/views/day/day_view_fixture.h"
#include "tests/platform/binding/offered_interface.h"

namespace {

using bindingtest::Offer;
using day_view_test::DayViewFixture;
using day_view_test::kThursday;
using item_browser_test::Record;
using tools::Date;
using tools::DateTime;
using tools::Time;

// Drives a day view with scripted drags, mouse, wheel and clipboard input and checks the laid out
// pieces, the calls that reach the server and the messages shown. Schedule items and the view's
// own events go through server_, which records reads, sent changes and templates; vCalendar text
// goes through a fake schedule manager, whose cursors add to its stored list. Drag, tip and
// message logs are shared by the tests, so a test empties a log before the step it checks.
// Refusals are told on a later turn, so Drain has to run before a message is looked for.
std::string ScheduleItem(const char* type, const char* uid, const char* container, const char* user) {
    return std::string(".component:tw/formular?type=") + type + "&user=" + user + "&page=1&uid=" + uid +
           "&container=" + container;
}

// The text becomes the one entry of the data, in the same format that the view's own drags put
// first.
gui::DropData ItemData(const std::string& text) {
    gui::DropData data;
    data.entries.push_back({gui::RegisterFormat(gui::kScheduleItemFormat), text, std::nullopt});
    return data;
}

// The schedule manager as the vCalendar insert reaches the view's calendar:
// it keeps the start and end of every row stored through its cursors.
class FakeScheduleManager final : public binding::RemoteObject,
                                  public objmodel::XServiceAccess,
                                  public objmodel::XServiceTimeZone,
                                  public objmodel::XCalendarAccessFactory {
public:
    // The two times are enough to tell where an event was stored, which is what the tests compare.
    struct Stored {
        DateTime start;
        DateTime end;
    };
    std::vector<Stored> stored;
    bool refuse = false;  // every stored row fails

    // Gives an empty reference, so a caller has to come through openService to reach the fake.
    binding::Reference<objmodel::XServiceTimeZone> openServiceByUrl(const binding::UString&, const binding::UString&,
                                                                    const binding::UString&) override {
        return {};
    }
    binding::Reference<objmodel::XServiceTimeZone> openService(
        const binding::Reference<binding::XPropertyAccessor>&) override {
        // The manager hands out itself as the service. The caller can then ask the same object for
        // the calendar access factory and open a calendar on it.
        return binding::Reference<objmodel::XServiceTimeZone>(static_cast<objmodel::XServiceTimeZone*>(this));
    }
    // The zone is ignored, so it has no effect on the times the cursors store.
    void setTimeZone(const binding::UString&) override {}
    binding::Reference<objmodel::XCursor> openCalendar(const binding::Reference<binding::XPropertyAccessor>&,
                                                       int32_t) override;
    // The || stops at the first interface whose key matches and leaves the rest to RemoteObject.
    // An interface added to the bases needs its own Offer here, or callers cannot query it.
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        return Offer<objmodel::XServiceAccess>(*this, key == objmodel::ServiceAccessKey(), out) ||
               Offer<objmodel::XServiceTimeZone>(*this, key == objmodel::ServiceTimeZoneKey(), out) ||
               Offer<objmodel::XCalendarAccessFactory>(*this, key == objmodel::CalendarAccessFactoryKey(), out) ||
               RemoteObject::queryInterface(key, out);
    }
};

// A cursor over no rows whose new rows go to the manager's list.
class FakeCursor final : public binding::RemoteObject,
                         public objmodel::XCursor,
                         public objmodel::XCursorOwner,
                         public objmodel::XCursorDescriptorFactory {
public:
    // The row is a clone of the default event, so writing to it leaves the shared default object
    // unchanged.
    explicit FakeCursor(FakeScheduleManager& owner)
        : owner_(&owner), row_(TwEvent::Class()->GetDefaultObject()->Clone()) {
        // The wrapper gets a plain pointer while row_ keeps the ownership, so row_ has to outlive
        // rowSet_.
        TwPropertySet::GetWrapper(rowSet_, static_cast<binding::XInterface*>(nullptr), row_.get());
    }
    ~FakeCursor() override {
        // The wrapper is let go first because it points to the event that row_ destroys on the
        // next line.
        rowSet_.Clear();
        row_.reset();
    }
    // Hands out the same wrapper on each call. What a caller sets through it lands in row_ and is
    // read back by updateRow.
    binding::Reference<binding::XPropertyAccessor> getCurrentRow() override { return rowSet_; }
    // The cursor stands before the first row and its moves fail, as over an empty calendar. A
    // caller that looks for an existing event finds none and has to insert.
    bool isOnRow() override { return false; }
    bool isBeforeFirst() override { return true; }
    bool isAfterLast() override { return false; }
    bool isFirst() override { return false; }
    bool isLast() override { return false; }
    bool moveFirst() override { return false; }
    bool moveBy(int32_t) override { return false; }
    bool moveLast() override { return false; }
    // Puts the defaults back into the same object instead of making a new one. Values of the row
    // before do not carry over, and rowSet_ stays bound to the row.
    void insertNewRow() override { row_->AssignMembers(*TwEvent::Class()->GetDefaultObject()); }
    void editRow() override {}
    bool updateRow() override {
        // Thrown before anything is added, so a refused row leaves the stored count as it was.
        if (owner_->refuse) throw binding::DatabaseException(binding::UString(u"disk full"));
        FakeScheduleManager::Stored row;
        // The times are read through the property set, the way the caller wrote them. A value that
        // is missing or of another type fails the test here, though the row is still added.
        EXPECT_TRUE(objmodel::FromAny(rowSet_->GetPropertyValue(u"StartDate"), row.start));
        EXPECT_TRUE(objmodel::FromAny(rowSet_->GetPropertyValue(u"EndDate"), row.end));
        owner_->stored.push_back(row);
        return true;
    }
    bool deleteRow() override { return false; }
    void cancelRowUpdate() override {}
    binding::Reference<binding::XInterface> getOwner() override {
        // The manager has several interface bases, so the cast names the one to convert through,
        // the same that openService hands out.
        return binding::Reference<binding::XInterface>(static_cast<objmodel::XServiceTimeZone*>(owner_.get()));
    }
    binding::Reference<binding::XPropertyAccessor> createCursorDescriptor() override {
        binding::Reference<binding::XPropertyAccessor> out;
        // release() gives the clone away to the wrapper, unlike in the constructor, where row_
        // stays the owner of the wrapped event.
        TwPropertySet::GetWrapper(out, static_cast<binding::XInterface*>(nullptr),
                                  GetTwCursorDescriptorClass()->GetDefaultObject()->Clone().release(), 1);
        return out;
    }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        // The cursor is matched by a predicate on the key, the other two interfaces by comparing
        // with their one key.
        return Offer<objmodel::XCursor>(*this, objmodel::IsCursorKey(key), out) ||
               Offer<objmodel::XCursorOwner>(*this, key == objmodel::CursorOwnerKey(), out) ||
               Offer<objmodel::XCursorDescriptorFactory>(*this, key == objmodel::CursorDescriptorFactoryKey(), out) ||
               RemoteObject::queryInterface(key, out);
    }

private:
    // A counted reference, so a cursor that is still held keeps the manager and its list alive.
    binding::Reference<FakeScheduleManager> owner_;
    TwObject::Ptr row_;
    binding::Reference<binding::XPropertyAccessor> rowSet_;
};

// Defined after FakeCursor because it creates one. The descriptor and the number are ignored: each
// call gives a new cursor, and all of them add to this manager's list.
binding::Reference<objmodel::XCursor> FakeScheduleManager::openCalendar(
    const binding::Reference<binding::XPropertyAccessor>&, int32_t) {
    // The temporary from Make lives to the end of the statement, so the returned reference has
    // taken hold before it lets go.
    return binding::Reference<objmodel::XCursor>(tools::Make<FakeCursor>(*this).get());
}

class DayDragDropTest : public DayViewFixture {
protected:
    void TearDown() override {
        (void)gui::test::TakeDragLog();
        (void)gui::test::TakeDragRuns();
        // The fixture goes down while the service is still registered, so the manager outlasts the
        // view that may use it.
        DayViewFixture::TearDown();
        // manager_ is set only when the registration succeeded, so nothing is unregistered in
        // tests that did not use a manager.
        if (manager_) {
            (void)binding::ServiceManager::Instance().Unregister(binding::UString(objmodel::kScheduleManagerService));
            manager_.Clear();
        }
    }
    // A fake manager as the schedule manager service until the test ends;
    // null when it cannot be registered.
    FakeScheduleManager* UseScheduleManager() {
        manager_ = tools::Make<FakeScheduleManager>();
        // The factory below captures a reference of its own and so does not depend on the member.
        // The plain pointer returned at the end stays valid until TearDown clears manager_.
        const binding::Reference<FakeScheduleManager> manager = manager_;
        if (!binding::ServiceManager::Instance().Register(binding::UString(objmodel::kScheduleManagerService), [manager] {
                return binding::Reference<binding::XInterface>(static_cast<objmodel::XServiceAccess*>(manager.get()));
            })) {
            manager_.Clear();
        }
        return manager_.get();
    }
    // The event's record, as the server answers a read of it.
    void Answer(const Record& record) { server_->queryAnswer.Append()->Values = record.Get().Values; }
    // The week from 8:00 with the event "t" on Thursday from 10:00 to 11:00,
    // which the server also answers a read of.
    TwDayView& StartWithTimed() {
        const Record timed = Event(u"t", At(kThursday, 10), At(kThursday, 11), false);
        TwDayView& view = StartAtEight({timed});
        Answer(timed);
        return view;
    }
    // PreparePaint comes first because pieces exist only once the events are laid out. The access
    // mode is set on all pieces of the event: the default sets every bit, 0 makes it read-only.
    // Gives null when the event is unknown or has no piece. Tests call it again after each change
    // instead of keeping the old pointer.
    TwEventPiece* Piece(TwDayView& view, const char16_t* uid, uint16_t access = 0xFFFF) {
        view.PreparePaint();
        TwVEvent* record = view.FindEventByUid(binding::UString(uid));
        if (record == nullptr || record->FirstPiece == nullptr) return nullptr;
        for (TwEventPiece* p = record->FirstPiece; p != nullptr; p = p->Next) p->AccessMode = access;
        return record->FirstPiece;
    }
    // Presses on the piece at at and starts the view's own drag there,
    // which runs steps (a drop after the last).
    static void DragFrom(TwDayView& view, gui::Point at, std::vector<gui::test::DragStep> steps, bool drop = true) {
        gui::test::SendMouse(view.GetWindow(), gui::EventKind::kMouseButtonDown, at, gui::kMouseLeft);
        // The script has to be in place before the command, because the whole drag runs inside
        // HandleCommand. Without steps nothing is scripted.
        if (!steps.empty()) gui::test::ScriptDrag(gui::Window(), std::move(steps), drop);
        gui::CommandEvent start;
        start.code = gui::kCommandStartDrag;
        start.x = at.x;
        start.y = at.y;
        EXPECT_TRUE(view.HandleCommand(start));
    }
    static gui::Point BodyOf(const TwDayView& view, const TwEventPiece& piece) {
        // A timed piece's rect is in the coordinates of the scrolled grid and needs the origin
        // added; a bar in the band is already in window coordinates. With a rect from 400 to 440
        // and an origin of -300, y is 420 - 300 = 120.
        const int32_t y = (piece.Rect.top + piece.Rect.bottom) / 2 + (piece.DayEvent != 0 ? 0 : view.GetOriginY());
        return {(piece.Rect.left + piece.Rect.right) / 2, y};
    }
    // A point in the band over date.
    static gui::Point InBand(const TwDayView& view, Date date) {
        // Half the band's height below the header row is the middle of the band.
        return {ColumnX(view, date), view.Grid().headerRowHeight + view.Grid().dayRegionHeight / 2};
    }
    // A property that was not sent gives false, just as one sent with the value false.
    static bool SentBool(const TwPropertySetUpdate& update, const char16_t* name) {
        for (uint16_t i = 0; i < update.Values.Count(); ++i) {
            bool value = false;
            if (update.Values.At(i)->PropertyName == binding::UString(name) &&
                ExtractBool(update.Values.At(i)->Value, value))
                return value;
        }
        return false;
    }

    // Null unless UseScheduleManager succeeded in the running test.
    binding::Reference<FakeScheduleManager> manager_;
};

TEST_F(DayDragDropTest, ATimedEventDroppedOnTheBandIsAllDayAndAnAllDayOneInTheGridTimed) {
    const Record timed = Event(u"t", At(kThursday, 10), At(kThursday, 11), false);
    TwDayView& view = StartAtEight({timed, Event(u"d", At(kThursday - 2, 0), At(kThursday - 1, 0), true)});
    Answer(timed);
    TwEventPiece* piece = Piece(view, u"t");
    ASSERT_NE(piece, nullptr);
    const Date saturday = kThursday + 2;
    DragFrom(view, BodyOf(view, *piece), {{InBand(view, saturday)}});

    const std::vector<gui::test::DragRecord> offered = gui::test::TakeDragLog();
    ASSERT_EQ(offered.size(), 1u);
    // The event can be written, so all actions are offered. The read-only event in a later test
    // offers the copy alone.
    EXPECT_EQ(offered[0].allowedActions, TwDayDragDrop::kAllActions);
    ASSERT_FALSE(offered[0].data.empty());
    EXPECT_EQ(offered[0].data[0].format, gui::RegisterFormat(gui::kScheduleItemFormat));
    const std::vector<gui::test::DragRun> runs = gui::test::TakeDragRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].accepted, std::vector<bool>{true});
    EXPECT_FALSE(view.DragDrop().IsDragSource());
    // The drop may have laid the events out anew, so the piece is looked up again before it is
    // read.
    piece = Piece(view, u"t");
    ASSERT_NE(piece, nullptr);
    EXPECT_TRUE(piece->DayEvent);
    EXPECT_EQ(piece->StartDate, saturday);
    ASSERT_EQ(server_->sent.size(), 1u);
    DateTime start;
    EXPECT_TRUE(SentDateTime(server_->sent[0], u"StartDate", start));
    EXPECT_EQ(start.GetDate(), saturday);
    EXPECT_TRUE(SentBool(server_->sent[0], u"DayEvent"));
    EXPECT_FALSE(view.Tracking().IsOutlineShown());

    // The all-day event, from its bar into Friday's 14:00 row.
    server_->queryAnswer = TwPropertySetUpdateList();
    // The answer list was just emptied, so the server now answers with the all-day event alone and
    // not with the timed one of the first drag.
    Answer(Event(u"d", At(kThursday - 2, 0), At(kThursday - 1, 0), true));
    TwEventPiece* bar = Piece(view, u"d");
    ASSERT_NE(bar, nullptr);
    DragFrom(view, BodyOf(view, *bar), {{InRow(view, kThursday + 1, Time(14, 0))}});
    bar = Piece(view, u"d");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->DayEvent);
    EXPECT_EQ(bar->GetStart(), At(kThursday + 1, 14));
    // The sent list was not emptied between the drags: entry 0 is the drop on the band and entry 1
    // this one.
    ASSERT_EQ(server_->sent.size(), 2u);
    EXPECT_FALSE(SentBool(server_->sent[1], u"DayEvent"));
}

TEST_F(DayDragDropTest, AFineDragShowsItsTimesAndMovesInFiveMinuteSteps) {
    TwDayView& view = StartWithTimed();
    TwEventPiece* piece = Piece(view, u"t");
    ASSERT_NE(piece, nullptr);
    (void)gui::test::TakeHelpBoxLog();
    // Two thirds into the 12:00 row: 20 minutes past its start.
    gui::Point to = InRow(view, kThursday, Time(12, 0));
    to.y += view.Grid().rowHeight / 3;
    // Alt held together with the left button is what turns the row steps into fine placement.
    const uint16_t fine = gui::kMouseLeft | gui::kModAlt;
    DragFrom(view, InRow(view, kThursday, Time(10, 0)), {{to, fine}});
    piece = Piece(view, u"t");
    ASSERT_NE(piece, nullptr);
    // The event keeps its length of one hour, so a start at 12:20 gives an end at 13:20.
    EXPECT_EQ(piece->GetStart(), At(kThursday, 12, 20));
    EXPECT_EQ(piece->GetEnd(), At(kThursday, 13, 20));
    const std::vector<gui::test::HelpBoxRecord> tips = gui::test::TakeHelpBoxLog();
    ASSERT_FALSE(tips.empty());
    const std::string expected = "       " + binding::Narrow(FormatTimeText(Time(12, 20), false)) + " - " +
                                 binding::Narrow(FormatTimeText(Time(13, 20), false)) + " ";
    // A drag may show several tips on its way, so the last one is compared: it holds the times at
    // the drop point.
    EXPECT_EQ(tips.back().text, expected);
    EXPECT_EQ(tips.back().style, gui::kHelpBoxTip);
}

TEST_F(DayDragDropTest, AReadOnlyEventIsOfferedForCopiesOnlyAndNotMovedOnItsView) {
    TwDayView& view = StartWithTimed();
    // Access mode 0 makes the event read-only before the drag starts.
    TwEventPiece* piece = Piece(view, u"t", 0);
    ASSERT_NE(piece, nullptr);
    DragFrom(view, BodyOf(view, *piece), {{InRow(view, kThursday, Time(14, 0))}});
    const std::vector<gui::test::DragRecord> offered = gui::test::TakeDragLog();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].allowedActions, gui::kDropCopy);
    const std::vector<gui::test::DragRun> runs = gui::test::TakeDragRuns();
    ASSERT_EQ(runs.size(), 1u);
    // The drag offers just a copy and no copy was asked for in the step, so the view does not
    // accept it over its own grid.
    EXPECT_EQ(runs[0].accepted, std::vector<bool>{false});
    // The 0 is passed again because Piece writes the access mode on each call, and its default
    // would make the event writable.
    EXPECT_EQ(Piece(view, u"t", 0)->GetStart(), At(kThursday, 10));
    EXPECT_TRUE(server_->sent.empty());
}

TEST_F(DayDragDropTest, ShiftRefusesEveryDrop) {
    TwDayView& view = StartAtEight({});
    gui::DropData text;
    text.entries.push_back({gui::kFormatText, "Lunch", std::nullopt});
    const gui::DropData item = ItemData(ScheduleItem("event", "x", "Recurring.Client.Rights.Events", "cal"));
    // The cast gives both list elements the same type; item is const and text is not, so the loop
    // could not deduce one otherwise.
    for (const gui::DropData* data : {static_cast<const gui::DropData*>(&text), &item}) {
        const gui::Point at = InRow(view, kThursday, Time(12, 0));
        // The same place without Shift is accepted, which proves that the refusal below comes from
        // the key. The last argument ends this run without a drop.
        const gui::test::DragRun plain =
            gui::test::RunDrag(view.GetWindow(), *data, gui::kDropMove | gui::kDropCopy, {{at}}, false);
        EXPECT_EQ(plain.accepted, std::vector<bool>{true});
        const gui::test::DragRun shifted = gui::test::RunDrag(
            view.GetWindow(), *data, gui::kDropMove | gui::kDropCopy, {{at, gui::kMouseLeft | gui::kModShift}});
        EXPECT_EQ(shifted.accepted, std::vector<bool>{false});
        EXPECT_FALSE(shifted.outcome.dropped);
    }
    EXPECT_TRUE(server_->sent.empty());
    // Even the schedule item causes no read, so neither passing over the grid nor a refused drop
    // asks the server.
    EXPECT_TRUE(server_->reads.empty());
}

TEST_F(DayDragDropTest, AnEventDroppedFromElsewhereIsReadAndMovedInTheViewsOwnCalendar) {
    TwDayView& view = StartAtEight({});
    // The event lasts 90 minutes. The drop at 14:00 has to keep that length, so its end is
    // expected at 15:30.
    Answer(Event(u"x", At(kThursday, 9), At(kThursday, 10, 30), false));
    const gui::Point at = InRow(view, kThursday - 1, Time(14, 0));
    const gui::test::DragRun run = gui::test::RunDrag(
        view.GetWindow(), ItemData(ScheduleItem("event", "x", "Client.Rights.Events", "mallory")), gui::kDropMove,
        {{at, gui::kMouseLeft, gui::kDropMove, true}});
    EXPECT_TRUE(run.outcome.accepted);
    ASSERT_EQ(server_->reads.size(), 1u);
    // The item names another user, yet the read goes to cal, the view's own calendar. The user in
    // a dropped text does not choose the calendar.
    EXPECT_EQ(server_->reads[0], "Client.Rights.Events cal");
    ASSERT_EQ(server_->sent.size(), 1u);
    EXPECT_EQ(binding::Narrow(server_->sent[0].Uid), "x");
    DateTime start;
    DateTime end;
    EXPECT_TRUE(SentDateTime(server_->sent[0], u"StartDate", start));
    EXPECT_TRUE(SentDateTime(server_->sent[0], u"EndDate", end));
    EXPECT_EQ(start, At(kThursday - 1, 14));
    EXPECT_EQ(end, At(kThursday - 1, 15, 30));

    // A copy is made in the view's calendar from the same calendar's item.
    (void)gui::test::RunDrag(view.GetWindow(),
                             ItemData(ScheduleItem("event", "x", "Recurring.Client.Rights.Events", "mallory")),
                             gui::kDropCopy, {{at, gui::kMouseLeft, gui::kDropCopy, true}});
    ASSERT_EQ(server_->templates.size(), 1u);
    // Both calendar fields of the template call hold cal and not the user from the text, so the
    // copy is read from and made in the view's own calendar.
    EXPECT_EQ(server_->templates[0][1], "cal");
    EXPECT_EQ(server_->templates[0][3], "cal");
    EXPECT_EQ(server_->templates[0][4], "x");

    // A refused change is told once the drop has returned.
    (void)gui::test::TakeMessageBoxLog();
    server_->refuse = true;
    (void)gui::test::RunDrag(view.GetWindow(), ItemData(ScheduleItem("event", "x", "Client.Rights.Events", "cal")),
                             gui::kDropMove, {{at, gui::kMouseLeft, gui::kDropMove, true}});
    // Nothing is shown while the drop is still being handled; the box comes with the turns that
    // Drain runs.
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    Drain();
    const std::vector<gui::test::MessageBoxRecord> told = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].resId, TwDayDragDrop::kDropFailedText);
}

TEST_F(DayDragDropTest, AnEventThatCarriesItsTimesIsMovedWithoutAQuery) {
    TwDayView& view = StartAtEight({});
    const gui::Point at = InRow(view, kThursday - 1, Time(14, 0));
    // The times as a drag source writes them: date and time of day.
    const std::string item = ScheduleItem("event", "x", "Client.Rights.Events", "cal") +
                             "&start=20260507%2009000000&end=20260507%2010300000&dayevent=0";
    const gui::test::DragRun run = gui::test::RunDrag(view.GetWindow(), ItemData(item), gui::kDropMove,
                                                      {{at, gui::kMouseLeft, gui::kDropMove, true}});
    EXPECT_TRUE(run.outcome.accepted);
    // The item holds both times and the event's length follows from them, so there is nothing to
    // ask the server for.
    EXPECT_TRUE(server_->reads.empty());
    ASSERT_EQ(server_->sent.size(), 1u);
    DateTime start;
    DateTime end;
    EXPECT_TRUE(SentDateTime(server_->sent[0], u"StartDate", start));
    EXPECT_TRUE(SentDateTime(server_->sent[0], u"EndDate", end));
    EXPECT_EQ(start, At(kThursday - 1, 14));
    EXPECT_EQ(end, At(kThursday - 1, 15, 30));

    // Times that do not read as times are no times: the server is asked.
    Answer(Event(u"x", At(kThursday, 9), At(kThursday, 10), false));
    (void)gui::test::RunDrag(view.GetWindow(),
                             ItemData(ScheduleItem("event", "x", "Client.Rights.Events", "cal") +
                                      "&start=20260507%2025000000&end=20260507%2010300000"),
                             gui::kDropMove, {{at, gui::kMouseLeft, gui::kDropMove, true}});
    // Hour 25 does not exist, so the times are dropped and the event is read. The first drop read
    // nothing, which leaves this as the one read.
    EXPECT_EQ(server_->reads.size(), 1u);
}

TEST(EventWriterTimes, OnlyDatesAndTimesOfTheClockAreRead) {
    // A value must be eight digits, one space and eight digits. Hour 24 is read as the end of a
    // day, while hour 25, minute 61 and month 13 are not. The pair stands or falls together: from
    // 9:00 to 8:00 both values are well formed, but the end comes first and nothing is read.
    const struct {
        const char* start;
        const char* end;
        bool read;
    } cases[] = {
        {"20260507 09000000", "20260507 10300000", true},
        {"20260507 00000000", "20260508 00000000", true},
        {"20260507 09000000", "20260507 24000000", true},
        {"20260507 09000000", "20260507 08000000", false},  // ends before it starts
        {"20260507 25000000", "20260508 00000000", false},
        {"20260507 09610000", "20260508 00000000", false},
        {"20261332 09000000", "20261332 10000000", false},
        {"20260507", "20260507 10000000", false},
        {"2026-05-07 09000000", "20260507 10000000", false},
        {"20260507  9000000", "20260507 10000000", false},
        {"20260507 090000000000", "20260507 10000000", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        TwKeyValueList item;
        item.SetValue(u"start", binding::Wide(c.start));
        item.SetValue(u"end", binding::Wide(c.end));
        EventWriter::Times times;
        EXPECT_EQ(EventWriter::TimesFromItem(item, times), c.read) << c.start << " " << c.end;
    }
    // What a source writes reads back.
    TwKeyValueList item;
    // A start at 9:30, an end at midnight two days later and a set dayEvent differ from default
    // values, so a field lost on the way would be noticed.
    const EventWriter::Times written{DateTime(Date(20260507), Time(9, 30)), DateTime(Date(20260509), Time(0)), true};
    EventWriter::TimesToItem(item, written);
    EventWriter::Times read;
    ASSERT_TRUE(EventWriter::TimesFromItem(item, read));
    EXPECT_EQ(read.start, written.start);
    EXPECT_EQ(read.end, written.end);
    EXPECT_TRUE(read.dayEvent);
}

TEST_F(DayDragDropTest, ScheduleItemsCountAsEventsOnlyInAnEventsContainer) {
    struct Case {
        std::string text;
        bool event;
    };
    // The container decides, with or without the Recurring prefix, and it has to be one of events;
    // the user plays no part, as the second case shows. A task or an empty uid is refused. In the
    // last case kMaxItemText added characters put the text over the limit whatever its own length.
    const Case cases[] = {
        {ScheduleItem("event", "x", "Recurring.Client.Rights.Events", "cal"), true},
        {ScheduleItem("event", "x", "Client.Rights.Events", "other"), true},
        {ScheduleItem("event", "x", "Events", "cal"), false},
        {ScheduleItem("event", "x", "Client.Rights.Users", "cal"), false},
        {ScheduleItem("task", "x", "Client.Rights.Events", "cal"), false},
        {ScheduleItem("event", "", "Client.Rights.Events", "cal"), false},
        {ScheduleItem("event", "x", "Client.Rights.Events", "cal") + std::string(TwDayDragDrop::kMaxItemText, 'a'),
         false},
    };
    for (const Case& c : cases) {
        TwDayDragDrop::DroppedEvent dropped;
        EXPECT_EQ(TwDayDragDrop::ReadDroppedEvent(c.text, dropped), c.event) << c.text.substr(0, 80);
    }

    TwDayView& view = StartAtEight({});
    // The server has an answer ready, so the empty lists below show that it was not asked, not
    // that it had nothing to give.
    Answer(Event(u"x", At(kThursday, 9), At(kThursday, 10), false));
    (void)gui::test::RunDrag(view.GetWindow(), ItemData(ScheduleItem("event", "x", "Events", "cal")), gui::kDropMove,
                             {{InRow(view, kThursday, Time(14, 0))}});
    EXPECT_TRUE(server_->reads.empty());
    EXPECT_TRUE(server_->sent.empty());
    EXPECT_TRUE(server_->templates.empty());
    EXPECT_EQ(view.Layout().timedEventPieces.Count() + view.Layout().dayEventPieces.Count(), 0);
    EXPECT_EQ(view.GetSelectedPiece(), nullptr);
}

TEST_F(DayDragDropTest, VCalendarIsOfferedACopyAndNeverPlacedAtThePointer) {
    // This test registers no schedule manager, so it checks just the offer and that no event
    // appears over the cell. The test after this one covers the storing.
    TwDayView& view = StartAtEight({});
    gui::DropData data;
    data.entries.push_back({gui::RegisterFormat(gui::kVCalendarFormat),
                            "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nUID:n\r\n"
                            "DTSTART:20260510T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
                            std::nullopt});
    const gui::Point at = InRow(view, kThursday, Time(14, 0));
    // The user chose no action: the view takes a copy.
    gui::test::DragRun run =
        gui::test::RunDrag(view.GetWindow(), data, gui::kDropMove | gui::kDropCopy, {{at}}, false);
    EXPECT_EQ(run.accepted, std::vector<bool>{true});
    // The source allows a move as well, and the view still answers with a copy.
    EXPECT_EQ(run.action, gui::kDropCopy);
    // Dropped, the text decides where the event goes: nothing is made over
    // the dropped cell, and nothing is sent for it.
    (void)gui::test::RunDrag(view.GetWindow(), data, gui::kDropCopy, {{at, gui::kMouseLeft, gui::kDropCopy}});
    EXPECT_EQ(view.Layout().timedEventPieces.Count() + view.Layout().dayEventPieces.Count(), 0);
    EXPECT_TRUE(server_->sent.empty());
    EXPECT_TRUE(server_->templates.empty());
}

TEST_F(DayDragDropTest, AVCalendarDropIsStoredAtTheTextsOwnTime) {
    FakeScheduleManager* const manager = UseScheduleManager();
    ASSERT_NE(manager, nullptr);
    // The calendar's uid is put into the frame's environment before the view is started, so the
    // view has it from the beginning.
    environment_->CalendarUid = binding::UString(u"cal");
    frame_->environment = environment_;
    TwDayView& view = StartAtEight({});
    gui::DropData data;
    data.entries.push_back({gui::RegisterFormat(gui::kVCalendarFormat),
                            "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nUID:n\r\nSUMMARY:Call\r\n"
                            "DTSTART:20260510T090000Z\r\nDTEND:20260510T093000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
                            std::nullopt});
    // Dropped over Thursday 14:00; the text says Sunday 9:00 to 9:30.
    const gui::test::DragRun run = gui::test::RunDrag(view.GetWindow(), data, gui::kDropCopy,
                                                      {{InRow(view, kThursday, Time(14, 0)), gui::kMouseLeft,
                                                        gui::kDropCopy}});
    EXPECT_TRUE(run.outcome.accepted);
    ASSERT_EQ(manager->stored.size(), 1u);
    // 7 May 2026 is kThursday, so the text's 10 May is three days later. The pointer's Thursday
    // 14:00 shows up nowhere.
    EXPECT_EQ(manager->stored[0].start, At(kThursday + 3, 9));
    EXPECT_EQ(manager->stored[0].end, At(kThursday + 3, 9, 30));
    // The pointer's cell got nothing of its own.
    EXPECT_TRUE(server_->sent.empty());
    EXPECT_TRUE(server_->templates.empty());

    // A text the calendar cannot store is told once.
    (void)gui::test::TakeMessageBoxLog();
    manager->refuse = true;
    (void)gui::test::RunDrag(view.GetWindow(), data, gui::kDropCopy,
                             {{InRow(view, kThursday, Time(14, 0)), gui::kMouseLeft, gui::kDropCopy}});
    Drain();
    // The cursor threw before it added its row, so the one from the first drop is still the only
    // one.
    EXPECT_EQ(manager->stored.size(), 1u);
    const std::vector<gui::test::MessageBoxRecord> told = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].resId, TwCalendarView::kInsertFailedText);

    // A broken object beside a whole one: the whole one is stored and the
    // broken one named with its line, on a later turn.
    manager->refuse = false;
    // The first VEVENT is closed by END:VTODO and so never ends properly; the reader has to leave
    // it out and pick up again at the next BEGIN:VEVENT.
    gui::DropData broken;
    broken.entries.push_back({gui::RegisterFormat(gui::kVCalendarFormat),
                              "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:Cut\r\nEND:VTODO\r\n"
                              "BEGIN:VEVENT\r\nUID:w\r\nSUMMARY:Whole\r\nDTSTART:20260510T090000Z\r\n"
                              "END:VEVENT\r\nEND:VCALENDAR\r\n",
                              std::nullopt});
    (void)gui::test::RunDrag(view.GetWindow(), broken, gui::kDropCopy,
                             {{InRow(view, kThursday, Time(14, 0)), gui::kMouseLeft, gui::kDropCopy}});
    Drain();
    // One row from the first drop and one from the whole event here.
    EXPECT_EQ(manager->stored.size(), 2u);
    const std::vector<gui::test::MessageBoxRecord> skipped = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(skipped.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests that the text begins with
    // these words.
    EXPECT_EQ(skipped[0].text.rfind("Imported: ", 0), 0u) << skipped[0].text;
    EXPECT_NE(skipped[0].text.find("Left out:\nline 3: VEVENT without END:VEVENT skipped"), std::string::npos)
        << skipped[0].text;
}

// vCalendar data on the clipboard, offered as a copy offers it.
class OfferedVCalendar final : public gui::DataObject {
public:
    explicit OfferedVCalendar(std::string text) : text_(std::move(text)) {}
    const std::vector<uint32_t>& GetFormats() override { return formats_; }
    // Any format but the one offered is turned down and the request left untouched. The text is
    // copied on each request, so the data can be asked for again.
    bool GetData(gui::DataRequest& request) override {
        if (request.format != formats_.front()) return false;
        request.bytes = text_;
        return true;
    }

private:
    std::string text_;
    // Holds one entry from construction on, which GetData relies on when it takes the front.
    std::vector<uint32_t> formats_{gui::RegisterFormat(gui::kVCalendarFormat)};
};

// Each event gets its own uid, so no two of them are the same event, although all have the same
// times. An event takes up to 176 bytes: 20,000 of them come to about 3.5 million, above the 2 MiB
// the test asks for and below the 8 MiB limit of a paste.
std::string ManyEvents(int count) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        text += "BEGIN:VEVENT\r\nUID:pasted-" + n + "\r\nSUMMARY:Pasted event number " + n +
                "\r\nDESCRIPTION:One of many events pasted at once\r\n"
                "DTSTART:20260510T090000Z\r\nDTEND:20260510T093000Z\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

// A paste of many events takes the whole data and stores every event, a
// slice a turn: nothing on the paste's own turn, the loop running between
// slices. The largest gaps between turns are printed, not checked.
TEST_F(DayDragDropTest, APasteOfManyEventsIsStoredWholeInSlices) {
    FakeScheduleManager* const manager = UseScheduleManager();
    ASSERT_NE(manager, nullptr);
    environment_->CalendarUid = binding::UString(u"cal");
    frame_->environment = environment_;
    TwDayView& view = StartAtEight({});
    constexpr int kEvents = 20000;
    const std::string text = ManyEvents(kEvents);
    ASSERT_GT(text.size(), size_t{2} << 20);
    OfferedVCalendar offered(text);
    ASSERT_TRUE(gui::PutOnClipboard(offered));
    (void)gui::test::TakeMessageBoxLog();

    view.Execute(binding::UString(TwDayCommands::kPaste));
    // Execute has returned with nothing stored and the paste still under way, so the work is left
    // to later turns of the loop.
    EXPECT_TRUE(manager->stored.empty());
    EXPECT_TRUE(view.IsPasting());
    // Counts the time this thread spent on the processor. Waiting is left out, so it shows the
    // work done between two ticks, while wallMs below includes the waiting.
    const auto threadMs = [] {
        timespec now{};
        (void)clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    };
    const auto wallMs = [] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    size_t ticks = 0;
    double lastCpu = threadMs(), lastWall = wallMs(), busiest = 0, latest = 0;
    gui::Timer tick;
    // With a timeout of 0 the timer is due on the next turn, and its handler starts it again. It
    // can fire just when the paste gives the loop back, so ticks counts those chances.
    tick.SetTimeout(0);
    tick.SetHandler([&] {
        const double cpu = threadMs(), wall = wallMs();
        busiest = std::max(busiest, cpu - lastCpu);
        latest = std::max(latest, wall - lastWall);
        lastCpu = cpu;
        lastWall = wall;
        ++ticks;
        tick.Start();
    });
    tick.Start();
    gui::Application::RunUntil([&] { return !view.IsPasting(); });
    // Stopped by hand, because the handler would otherwise start the timer again during the Drain
    // below.
    tick.Stop();
    EXPECT_EQ(manager->stored.size(), size_t{kEvents});
    // Asks for one tick per four full slices. Timer and slices need not take strict turns, but a
    // paste done in one go would fall far short.
    EXPECT_GE(ticks, size_t{kEvents} / (4 * TwSlicedImport::kMaxSliceItems));
    // Everything taken: no box.
    Drain();
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    std::printf("paste of %d events: %zu turns, longest gap %.1f ms by the clock, %.1f ms of GUI thread work\n",
                kEvents, ticks, latest, busiest);
}

// Data past what a paste may hold is refused whole and told, never cut.
TEST_F(DayDragDropTest, APasteLargerThanAPasteMayHoldIsRefusedAndTold) {
    environment_->CalendarUid = binding::UString(u"cal");
    frame_->environment = environment_;
    TwDayView& view = StartAtEight({});
    // One byte over the limit. The content does not matter, since the size alone has the data
    // refused.
    OfferedVCalendar offered(std::string(gui::kMaxDropText + 1, 'x'));
    ASSERT_TRUE(gui::PutOnClipboard(offered));
    (void)gui::test::TakeMessageBoxLog();
    view.Execute(binding::UString(TwDayCommands::kPaste));
    Drain();
    const std::vector<gui::test::MessageBoxRecord> told = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].text.find("larger than the 8 MiB a paste or drop may hold"), std::string::npos) << told[0].text;
    EXPECT_FALSE(view.IsPasting());
}

// Data too large to take is refused whole and told, the size and the limit
// named: pasted through the command the menu and keys reach (offered while
// only such data is on the clipboard), or dropped by a source that offers
// only a copy. A vCalendar entry that came empty is told too.
TEST_F(DayDragDropTest, DataTooLargeOrEmptyIsRefusedWholeAndToldByPasteAndDrop) {
    FakeScheduleManager* const manager = UseScheduleManager();
    ASSERT_NE(manager, nullptr);
    environment_->CalendarUid = binding::UString(u"cal");
    frame_->environment = environment_;
    TwDayView& view = StartAtEight({});
    // The box has to name the real size of the data, which is one byte over the limit, beside the
    // limit itself.
    const std::string size = std::to_string(gui::kMaxDropText + 1);
    const std::string tooLarge = "(" + size + " bytes) is larger than the 8 MiB a paste or drop may hold";
    // Takes the log, so each call sees just the boxes since the one before and two boxes for one
    // refusal would fail. A failed ASSERT_EQ leaves the lambda alone, and the test goes on with
    // its next case.
    const auto takeOneBox = [&](const std::string& says) {
        Drain();
        const std::vector<gui::test::MessageBoxRecord> told = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].text.find(says), std::string::npos) << told[0].text;
        // Its own headline: no event of the view stays changed.
        EXPECT_EQ(told[0].resId, TwCalendarView::kInsertFailedText);
        EXPECT_EQ(told[0].text.rfind("The pasted or dropped vCalendar data could not be added", 0), 0u) << told[0].text;
    };

    OfferedVCalendar offered(std::string(gui::kMaxDropText + 1, 'x'));
    ASSERT_TRUE(gui::PutOnClipboard(offered));
    (void)gui::test::TakeMessageBoxLog();
    TwDispatchRequest request;
    request.URL = binding::UString(TwDayCommands::kPaste);
    TwCommandDispatcher* paste = view.QueryDispatch(request);
    // The view answers with itself as the dispatcher, so the command is offered although the
    // clipboard holds nothing it can take.
    ASSERT_EQ(paste, &view);
    paste->Execute(request.URL);
    takeOneBox(tooLarge);

    const gui::Point at = InRow(view, kThursday, Time(14, 0));
    gui::DropData refused;
    // The data has no entry at all, just the reason why one was left out.
    refused.refused.push_back(gui::WhyTooLong(gui::RegisterFormat(gui::kVCalendarFormat), gui::kMaxDropText + 1));
    const gui::test::DragRun run =
        gui::test::RunDrag(view.GetWindow(), refused, gui::kDropCopy, {{at, gui::kMouseLeft, gui::kDropCopy}});
    // The drop is accepted although there is nothing to insert; a refusal at the pointer would
    // leave the user without the reason.
    EXPECT_TRUE(run.outcome.accepted);
    takeOneBox(tooLarge);

    gui::DropData empty;
    empty.entries.push_back({gui::RegisterFormat(gui::kVCalendarFormat), std::string(), std::nullopt});
    (void)gui::test::RunDrag(view.GetWindow(), empty, gui::kDropCopy, {{at, gui::kMouseLeft, gui::kDropCopy}});
    takeOneBox("came empty");
    // A manager was registered and would have stored rows, so the empty list shows that no part of
    // the data got through.
    EXPECT_TRUE(manager->stored.empty());
    EXPECT_FALSE(view.IsPasting());
}

TEST_F(DayDragDropTest, ADragHeldInTheNarrowZonesScrollsTheGrid) {
    TwDayView& view = StartWithTimed();
    TwEventPiece* piece = Piece(view, u"t");
    ASSERT_NE(piece, nullptr);
    const int32_t x = ColumnX(view, kThursday);
    const int32_t h = view.GetWindow().GetOutputSize().height;
    // The scroll position before the drag, which both recorded positions are measured against.
    const int32_t top = view.GetVisibleTop();
    std::vector<int32_t> tops;
    bool activeOutside = true;
    // The view's timer, fired while the pointer holds in a zone.
    const auto fire = [&] {
        EXPECT_TRUE(view.Tracking().AutoScrollTimer().IsActive());
        EXPECT_TRUE(gui::test::FireTimer(view.Tracking().AutoScrollTimer()));
        EXPECT_TRUE(view.Tracking().AutoScrollTimer().IsActive());
        tops.push_back(view.GetVisibleTop());
    };
    std::vector<gui::test::DragStep> steps(4);
    steps[0].at = {x, h - 3};  // the narrow bottom zone
    steps[0].then = fire;
    steps[1].at = {x, h - 1};  // below it, only in the wide one
    steps[1].then = [&] { activeOutside = view.Tracking().AutoScrollTimer().IsActive(); };
    steps[2].at = {x, view.Grid().headerHeight + 3};  // the narrow top zone
    steps[2].then = fire;
    // The point is worked out before the drag scrolls. It still means 14:00 at the drop because
    // the step down and the step up cancel each other.
    steps[3].at = InRow(view, kThursday, Time(14, 0));
    DragFrom(view, InRow(view, kThursday, Time(10, 0)), std::move(steps));
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_EQ(tops[0], top + view.Grid().rowHeight);
    EXPECT_FALSE(activeOutside);
    // One row up from top plus one row is top again.
    EXPECT_EQ(tops[1], top);
    // The timer has to stop with the drag, or the grid would go on scrolling after the drop.
    EXPECT_FALSE(view.Tracking().AutoScrollTimer().IsActive());
    const std::vector<gui::test::DragRun> runs = gui::test::TakeDragRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].accepted.size(), 4u);
    piece = Piece(view, u"t");
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->GetStart(), At(kThursday, 14));
}

TEST_F(DayDragDropTest, ARefusedMoveIsToldAndTheEventStays) {
    TwDayView& view = StartWithTimed();
    TwEventPiece* piece = Piece(view, u"t");
    ASSERT_NE(piece, nullptr);
    (void)gui::test::TakeMessageBoxLog();
    // The server refuses from here on, so the move fails on being stored and not at the pointer.
    server_->refuse = true;
    DragFrom(view, BodyOf(view, *piece), {{InRow(view, kThursday + 1, Time(15, 0))}});
    Drain();
    piece = Piece(view, u"t");
    ASSERT_NE(piece, nullptr);
    // After Drain the event is back at its old times, so the view does not keep a place the server
    // did not take.
    EXPECT_EQ(piece->GetStart(), At(kThursday, 10));
    EXPECT_EQ(piece->GetEnd(), At(kThursday, 11));
    const std::vector<gui::test::MessageBoxRecord> told = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(told.size(), 1u);
    // A refused move of the view's own event has this text; a refused drop from elsewhere is told
    // with kDropFailedText.
    EXPECT_EQ(told[0].resId, TwDayView::kMoveUndoneText);
}

// The view's own move and resize write the event's new times and nothing
// else: what others changed in the event meanwhile stays as stored.
TEST_F(DayDragDropTest, OwnMovesAndResizesWriteOnlyTheTimes) {
    TwDayView& view = StartWithTimed();
    TwEventPiece* piece = Piece(view, u"t");
    ASSERT_NE(piece, nullptr);
    // Moved by four hours onto Friday.
    DragFrom(view, InRow(view, kThursday, Time(10, 0)), {{InRow(view, kThursday + 1, Time(14, 0))}});
    Drain();
    piece = Piece(view, u"t");
    ASSERT_NE(piece, nullptr);
    // Its end pulled down into the 15:30 row.
    const TwEventPiece& last = *piece->GetLastPiece();
    // An event may have several pieces, and its end lies on the last one. One pixel inside the
    // bottom edge the press takes hold of the end and not of the body.
    const gui::Point end{(last.Rect.left + last.Rect.right) / 2, last.Rect.bottom + view.GetOriginY() - 1};
    // The end goes to the bottom of the row under the pointer, so the 15:30 row gives 16:00 and
    // the event grows from one hour to two.
    const gui::Point to = InRow(view, kThursday + 1, Time(15, 30));
    gui::test::SendMouse(view.GetWindow(), gui::EventKind::kMouseButtonDown, end, gui::kMouseLeft);
    gui::test::SendMouse(view.GetWindow(), gui::EventKind::kMouseMove, to, gui::kMouseLeft);
    gui::test::SendMouse(view.GetWindow(), gui::EventKind::kMouseButtonUp, to, gui::kMouseLeft);
    Drain();

    struct Written {
        const char* what;
        DateTime start;
        DateTime end;
    };
    const Written written[] = {
        {"move", At(kThursday + 1, 14), At(kThursday + 1, 15)},
        {"resize", At(kThursday + 1, 14), At(kThursday + 1, 16)},
    };
    // Stops the test on a wrong count, as the loop below reads sent by index.
    ASSERT_EQ(server_->sent.size(), std::size(written));
    for (size_t i = 0; i < std::size(written); ++i) {
        SCOPED_TRACE(written[i].what);
        const TwPropertySetUpdate& update = server_->sent[i];
        EXPECT_EQ(update.Type, TwPropertySetUpdate::kUpdate);
        EXPECT_EQ(binding::Narrow(update.Uid), "t");
        std::vector<std::string> names;
        for (uint16_t v = 0; v < update.Values.Count(); ++v)
            names.push_back(binding::Narrow(update.Values.At(v)->PropertyName));
        // The whole list is compared, so any further property sent along, such as a title, fails
        // the test.
        EXPECT_EQ(names, (std::vector<std::string>{"StartDate", "EndDate", "DayEvent"}));
        DateTime start;
        DateTime finish;
        EXPECT_TRUE(SentDateTime(update, u"StartDate", start));
        EXPECT_TRUE(SentDateTime(update, u"EndDate", finish));
        EXPECT_EQ(start, written[i].start);
        EXPECT_EQ(finish, written[i].end);
        EXPECT_FALSE(SentBool(update, u"DayEvent"));
    }
}

TEST_F(DayDragDropTest, TheZoomWheelStopsAtFiveAndSixtyMinutes) {
    struct Case {
        int32_t step;
        int32_t delta;
        int32_t next;
    };
    // A positive delta goes to a finer step and any other to a coarser one, so 20 with 0 gives 30.
    // Its size does not count: 15 with 2 goes one step to 10. The ends 5 and 60 hold, and 45,
    // which is none of the steps, stays as it is.
    const Case cases[] = {{60, -1, 60}, {60, 1, 30}, {5, 1, 5}, {5, -1, 10}, {15, 2, 10}, {20, 0, 30}, {45, 1, 45}};
    for (const Case& c : cases) EXPECT_EQ(TwDayDragDrop::ZoomStep(c.step, c.delta), c.next) << c.step << " " << c.delta;

    TwDayView& view = Start();
    const gui::Point at = InRow(view, kThursday, Time(12, 0));
    view.ChangeRasterStep(Time(1, 0));
    // With Control the wheel zooms. The step is already 60 minutes, so a turn towards coarser
    // steps changes nothing.
    gui::test::SendWheel(view.GetWindow(), at, -1, gui::kModControl);
    EXPECT_EQ(view.Grid().rasterStep, Time(1, 0));
    gui::test::SendWheel(view.GetWindow(), at, 1, gui::kModControl);
    EXPECT_EQ(view.Grid().rasterStep, Time(0, 30));
    view.ChangeRasterStep(Time(0, 5));
    gui::test::SendWheel(view.GetWindow(), at, 1, gui::kModControl);
    EXPECT_EQ(view.Grid().rasterStep, Time(0, 5));

    // The plain wheel scrolls rows.
    view.ScrollToTime(Time(8, 0));
    const int32_t top = view.GetVisibleTop();
    gui::test::SendWheel(view.GetWindow(), at, -2);
    // Without Control each notch moves one row, and a negative delta moves down: -2 gives two
    // rows.
    EXPECT_EQ(view.GetVisibleTop(), top + 2 * view.Grid().rowHeight);
    // The grid has no sideways scrolling: a sideways turn moves nothing.
    gui::test::SendSideWheel(view.GetWindow(), at, -2);
    EXPECT_EQ(view.GetVisibleTop(), top + 2 * view.Grid().rowHeight);
}

TEST_F(DayDragDropTest, TheMiddleButtonPansTheGridUpright) {
    TwDayView& view = Start();
    const gui::Point at = InRow(view, kThursday, Time(12, 0));
    view.ScrollToTime(Time(8, 0));
    const int32_t top = view.GetVisibleTop();
    gui::test::SendMouse(view.GetWindow(), gui::EventKind::kMouseButtonDown, at, gui::kMouseMiddle);
    gui::test::SendMouse(view.GetWindow(), gui::EventKind::kMouseButtonUp, at, gui::kMouseMiddle);
    // Press and release at the same point switch the panning on, and it stays on with the button
    // up.
    ASSERT_TRUE(gui::IsAutoScrolling());
    // Two steps down and one sideways from the press: only the rows move.
    ASSERT_TRUE(gui::test::StepAutoScroll(
        {at.x + gui::kAutoScrollStill + 1, at.y + gui::kAutoScrollStill + gui::kAutoScrollStepPixels + 1}));
    // Downwards the pointer is one pixel past the still range plus a further
    // kAutoScrollStepPixels, which makes two steps and so two rows. Sideways it is one pixel past
    // the still range, one step, and that has no effect.
    EXPECT_EQ(view.GetVisibleTop(), top + 2 * view.Grid().rowHeight);
    // The panning is not bound to this view but to the gui as a whole, so it is ended here and
    // does not reach into the next test.
    gui::EndAutoScroll();
}

TEST_F(DayDragDropTest, AContextCommandOnTheSplitterFitsTheBandAgain) {
    TwDayView& view = Start();
    // The band must not size itself while its border is moved by hand, so that the last command
    // has something to fit again.
    view.SetAutoSizeDayRegion(false);
    int32_t grow = 30;
    ASSERT_TRUE(view.MoveDayRegionBorder(grow));
    const gui::Rect splitter = view.GetSplitterRect();
    gui::CommandEvent command;
    command.code = gui::kCommandContextMenu;
    command.x = (splitter.left + splitter.right) / 2;
    command.y = (splitter.top + splitter.bottom) / 2;
    (void)gui::test::TakePopupLog();
    // From the keyboard it is not the view's: nothing fits, no menu shows.
    EXPECT_FALSE(view.HandleCommand(command));
    EXPECT_FALSE(view.IsAutoSizeDayRegion());
    EXPECT_TRUE(gui::test::TakePopupLog().empty());
    // The same command over the grid instead of the splitter, to show that the place makes no
    // difference without the mouse.
    command.x = ColumnX(view, kThursday);
    command.y = TimeY(view, Time(12, 0));
    EXPECT_FALSE(view.HandleCommand(command));
    EXPECT_TRUE(gui::test::TakePopupLog().empty());

    command.x = (splitter.left + splitter.right) / 2;
    command.y = (splitter.top + splitter.bottom) / 2;
    // The point is the splitter's middle as in the first try, so byMouse alone makes the
    // difference.
    command.byMouse = true;
    EXPECT_TRUE(view.HandleCommand(command));
    EXPECT_TRUE(view.IsAutoSizeDayRegion());
    // The header ends right below what the band needs plus the splitter, so the 30 pixels added by
    // hand are gone.
    EXPECT_EQ(view.Grid().headerHeight, view.Grid().splitterHeight + view.GetNeededDayRegionBottom());
    EXPECT_TRUE(gui::test::TakePopupLog().empty());
}

}  // namespace

// The small month calendar of a window over the local calendar of a scratch
// folder: style and weekday from the configuration, the selection and how
// it scrolls into view, the busy-day query and its marks, the context menu,
// and drops of the user's events onto a date.
#include "client/browsers/TwCalendarControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/browsers/TwCalendarControlQueryRecord.h"
#include "client/options/TwOptions.h"
#include "client/options/TwSmallCalendarOptions.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwGuiJobQueue.h"
#include "core/dataview/TwEventPoster.h"
#include "core/dataview/TwFormatManager.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "tests/client/frame/frame_tree_support.h"
#include "tests/client/session/client_folder_support.h"
#include "tests/support/test_support.h"
#include "tests/core/dataview/query_recorder.h"
#include "tests/platform/gui/gui_loop.h"

namespace {

using binding::Narrow;
using binding::UString;
using tools::Date;
using tools::DateTime;
using tools::Time;

constexpr char16_t kEvents[] = u"Client.Rights.Events";

// Its command handler reachable, as the window's context request reaches it.
class OpenControl : public TwCalendarControl {
public:
    using TwCalendarControl::Command;
    using TwCalendarControl::TwCalendarControl;
};

// Each test gets a fresh client folder, session and root window. The controls refer to root_ and
// small_, so tests keep them as locals: these are gone before TearDown takes the root window away.
class CalendarControlTest : public ::testing::Test {
protected:
    // Done once for the whole suite; the format manager and the session, by contrast, are let go
    // after each test.
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        // The client folder comes first, before anything asks for the session. If this fails,
        // SetUp returns at once with root_ still empty, which TearDown can bear.
        ASSERT_NO_FATAL_FAILURE(test_support::UseClientFolder(folder_));
        (void)gui::test::TakePopupLog();
        environment_.Name = u"Events";
        TwOptions& options = TwClientSession::Get().GetOptions();
        // Fixed here because the expected ranges depend on it: with weeks from Monday, March 2027
        // fills five whole weeks.
        options.FirstWeekDay = 1;  // Monday
        options.WeekCountStart = 1;
        root_ = std::make_unique<frame_test::FakeRoot>(environment_,
                                                       TwClientSession::Get().GetDefaultServerConnection());
        gui::Window(root_->GetWindow()).Show();
        // Both off, so a test that wants week numbers or busy days switches them on itself.
        small_.ShowWeekNumbers = 0;
        small_.ShowEvents = 0;
    }
    // The root window was made with the session's connection, so it goes before the session. The
    // path settings are one table for the process and would otherwise carry over into the next
    // test.
    void TearDown() override {
        root_.reset();
        TwClientSession::Release();
        DeleteFormatManager();
        gui::PathSettingsTable::Get().Reset();
    }

    // A control showing one month, March 2027 (1 March to 4 April).
    std::unique_ptr<OpenControl> MakeControl() {
        // The control gets the address of small_, so a test can change an option after the control
        // is made and see it take effect.
        auto control = std::make_unique<OpenControl>(*root_, UString(u"BusyDays.Client.Rights.Events"),
                                                           UString(), &small_);
        // A window of exactly one block has room for one month. 1 March 2027 is a Monday and 31
        // March a Wednesday, so the last week runs on to Sunday, 4 April.
        const gui::Size block = control->GetLayout().GetBlockSize();
        gui::Window(control->GetWindow()).SetPosSize(0, 0, block.width, block.height);
        control->SetCurrentDate(Date(20270301));
        return control;
    }

    LocalDataView& View() { return *root_->GetLocalDataView().object; }

    // Writes straight to the local data view, without a control. TitledInsert supplies the insert
    // with uid and title; the dates are appended to that same record before the list is stored.
    void AddEvent(const char16_t* uid, const char16_t* title, DateTime start, DateTime end) {
        TwPropertySetUpdateList changes = test_support::TitledInsert(uid, title);
        TwPropertySetUpdate* record = changes.At(0);
        TwValueHolder value;
        InsertDateTime(value, start);
        AppendPropertyValue(record->Values, UString(u"StartDate"), value);
        InsertDateTime(value, end);
        AppendPropertyValue(record->Values, UString(u"EndDate"), value);
        View().updateContainer(UString(kEvents), UString(), changes);
    }

    // Every event as "title start-end" (YYYYMMDD HHMM), in the order stored.
    std::vector<std::string> Events() {
        // The empty query sets no condition, and the name list asks for just the three properties
        // the text is made of.
        TwPropertySetUpdateList found;
        TwPropertyNameList names;
        for (const char16_t* name : {u"Title", u"StartDate", u"EndDate"}) names.Append()->PropertyName = UString(name);
        View().query(found, UString(kEvents), UString(), TwPropertySetQuery(), names);
        std::vector<std::string> out;
        for (uint16_t i = 0; i < found.Count(); ++i) {
            const TwPropertySetUpdate& record = *found.At(i);
            UString title;
            DateTime start;
            DateTime end;
            (void)ExtractUString(*FindPropertyValueByName(record.Values, UString(u"Title")), title);
            (void)ExtractDateTime(*FindPropertyValueByName(record.Values, UString(u"StartDate")), start);
            (void)ExtractDateTime(*FindPropertyValueByName(record.Values, UString(u"EndDate")), end);
            // The time is hour times 100 plus minute, so 10:00 gives 1000 and 9:05 gives 905,
            // without a leading zero.
            const auto text = [](const DateTime& at) {
                return std::to_string(at.GetDate().GetDate()) + " " +
                       std::to_string(at.GetTime().GetHour() * 100 + at.GetTime().GetMinute());
            };
            out.push_back(Narrow(title) + " " + text(start) + "-" + text(end));
        }
        return out;
    }

    // The plain text is there in every case, so an empty item makes a drop that has data but no
    // schedule item.
    static gui::DropData Data(const std::string& item) {
        gui::DropData data;
        data.entries.push_back({gui::kFormatText, "plain words", {}});
        if (!item.empty()) data.entries.push_back({gui::RegisterFormat(gui::kScheduleItemFormat), item, {}});
        return data;
    }
    // Makes an event for calling AcceptDrop and ExecuteDrop directly; tests that go through the
    // window use gui::test::DropOn instead.
    static gui::DropEvent Drop(gui::Point at, const std::string& item, uint8_t action, bool mayChoose = false,
                               uint8_t sourceActions = gui::kDropMove | gui::kDropCopy) {
        gui::DropEvent event(std::make_shared<gui::DropData>(Data(item)), action, mayChoose, sourceActions);
        event.SetPosition(at);
        return event;
    }
    // Item("event", "e1", "bob") gives
    // ".component:tw/formular?type=event&user=bob&uid=e1&container=Client.Rights.Events"; without
    // a user the "&user=" part is left out altogether.
    static std::string Item(const char* type, const char* uid, const char* user = nullptr,
                            const char* container = "Client.Rights.Events") {
        std::string text = std::string(".component:tw/formular?type=") + type;
        if (user != nullptr) text += std::string("&user=") + user;
        return text + "&uid=" + uid + "&container=" + container;
    }
    // The middle of the date's cell in the present layout. The date must be among the days shown,
    // so after scrolling the point has to be worked out anew.
    static gui::Point At(const TwCalendarControl& control, uint32_t date) {
        const gui::Rect cell = gui::GetMonthCalendarDateRect(control.GetLayout(), Date(date));
        return {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    }

    // Members are destroyed in reverse order, so the folder outlasts everything declared after it.
    test_support::TempFolder folder_{"tw_calendar_control"};
    TwEnvironmentOptions environment_;
    std::unique_ptr<frame_test::FakeRoot> root_;
    TwSmallCalendarOptions small_;
};

// The option counts weekdays from 1 and the control from 0, so 7 becomes 6 and 1 becomes 0. Of the
// week count start 0x102 the control is expected to hand on 2, the low byte. The two styles differ
// in the single bit 0x20000, set where week numbers are shown. The options are set before each
// control is constructed.
TEST_F(CalendarControlTest, StyleAndWeekdaysFollowTheConfiguration) {
    small_.ShowWeekNumbers = 1;
    TwOptions& options = TwClientSession::Get().GetOptions();
    options.FirstWeekDay = 7;  // Sunday, counted from 1
    options.WeekCountStart = 0x102;
    TwCalendarControl numbered(*root_, UString(), UString(), &small_);
    EXPECT_EQ(numbered.GetStyle(), 0x42C040u);
    EXPECT_TRUE(numbered.GetLayout().weekNumbers);
    EXPECT_EQ(numbered.GetFirstWeekDay(), 6);
    EXPECT_EQ(numbered.GetInternational().firstWeekday, 6);
    EXPECT_EQ(numbered.GetInternational().weekCountStart, 2);
    small_.ShowWeekNumbers = 0;
    options.FirstWeekDay = 1;
    TwCalendarControl plain(*root_, UString(), UString(), &small_);
    EXPECT_EQ(plain.GetStyle(), 0x40C040u);
    EXPECT_EQ(plain.GetFirstWeekDay(), 0);
}

// Follows one selection through its life: empty, set, set again with and without effect, moved,
// and emptied. Showing or moving an empty selection must do nothing.
TEST_F(CalendarControlTest, SelectionInAndOut) {
    std::unique_ptr<OpenControl> control = MakeControl();
    CDateList dates(0, 5);
    EXPECT_FALSE(control->ShowSelection(1));
    control->GetSelectedDates(dates);
    EXPECT_EQ(dates.Count(), 0);
    control->MoveSelection(3);
    EXPECT_EQ(control->GetSelectedDateCount(), 0);

    // Inserting at Count() appends, which keeps the dates in ascending order.
    for (const uint32_t day : {20270303u, 20270305u}) ASSERT_TRUE(dates.Insert(Date(day), dates.Count()));
    control->SetSelectedDates(dates, 0);
    ASSERT_EQ(control->GetSelectedDateCount(), 2);
    // The same length and last date count as unchanged, whatever comes before.
    dates.SetAt(Date(20270301), 0);
    control->SetSelectedDates(dates, 0);
    EXPECT_EQ(control->GetSelectedDate(0), Date(20270303));
    // Now the last date differs, so the whole list is taken over, including the 1 March that was
    // passed over before.
    dates.SetAt(Date(20270306), 1);
    control->SetSelectedDates(dates, 0);
    EXPECT_EQ(control->GetSelectedDate(0), Date(20270301));

    // Two days back from 1 and 6 March are 27 February and 4 March. The first of them lies outside
    // the shown days, yet moving the selection does not scroll.
    control->MoveSelection(-2);
    CDateList moved(0, 5);
    control->GetSelectedDates(moved);
    EXPECT_EQ(std::vector<Date>(moved.Dates().begin(), moved.Dates().end()),
              (std::vector<Date>{Date(20270227), Date(20270304)}));
    EXPECT_EQ(control->GetLayout().GetMonth(0), Date(20270301));  // the months stay

    control->SetSelectedDates(CDateList(0, 5), 0);
    EXPECT_EQ(control->GetSelectedDateCount(), 0);
}

// In the case names F is the first selected date and L the last. A positive direction looks
// forward, a negative one back, and 0 leaves the choice to the control.
TEST_F(CalendarControlTest, ShowSelectionScrollsByDirection) {
    std::unique_ptr<OpenControl> control = MakeControl();
    // March 2027 shows 1 March (S) to 4 April (E).
    const struct {
        // The return value and the first month are checked apart, because one does not follow from
        // the other: in the second case ShowSelection returns true although March stays the first
        // month. There the view has no room for both 10 March and 20 May.
        const char* what;
        int16_t direction;
        std::vector<uint32_t> selected;
        bool scrolled;
        uint32_t month;
    } cases[] = {
        {"forward past E: the month that brings L in", 1, {20270520}, true, 20270501},
        {"forward, but that would hide F: F's week end", 1, {20270310, 20270520}, true, 20270301},
        {"no direction past E: F's week end", 0, {20270520}, true, 20270501},
        {"back before S", -1, {20270210}, true, 20270201},
        {"no direction, all before S", 0, {20270210}, true, 20270201},
        {"shown", 0, {20270310}, false, 20270301},
        {"back, F shown", -1, {20270310, 20270520}, false, 20270301},
        {"forward left F before S", 1, {20270210}, false, 20270301},
        {"back, F after E", -1, {20270420}, true, 20270401},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty selection and from March, or the scrolling of the case
        // before would decide its result. SelectDate adds to the selection, so a case can list
        // several dates.
        control->SelectNone();
        control->SetCurrentDate(Date(20270301));
        for (const uint32_t day : c.selected) control->SelectDate(Date(day));
        EXPECT_EQ(control->ShowSelection(c.direction), c.scrolled);
        EXPECT_EQ(control->GetLayout().GetMonth(0), Date(c.month));
    }
}

// Goes once forward and once back. In both directions the date's own month becomes the first one,
// whatever the day within it.
TEST_F(CalendarControlTest, ShowDateBringsItsMonthIntoView) {
    std::unique_ptr<OpenControl> control = MakeControl();
    control->ShowDate(Date(20270615));
    EXPECT_EQ(control->GetLayout().GetMonth(0), Date(20270601));
    control->ShowDate(Date(20270320));
    EXPECT_EQ(control->GetLayout().GetMonth(0), Date(20270301));
}

// Looks at the query the control builds, not at its results, so no message loop runs here. The
// option is switched on before the control is made.
TEST_F(CalendarControlTest, BusyDayQueryCoversTheShownDays) {
    small_.ShowEvents = 1;
    std::unique_ptr<OpenControl> control = MakeControl();
    control->RefreshBusyDays();
    TwClientDataView* view = control->GetBusyDayView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Narrow(view->GetContainerPath()), "BusyDays.Client.Rights.Events");
    const TwPropertySetQuery& filter = view->GetBaseFilter();
    EXPECT_EQ(filter.Type, 2);
    ASSERT_EQ(filter.Query.Count(), 2);
    // The limits are the outer edges of the shown days, not of the month: an event's start is held
    // against 4 April 23:59 and its end against 1 March 0:00. The order of the terms is part of
    // the check.
    const struct {
        const char* name;
        uint16_t op;
        DateTime value;
    } terms[] = {
        {"StartDate", 0x4010, DateTime(Date(20270404), Time(23, 59))},
        {"EndDate", 1, DateTime(Date(20270301), Time(0, 0))},
    };
    for (uint16_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(terms[i].name);
        const TwPropertyQuery& term = *filter.Query.At(i);
        EXPECT_EQ(Narrow(term.PropertyName), terms[i].name);
        EXPECT_EQ(term.Operator, terms[i].op);
        DateTime value;
        ASSERT_TRUE(ExtractDateTime(term.Value, value));
        EXPECT_EQ(value, terms[i].value);
    }
    const TwPropertyNameList& names = view->GetPropertyNames();
    ASSERT_EQ(names.Count(), 2);
    EXPECT_EQ(Narrow(names.At(0)->PropertyName), "Date");
    EXPECT_EQ(Narrow(names.At(1)->PropertyName), "Titles");

    // ShowEvents off: scrolling takes every mark away and asks nothing.
    small_.ShowEvents = 0;
    // A mark set by hand, so that its removal can be seen without any query having run.
    control->AddDateInfo(Date(20270310), "x");
    control->SetCurrentDate(Date(20270401));
    EXPECT_EQ(control->GetBusyDayView(), nullptr);
    EXPECT_EQ(control->GetDateInfoCount(), 0u);
}

// The whole way from stored events to marks: the control asks its view for the busy days, and the
// answer arrives while the message loop runs. The job queue must be set as event poster before the
// control starts its query.
TEST_F(CalendarControlTest, BusyDaysOfTheCalendarBecomeMarks) {
    TwGuiJobQueue queue;
    SetEventPoster(&queue);
    AddEvent(u"e1", u"A", DateTime(Date(20270310), Time(9, 0)), DateTime(Date(20270310), Time(10, 0)));
    AddEvent(u"e2", u"B", DateTime(Date(20270310), Time(12, 0)), DateTime(Date(20270310), Time(13, 0)));
    AddEvent(u"e3", u"Later", DateTime(Date(20270610), Time(9, 0)), DateTime(Date(20270610), Time(10, 0)));
    small_.ShowEvents = 1;
    {
        // The inner block ends the control before the event poster is taken away and the queue
        // goes.
        std::unique_ptr<OpenControl> control = MakeControl();
        control->RefreshBusyDays();
        // The timer bounds the wait: if no mark arrives within ten seconds, the loop ends and the
        // checks below fail instead of the test hanging.
        bool late = false;
        gui::Timer timer;
        timer.SetTimeout(10000);
        timer.SetHandler([&late] { late = true; });
        timer.Start();
        gui::Application::RunUntil([&] { return late || control->GetDateInfoCount() != 0; });
        // The mark begins with the date as the user's settings write it, so the expected text is
        // formatted the same way rather than spelled out.
        const std::string date = gui::Settings::GetInternational().FormatDate(Date(20270310), false);
        EXPECT_EQ(control->GetDateInfo(Date(20270310)), date + "\nA\nB\n");
        EXPECT_EQ(control->GetDateInfoCount(), 1u);  // June is not shown
    }
    // The queue is a local of this test, so the global pointer to it must not outlive it.
    SetEventPoster(nullptr);
}

// The range handler stands for the views that follow the calendar. A click with Ctrl stops the
// calls to it until a click without Ctrl, so three scrolls after the handler is set give two
// calls.
TEST_F(CalendarControlTest, CtrlAtTheClickKeepsTheViewsWhereTheyAre) {
    std::unique_ptr<OpenControl> control = MakeControl();
    int moves = 0;
    // Set after MakeControl, whose own SetCurrentDate would otherwise be open to counting.
    control->SetRangeChangedHandler([&] { ++moves; });
    control->SetCurrentDate(Date(20270401));
    EXPECT_EQ(moves, 1);
    // The clicked date must be on show, which is why April is scrolled in first; the later click
    // on 10 May likewise follows the scroll to May.
    gui::test::SendMouse(control->GetWindow(), gui::EventKind::kMouseButtonDown, At(*control, 20270410),
                         gui::kMouseLeft | gui::kModControl);
    EXPECT_TRUE(control->IsCtrlHeld());
    control->AddDateInfo(Date(20270410), "x");
    control->SetCurrentDate(Date(20270501));
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(control->GetDateInfoCount(), 0u);  // the marks are rebuilt all the same
    gui::test::SendMouse(control->GetWindow(), gui::EventKind::kMouseButtonDown, At(*control, 20270510),
                         gui::kMouseLeft);
    EXPECT_FALSE(control->IsCtrlHeld());
    control->SetCurrentDate(Date(20270601));
    EXPECT_EQ(moves, 2);
}

// Calls the view's notification directly, with records made by hand, so each kind of change can be
// checked without a query or a message loop.
TEST_F(CalendarControlTest, BusyDayRecordsBecomeMarks) {
    std::unique_ptr<OpenControl> control = MakeControl();
    TwCalendarControlQueryRecord record;
    record.Date = DateTime(Date(20270310), Time(0, 0));
    for (const char16_t* title : {u"A", u"B"}) {
        const UString text(title);
        // Inserted at the end each time, so the titles appear in the mark in the order A, B.
        record.Titles.Insert(record.Titles.Count(), &text);
    }
    control->DataViewChanged(nullptr, &record, TwClientDataView::kInserted);
    const std::string date = gui::Settings::GetInternational().FormatDate(Date(20270310), false);
    EXPECT_EQ(control->GetDateInfo(Date(20270310)), date + "\nA\nB\n");

    // The record has already lost A when kChanging arrives, but the mark must keep both titles
    // until kChanged.
    record.Titles.Remove(0);
    control->DataViewChanged(nullptr, &record, TwClientDataView::kChanging);
    EXPECT_EQ(control->GetDateInfo(Date(20270310)), date + "\nA\nB\n");
    control->DataViewChanged(nullptr, &record, TwClientDataView::kChanged);
    EXPECT_EQ(control->GetDateInfo(Date(20270310)), date + "\nB\n");

    TwCalendarControlQueryRecord other;
    other.Date = DateTime(Date(20270311), Time(0, 0));
    control->DataViewChanged(nullptr, &other, TwClientDataView::kInserted);
    // Unlike a change, a removal takes effect at its announcement: the mark is gone after
    // kRemoving.
    control->DataViewChanged(nullptr, &other, TwClientDataView::kRemoving);
    EXPECT_EQ(control->GetDateInfo(Date(20270311)), "");
    control->DataViewChanged(nullptr, &other, TwClientDataView::kInserted);
    // kLoaded comes without a record and leaves the marks of 10 and 11 March alone; kResetting,
    // also without one, clears both.
    control->DataViewChanged(nullptr, nullptr, TwClientDataView::kLoaded);
    EXPECT_EQ(control->GetDateInfoCount(), 2u);
    control->DataViewChanged(nullptr, nullptr, TwClientDataView::kResetting);
    EXPECT_EQ(control->GetDateInfoCount(), 0u);
}

TEST_F(CalendarControlTest, ContextMenuRunsInTheRootWindow) {
    std::unique_ptr<OpenControl> control = MakeControl();
    // The answer is laid down before the command, so that it is ready when the menu opens. SetUp
    // emptied the popup log, so the single entry expected below comes from this command.
    gui::test::AnswerPopup(0);
    control->Command({5, 6, gui::kCommandContextMenu, 0, 0});
    const auto log = gui::test::TakePopupLog();
    ASSERT_EQ(log.size(), 1u);
    ASSERT_FALSE(log[0].items.empty());
    EXPECT_EQ(log[0].items[0].command, ".rox:tw/showweeks");
    EXPECT_EQ(log[0].items[1].command, ".rox:tw/showevents");

    // Positions reach the root window with every offset between added.
    gui::Window middle = gui::Window::Create(gui::WindowKind::kChild, root_->GetWindow(), 0);
    middle.SetPosSize(30, 40, 200, 200);
    gui::Window inner = gui::Window::Create(gui::WindowKind::kChild, middle, 0);
    inner.SetPosSize(5, 7, 100, 100);
    // The point (1, 2) gains (5, 7) from the inner window and (30, 40) from the middle one: 1 + 5
    // + 30 = 36 and 2 + 7 + 40 = 49.
    const gui::Point mapped = TwCalendarControl::MapToAncestor(inner, root_->GetWindow(), {1, 2});
    EXPECT_EQ(mapped.x, 36);
    EXPECT_EQ(mapped.y, 49);
    middle.Destroy();
}

// The date dropped on becomes the start day, while the time of day and the length stay. From
// Monday 8 to Friday 12 is four days, so the end moves from 10 to 14 March, still at 12:00.
TEST_F(CalendarControlTest, DroppedEventsMoveOrCopyToTheDate) {
    // Monday 8 March 10:00 to Wednesday 10 March 12:00, dropped on Friday 12.
    AddEvent(u"e1", u"Planning", DateTime(Date(20270308), Time(10, 0)), DateTime(Date(20270310), Time(12, 0)));
    std::unique_ptr<OpenControl> control = MakeControl();
    const gui::Point friday = At(*control, 20270312);

    // A copy leaves the first event as it was and comes after it in the stored order.
    gui::DropEvent copy = Drop(friday, Item("event", "e1"), gui::kDropCopy);
    EXPECT_TRUE(control->AcceptDrop(copy));
    EXPECT_TRUE(control->ExecuteDrop(copy));
    EXPECT_EQ(Events(), (std::vector<std::string>{"Planning 20270308 1000-20270310 1200",
                                                  "Planning 20270312 1000-20270314 1200"}));

    // A user's drop onto the window: moved, as the user chose.
    const gui::test::DropOutcome moved = gui::test::DropOn(control->GetWindow(), At(*control, 20270319),
                                                           Data(Item("event", "e1")), gui::kDropMove,
                                                           gui::kDropMove | gui::kDropCopy, true);
    EXPECT_TRUE(moved.dropped);
    EXPECT_EQ(moved.action, gui::kDropMove);
    EXPECT_EQ(Events(), (std::vector<std::string>{"Planning 20270319 1000-20270321 1200",
                                                  "Planning 20270312 1000-20270314 1200"}));
    // Dragged from a view of the occurrences: the same event.
    gui::DropEvent again = Drop(At(*control, 20270322), Item("event", "e1", nullptr, "Recurring.Client.Rights.Events"),
                                gui::kDropMove);
    EXPECT_TRUE(control->ExecuteDrop(again));
    EXPECT_EQ(Events(), (std::vector<std::string>{"Planning 20270322 1000-20270324 1200",
                                                  "Planning 20270312 1000-20270314 1200"}));
    // Beside the days the window takes nothing.
    EXPECT_FALSE(gui::test::DropOn(control->GetWindow(), {2, 2}, Data(Item("event", "e1")), gui::kDropMove,
                                   gui::kDropMove)
                     .accepted);
}

// AcceptDrop judges by the item's text and the position; ExecuteDrop must refuse by itself, even
// when it is called after a refused offer. The events are compared with their state before to show
// that nothing was written.
TEST_F(CalendarControlTest, DropsThatAreNotTheUsersEventsAreRefused) {
    AddEvent(u"e1", u"Planning", DateTime(Date(20270308), Time(10, 0)), DateTime(Date(20270310), Time(12, 0)));
    std::unique_ptr<OpenControl> control = MakeControl();
    const gui::Point friday = At(*control, 20270312);
    const std::vector<std::string> before = Events();
    const struct {
        const char* what;
        std::string item;
        gui::Point at;
        bool acceptable;  // the offer looks right; only the drop finds out
    } cases[] = {
        {"a task", Item("task", "e1"), friday, false},
        {"another user's event", Item("event", "e1", "bob"), friday, false},
        {"beside the days", Item("event", "e1"), {2, 2}, false},
        {"no schedule item", "", friday, false},
        {"an event that no longer exists", Item("event", "gone"), friday, true},
        {"a container that holds no events", Item("event", "e1", nullptr, "Client.Rights.Tasks"), friday, false},
        {"the users' records", Item("event", "e1", nullptr, "Rights.Resources"), friday, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both actions are tried, since a refused move could otherwise hide a copy that still adds
        // an event.
        for (const uint8_t action : {gui::kDropMove, gui::kDropCopy}) {
            gui::DropEvent drop = Drop(c.at, c.item, action);
            EXPECT_EQ(control->AcceptDrop(drop), c.acceptable);
            EXPECT_FALSE(control->ExecuteDrop(drop));
        }
    }
    EXPECT_EQ(Events(), before);
    // The item and the date are good here, so the action alone is the reason for the refusal.
    gui::DropEvent link = Drop(friday, Item("event", "e1"), gui::kDropLink);
    EXPECT_FALSE(control->ExecuteDrop(link));
    EXPECT_EQ(Events(), before);
}

// The first three rows are accepted with the action unchanged. An action of 4 is turned into 1
// only where the receiver may choose and the source's 5 holds both 4 and 1. With 4 alone, without
// the right to choose, or with a source of 3, it is refused and stays 4. No event is stored, so
// accepting cannot depend on finding e1.
TEST_F(CalendarControlTest, AcceptDropChoosesTheMoveWhereTheReceiverMay) {
    std::unique_ptr<OpenControl> control = MakeControl();
    const gui::Point friday = At(*control, 20270312);
    const struct {
        uint8_t action;
        bool mayChoose;
        uint8_t sourceActions;
        bool accepted;
        uint8_t actionAfter;
    } cases[] = {
        {1, false, 3, true, 1},
        {2, false, 3, true, 2},
        {3, false, 3, true, 3},
        {4, true, 5, true, 1},
        {4, true, 4, false, 4},
        {4, false, 5, false, 4},
        {4, true, 3, false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.action) << " " << c.mayChoose << " " << int(c.sourceActions));
        gui::DropEvent drop = Drop(friday, Item("event", "e1"), c.action, c.mayChoose, c.sourceActions);
        EXPECT_EQ(control->AcceptDrop(drop), c.accepted);
        EXPECT_EQ(drop.GetAction(), c.actionAfter);
    }
}

// A calendar whose drops the server refuses.
class RefusingControl : public TwCalendarControl {
public:
    using TwCalendarControl::TwCalendarControl;
    // Only the execution is replaced, so the offer is still judged by the real AcceptDrop and the
    // drop gets as far as this exception.
    bool ExecuteDrop(gui::DropEvent& /*event*/) override {
        throw binding::RbUserException(UString(u"refused"));
    }
};

TEST_F(CalendarControlTest, ARefusedDropShowsAMessageAndChangesNothing) {
    AddEvent(u"e1", u"Planning", DateTime(Date(20270308), Time(10, 0)), DateTime(Date(20270310), Time(12, 0)));
    // MakeControl builds the other subclass, so the sizing and the scroll to March are repeated
    // here.
    RefusingControl control(*root_, UString(), UString(), &small_);
    const gui::Size block = control.GetLayout().GetBlockSize();
    gui::Window(control.GetWindow()).SetPosSize(0, 0, block.width, block.height);
    control.SetCurrentDate(Date(20270301));
    const std::vector<std::string> before = Events();
    (void)gui::test::TakeMessageBoxLog();
    // The exception must not leave the window's drop handling: the outcome shows an accepted offer
    // that ended without a drop.
    const gui::test::DropOutcome outcome = gui::test::DropOn(
        control.GetWindow(), At(control, 20270312), Data(Item("event", "e1")), gui::kDropMove, gui::kDropMove, true);
    EXPECT_TRUE(outcome.accepted);
    EXPECT_FALSE(outcome.dropped);
    // Told after the drop, not inside its handler.
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    // Running the loop briefly lets the postponed message come up; the log was empty just before,
    // so the one box found belongs to this drop.
    test_support::RunGuiFor(10);
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwCalendarControl::kDropFailed);
    EXPECT_EQ(Events(), before);
}

}  // namespace

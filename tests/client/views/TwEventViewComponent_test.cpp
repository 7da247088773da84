// The event-view component over fake day and month views (made through the
// registry's makers) and the real event browser: mode switches, the mode
// commands and store, the wheel, the small calendar, and views replaced
// from inside their own handlers.
#include "client/views/common/TwEventViewComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/browsers/TwCalendarControl.h"
#include "client/browsers/TwEventBrowser.h"
#include "client/forms/TwControlFactory.h"
#include "client/frame/CDateList.h"
#include "client/options/TwSmallCalendarOptions.h"
#include "client/views/common/TwCalendarView.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/browsers/item_browser_support.h"

namespace {

using binding::UString;
using item_browser_test::ItemBrowserTest;
using tools::Date;
using tools::DateTime;

// What the fake views were made with and what became of them.
struct ViewLog {
    // One entry for each call of a maker, with the dates as yyyymmdd numbers so that tests can
    // compare them with plain integers. It is written before the view is built.
    struct Made {
        std::string kind;
        uint16_t mode;
        std::vector<uint32_t> dates;
    };
    std::vector<Made> made;
    // Texts such as "day show 20270401". Setup steps log here too, so some tests clear it just
    // before the step they check.
    std::vector<std::string> calls;
    // Counted in the view's destructor, so it lags behind the number of replaced views until their
    // delayed deletion has run.
    int freed = 0;
};

std::vector<uint32_t> Numbers(const CDateList& dates) {
    std::vector<uint32_t> out;
    for (Date date : dates.Dates()) out.push_back(date.GetDate());
    return out;
}

// A day or month view that shows the dates it was made with.
class FakeView final : public TwCalendarView {
public:
    // The log is held by reference and written even in the destructor, so it must outlive the
    // view. The fixture's log_ does, as it stays until after TearDown.
    FakeView(TwFrame& frame, const gui::Window& host, const LocalDataViewRef& dataView, const UString& uid,
             const CDateList& dates, std::string kind, ViewLog& log)
        : TwCalendarView(frame, dataView, uid), kind_(std::move(kind)), log_(log),
          window_(gui::Window::Create(gui::WindowKind::kChild, host, 0x40)) {
        shown_ = Numbers(dates);
    }
    ~FakeView() override {
        window_.Destroy();
        ++log_.freed;
    }

    // A handler of the view's own that switches the view and then goes on
    // with its own fields.
    void Wheel(int32_t delta) {
        gui::Event event;
        event.command.delta = delta;
        event.command.flags = gui::kWheelGesture;
        // The component may replace this view during the call. The next line reads kind_ and log_,
        // which works only if the deletion of a replaced view waits until the handler has
        // returned.
        TwCalendarView::StepViewMode(event);
        log_.calls.push_back(kind_ + " wheel done");
    }
    void MenuCommand(const char16_t* url) {
        // As in Wheel, but reached through the frame's command dispatch: a mode command can
        // replace this view before Execute returns.
        GetFrame().Execute(UString(url));
        log_.calls.push_back(kind_ + " menu done");
    }

    void GetShownDates(CDateList& dates) override {
        for (uint32_t date : shown_) (void)dates.Insert(Date(date), dates.Count());
    }
    void SetViewMode(uint16_t mode) override {
        log_.calls.push_back(kind_ + " mode " + std::to_string(mode));
        TwCalendarView::SetViewMode(mode);
    }
    void SetShownDates(const CDateList& dates) override {
        shown_ = Numbers(dates);
        // Reads front(), so the list must hold at least one date. The getters below that use
        // front() or back() rely on the same.
        log_.calls.push_back(kind_ + " show " + std::to_string(shown_.front()));
    }
    void RemoveShownDate(Date date) override {
        log_.calls.push_back(kind_ + " remove " + std::to_string(date.GetDate()));
    }
    bool IsDataLoaded() override { return true; }
    void GetCursorDateTime(DateTime& out) override { out = DateTime(Date(shown_.front()), tools::Time(8, 0)); }
    TwVEvent* FindEventByUid(const UString&) override { return nullptr; }
    void GetEventUid(UString& out, const TwEventPiece&) override { out = UString(); }
    void GetFirstShownDate(Date& out) override { out = Date(shown_.front()); }
    void GetLastShownDate(Date& out) override { out = Date(shown_.back()); }
    // Gaps between the first and last date count as shown: with 1 March and 4 April in shown_, 10
    // March is shown although the list lacks it.
    bool IsDateShown(Date date) override { return date >= Date(shown_.front()) && date <= Date(shown_.back()); }
    void SaveViewState() override {}
    gui::Window GetWindow() override { return window_; }
    void ClearSelection(bool) override {}
    bool IsPieceShown(const TwEventPiece&) override { return false; }
    void GetPiecesInOrder(std::vector<TwEventPiece*>& out) override { out.clear(); }
    void ShowSelection(bool, bool) override {}
    void GotoDate(Date date) override { log_.calls.push_back(kind_ + " goto " + std::to_string(date.GetDate())); }

private:
    std::string kind_;
    ViewLog& log_;
    gui::Window window_;
    std::vector<uint32_t> shown_;
};

class EventViewComponentTest : public ItemBrowserTest {
protected:
    static void SetUpTestSuite() {
        ItemBrowserTest::SetUpTestSuite();
        RegisterFormControlCreators();
    }
    void SetUp() override {
        ItemBrowserTest::SetUp();
        for (const char* kind : {"day", "month"}) {
            // The lambda runs long after the loop, so it copies kind, a pointer to a literal that
            // stays valid. It also holds this, which is why TearDown takes both makers out again.
            auto maker = [this, kind](TwFrame& parent, const gui::Window& host, const LocalDataViewRef& view,
                                      const UString& uid, const CDateList& dates, uint16_t mode, bool) {
                log_.made.push_back({kind, mode, Numbers(dates)});
                return std::unique_ptr<TwCalendarView>(new FakeView(parent, host, view, uid, dates, kind, log_));
            };
            if (std::string(kind) == "day") TwHookRegistry::Get().SetDayViewMaker(maker);
            else TwHookRegistry::Get().SetMonthViewMaker(maker);
        }
        hosting_ = gui::Window::Create(gui::WindowKind::kChild, frame_->GetWindow(), 0);
        hosting_.SetPosSize(0, 0, 400, 300);
        hosting_.Show();
        component_ = std::make_unique<TwEventViewComponent>(*frame_, hosting_, UString(u"dayview"),
                                                            frame_->GetLocalDataView());
        // A null store is logged as 0xFFFF, which is no mode, so a callback without a store shows
        // up in changes_ instead of crashing the test.
        component_->SetModeChangeCallback([this](uint16_t* store) { changes_.push_back(store ? *store : 0xFFFF); });
    }
    void TearDown() override {
        // The component goes first, while its host window and the frame it refers to still exist.
        // The makers are cleared because they hold a pointer to this fixture.
        component_.reset();
        hosting_.Destroy();
        TwHookRegistry::Get().SetDayViewMaker(nullptr);
        TwHookRegistry::Get().SetMonthViewMaker(nullptr);
        ItemBrowserTest::TearDown();
    }
    // The component in mode with its view made over 10 March 2027.
    void Start(uint16_t mode) {
        // Set before Setup gets the address: the component takes its starting mode from store_ and
        // writes later switches back to it, so one variable serves the tests as input and result.
        store_ = mode;
        component_->Setup(UString(u"cal"), &store_);
        CDateList dates(0, 5);
        (void)dates.Insert(Date(20270310), 0);
        component_->BuildView(dates, true);
    }
    // The cast holds because the registered maker builds nothing but FakeView. The result is null
    // while another kind of view has replaced the day view.
    FakeView* Day() { return static_cast<FakeView*>(component_->GetDayView()); }
    FakeView* Month() { return static_cast<FakeView*>(component_->GetMonthView()); }
    TwCommandDispatcher* Dispatcher(const char16_t* url) {
        // Null when no dispatcher takes the address. Checked and Unchecked use the result without
        // testing it, so they need an address that is served.
        return frame_->GetSharedDispatchChain().QueryDispatch(TwDispatchRequest(UString(url)));
    }
    bool Checked(const char16_t* url) {
        TwCommandState state;
        state.URL = UString(url);
        Dispatcher(url)->GetState(state);
        // With false as the start, a state without a boolean value also gives false, so a false
        // result alone doesn't prove that the command said unchecked.
        bool checked = false;
        return ExtractBool(state.Value, checked) && checked;
    }
    // Said unchecked, which clears a check a menu shows.
    bool Unchecked(const char16_t* url) {
        TwCommandState state;
        state.URL = UString(url);
        Dispatcher(url)->GetState(state);
        // Here the extraction must succeed and give false; a state that carries no boolean fails,
        // which Checked can't tell apart.
        bool checked = true;
        return ExtractBool(state.Value, checked) && !checked;
    }

    ViewLog log_;
    gui::Window hosting_;
    std::unique_ptr<TwEventViewComponent> component_;
    uint16_t store_ = 0;
    std::vector<uint16_t> changes_;
};

TEST_F(EventViewComponentTest, DayToWeekKeepsTheViewWeekToMonthReplacesIt) {
    Start(0);
    FakeView* day = Day();
    ASSERT_NE(day, nullptr);
    // Modes 0 and 1 share the day view, so the switch to week changes the mode and the store but
    // keeps the object.
    component_->SetViewMode(1, true);
    EXPECT_EQ(Day(), day);
    EXPECT_EQ(component_->GetViewMode(), 1);
    EXPECT_EQ(store_, 1);

    component_->SetViewMode(2, true);
    EXPECT_EQ(component_->GetDayView(), nullptr);
    ASSERT_NE(Month(), nullptr);
    ASSERT_EQ(log_.made.size(), 2u);
    EXPECT_EQ(log_.made[1].kind, "month");
    EXPECT_EQ(log_.made[1].mode, 2);
    EXPECT_EQ(log_.made[1].dates, std::vector<uint32_t>{20270310});  // what the day view showed
    EXPECT_EQ(store_, 2);
    EXPECT_TRUE(Month()->GetWindow().IsVisible());
    EXPECT_EQ(Month()->GetWindow().GetSize().width, hosting_.GetSize().width);
    // The replaced day view is deleted with a delay, so its destructor is counted after the
    // pending work has run.
    Drain();
    EXPECT_EQ(log_.freed, 1);
}

TEST_F(EventViewComponentTest, ModeCommandsSwitchCheckAndStoreEveryChange) {
    Start(0);
    EXPECT_TRUE(Checked(u".rox:tw/day"));
    EXPECT_FALSE(Checked(u".rox:tw/week"));
    // The part from the question mark on doesn't count when the address is matched, so this still
    // reaches the week command.
    Dispatcher(u".rox:tw/week?x=1")->Execute(UString(u".rox:tw/week?x=1"));
    EXPECT_EQ(component_->GetViewMode(), 1);
    EXPECT_TRUE(Checked(u".rox:tw/week"));
    EXPECT_TRUE(Unchecked(u".rox:tw/day"));
    Dispatcher(u".rox:tw/multiweek")->Execute(UString(u".rox:tw/multiweek"));
    Dispatcher(u".rox:tw/multiday")->Execute(UString(u".rox:tw/multiday"));
    EXPECT_EQ(changes_, (std::vector<uint16_t>{1, 4, 3}));
    EXPECT_EQ(store_, 3);
    UString name;
    component_->GetViewModeName(name);
    EXPECT_EQ(name, UString(u"multiday"));
    // The name must match as a whole; beginning with "week" is not enough.
    EXPECT_EQ(Dispatcher(u".rox:tw/weekly"), nullptr);
}

TEST_F(EventViewComponentTest, GotoCommandsOnlyWithoutTheEventBrowser) {
    Start(0);
    for (const char16_t* url : {TwEventViewComponent::kGotoToday, TwEventViewComponent::kGotoDate})
        EXPECT_NE(Dispatcher(url), nullptr);
    // Mode 5 shows the event browser in place of a calendar view. The component then stops
    // answering the two goto commands, while kDeleteEvents stays available.
    component_->SetViewMode(5, true);
    ASSERT_NE(component_->GetEventBrowser(), nullptr);
    EXPECT_EQ(component_->GetEventBrowser()->GetOwner(), component_.get());
    for (const char16_t* url : {TwEventViewComponent::kGotoToday, TwEventViewComponent::kGotoDate})
        EXPECT_EQ(Dispatcher(url), nullptr);
    EXPECT_NE(Dispatcher(TwEventViewComponent::kDeleteEvents), nullptr);
}

TEST_F(EventViewComponentTest, DeleteCommandsStartTheirMacros) {
    std::vector<std::string> addresses;
    TwHookRegistry::Get().SetMacroRunner(
        [&](const UString& address, const UString&, int32_t, const std::vector<binding::NamedValue>&) {
            addresses.push_back(binding::Narrow(address));
        });
    Start(0);
    for (const char16_t* url : {TwEventViewComponent::kDeleteEvents, TwEventViewComponent::kDeleteTasks})
        Dispatcher(url)->Execute(UString(url));
    // The runner refers to the local addresses, so it has to be removed before the test function
    // ends.
    TwHookRegistry::Get().SetMacroRunner(nullptr);
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_NE(addresses[0], addresses[1]);
    EXPECT_NE(component_->GetDayView(), nullptr);
}

TEST_F(EventViewComponentTest, GotoDateDialogMovesTheView) {
    Start(2);
    // calls is the number of log entries expected: OK moves the view once, Cancel must not reach
    // it. 29 February is a valid date because 2028 is a leap year.
    const struct {
        std::vector<std::string> script;
        size_t calls;
    } cases[] = {
        {{"!GotoDate=20280229", "!Ok"}, 1},
        {{"!GotoDate=20280301", "!Cancel"}, 0},
    };
    for (const auto& c : cases) {
        log_.calls.clear();
        gui::test::ScriptDialog(c.script);
        Dispatcher(TwEventViewComponent::kGotoDate)->Execute(UString(TwEventViewComponent::kGotoDate));
        ASSERT_EQ(log_.calls.size(), c.calls) << c.script.front();
        if (c.calls > 0) {
            EXPECT_EQ(log_.calls[0], "month goto 20280229");
        }
    }
    // No answers are left over, so the cancelled case did open its dialog and didn't pass merely
    // because nothing happened.
    EXPECT_EQ(gui::test::GetUnusedScripts(), 0u);
    (void)gui::test::TakeDialogLog();
}

TEST_F(EventViewComponentTest, WheelStepsThroughTheModesWithoutWrap) {
    // A negative delta goes one mode up and a positive one goes one down. At the ends the mode
    // stays: 0 with delta 1 remains 0, and 5 with delta -1 remains 5.
    const struct {
        uint16_t from;
        int32_t delta;
        uint16_t flags;
        uint16_t to;
    } cases[] = {
        {0, -1, gui::kWheelGesture, 1}, {0, 1, gui::kWheelGesture, 0}, {2, -1, gui::kWheelGesture, 3},
        {2, 1, gui::kWheelGesture, 1},  {5, -1, gui::kWheelGesture, 5}, {5, 1, gui::kWheelGesture, 4},
        {2, -1, 0, 2},                   // without the gesture flag nothing
    };
    for (const auto& c : cases) {
        Start(c.from);
        gui::Event event;
        event.command.delta = c.delta;
        event.command.flags = c.flags;
        component_->StepViewMode(event);
        EXPECT_EQ(component_->GetViewMode(), c.to) << c.from << " " << c.delta;
        EXPECT_NE(component_->GetShownView(), nullptr);
    }
}

TEST_F(EventViewComponentTest, StoredModeAboveFiveOpensTheDayView) {
    Start(9);
    EXPECT_EQ(component_->GetViewMode(), 0);
    EXPECT_NE(component_->GetDayView(), nullptr);
}

TEST_F(EventViewComponentTest, ViewReplacedFromItsOwnHandlerIsFreedAfterIt) {
    Start(1);
    Day()->Wheel(-1);  // week to month from the day view's wheel handler
    ASSERT_NE(Month(), nullptr);
    // The replaced day view still exists here. Its handler went on after the switch, and deleting
    // the view at once would have left it reading kind_ and log_ from freed memory.
    EXPECT_EQ(log_.freed, 0);
    Month()->MenuCommand(u".rox:tw/day");  // back from the month view's menu
    ASSERT_NE(Day(), nullptr);
    EXPECT_EQ(log_.calls, (std::vector<std::string>{"day wheel done", "month menu done"}));
    EXPECT_FALSE(log_.made.empty());
    Drain();
    EXPECT_EQ(log_.freed, 2);
    // The views freed late left the shown view's search commands in place.
    const TwDispatchRequest search{UString(TwCalendarView::kSearchForward)};
    // Of the three views made, the first day view and the month view are gone. Their deletion must
    // not take out the registration of the day view now shown. The cast compares the dispatcher
    // part of that view, which can lie at another address than the view itself.
    EXPECT_EQ(component_->GetSharedDispatchChain().QueryDispatch(search), static_cast<TwCommandDispatcher*>(Day()));
}

TEST_F(EventViewComponentTest, ShowDateShowsOneDayInTheDayView) {
    Start(1);
    component_->ShowDate(Date(20270401));
    // In week mode the existing day view is reused, so the date reaches it through SetShownDates.
    EXPECT_EQ(log_.calls, (std::vector<std::string>{"day show 20270401"}));
    EXPECT_EQ(store_, 0);
    component_->SetViewMode(2, true);
    component_->ShowDate(Date(20270402));
    ASSERT_NE(Day(), nullptr);
    // From the month view there is no day view to reuse, so one is made, and the date arrives
    // through the maker instead of a show call.
    EXPECT_EQ(log_.made.back().dates, std::vector<uint32_t>{20270402});
    EXPECT_EQ(changes_.back(), 0);
}

// A small calendar showing March 2027, fewer than 42 days.
class CalendarFollowTest : public EventViewComponentTest {
protected:
    void SetUp() override {
        EventViewComponentTest::SetUp();
        // The calendar gets the address of small_, so the options are set first, and small_ is
        // declared before calendar_ to be destroyed after it.
        small_.ShowWeekNumbers = 0;
        small_.ShowEvents = 0;
        calendar_ = std::make_unique<TwCalendarControl>(*frame_, UString(u"BusyDays.Client.Rights.Events"), UString(),
                                                        &small_);
        const gui::Size block = calendar_->GetLayout().GetBlockSize();
        // Sized to one block, the calendar shows 1 March to 4 April, the 35 days the tests count
        // on.
        gui::Window(calendar_->GetWindow()).SetPosSize(0, 0, block.width, block.height);
        calendar_->SetCurrentDate(Date(20270301));
    }
    void TearDown() override {
        calendar_.reset();
        EventViewComponentTest::TearDown();
    }
    void Select(Date first, int32_t days) {
        calendar_->SelectNone();
        for (int32_t i = 0; i < days; ++i) calendar_->SelectDate(first + i);
    }
    // The month view over the calendar's shown days.
    void StartMonth() {
        store_ = 2;
        component_->Setup(UString(u"cal"), &store_);
        CDateList dates(0, 5);
        (void)dates.Insert(Date(20270301), 0);
        (void)dates.Insert(Date(20270404), 1);
        component_->BuildView(dates, true);
    }

    TwSmallCalendarOptions small_;
    std::unique_ptr<TwCalendarControl> calendar_;
};

TEST_F(CalendarFollowTest, FewDaysInTheMonthViewChooseTheDayView) {
    StartMonth();
    Select(Date(20270310), 3);
    component_->ShowCalendarSelection(true, *calendar_);
    ASSERT_NE(Day(), nullptr);
    EXPECT_EQ(log_.made.back().dates, (std::vector<uint32_t>{20270310, 20270311, 20270312}));
    EXPECT_EQ(store_, 0);
}

TEST_F(CalendarFollowTest, TooManyDatesInTheMonthViewPutItsDatesBack) {
    StartMonth();
    // 181 days from 1 January reach 30 June, too many for the month view. It keeps its range, and
    // the calendar's selection is set back to those 35 days.
    Select(Date(20270101), 181);
    component_->ShowCalendarSelection(true, *calendar_);
    EXPECT_NE(Month(), nullptr);
    CDateList selected(0, 5);
    calendar_->GetSelectedDates(selected);
    ASSERT_EQ(selected.Count(), 35);
    EXPECT_EQ(selected.At(0), Date(20270301));
    EXPECT_EQ(selected.At(34), Date(20270404));
}

TEST_F(CalendarFollowTest, ManyDatesInTheDayViewChooseTheMonthView) {
    Start(0);
    Select(Date(20270301), 32);
    component_->ShowCalendarSelection(true, *calendar_);
    ASSERT_NE(Month(), nullptr);
    EXPECT_EQ(log_.made.back().dates.size(), 32u);
    EXPECT_EQ(store_, 2);
}

TEST_F(CalendarFollowTest, ScrollForwardMovesTheSelectionAndTheView) {
    Start(0);
    // 5 February is the first Friday of its month. As February 2027 has 28 days, the first Friday
    // of March is the 5th too, so the selection moves to 5 to 7 March.
    Select(Date(20270205), 3);
    // The calendar showed February (from 1 February) and went on a month.
    component_->FollowCalendarScroll(*calendar_, Date(20270201));
    CDateList selected(0, 5);
    calendar_->GetSelectedDates(selected);
    ASSERT_EQ(selected.Count(), 3);
    EXPECT_EQ(selected.At(0), Date(20270305));
    EXPECT_EQ(log_.calls, std::vector<std::string>{"day show 20270305"});
}

// Back a month from April (shown from 29 March) to March: the selection
// keeps its weekday and week of the month where it fits whole among the
// shown days, and the view follows it; one that would not fit stays.
TEST_F(CalendarFollowTest, ScrollBackMovesTheSelectionWhereItFits) {
    // The moves here are 28 days back: 14 April to 17 March, 12 April to 15 March. The last case
    // would go from 28 April to 31 March and end on 6 April, past the last shown day, 4 April.
    const struct {
        const char* what;
        uint16_t mode;
        uint32_t first;
        int32_t days;
        uint32_t movedFirst;  // 0: the selection stays
        std::vector<std::string> calls;
    } cases[] = {
        {"three days of the third week", 0, 20270414, 3, 20270317, {"day show 20270317"}},
        {"the week of the third Sunday", 1, 20270412, 7, 20270315, {"day show 20270315"}},
        // The last Wednesday of March, 31 March, leaves the week short.
        {"a week from the last Wednesday", 0, 20270428, 7, 0, {}},
    };
    Start(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        component_->SetViewMode(c.mode, true);
        ASSERT_EQ(component_->GetViewMode(), c.mode);
        Select(Date(c.first), c.days);
        // Cleared after the mode switch, because FakeView::SetViewMode logs too.
        log_.calls.clear();
        // The calendar still shows March from SetUp. The date passed is the first day shown before
        // the scroll, and as 29 March lies after 1 March, the scroll counts as going back.
        component_->FollowCalendarScroll(*calendar_, Date(20270329));
        CDateList selected(0, 5);
        calendar_->GetSelectedDates(selected);
        ASSERT_EQ(selected.Count(), c.days);
        EXPECT_EQ(selected.At(0), Date(c.movedFirst != 0 ? c.movedFirst : c.first));
        EXPECT_EQ(selected.At(selected.Count() - 1), selected.At(0) + (c.days - 1));
        EXPECT_EQ(log_.calls, c.calls);
    }
}

TEST_F(CalendarFollowTest, SelectionLongerThanTheShownDaysStaysAfterAScroll) {
    StartMonth();
    // 42 days run from 29 March to 9 May, while the calendar shows 35 for March, so no move could
    // make them fit.
    Select(Date(20270329), 42);
    // The calendar showed April (from 29 March) and went back a month.
    component_->FollowCalendarScroll(*calendar_, Date(20270329));
    CDateList selected(0, 5);
    calendar_->GetSelectedDates(selected);
    ASSERT_EQ(selected.Count(), 42);
    EXPECT_EQ(selected.At(0), Date(20270329));
}

TEST_F(CalendarFollowTest, ACtrlClickTakesOutTheClickedDateOnly) {
    Start(0);
    CDateList dates(0, 5);
    for (uint32_t day : {20270301u, 20270302u, 20270303u}) (void)dates.Insert(Date(day), dates.Count());
    Day()->SetShownDates(dates);
    Select(Date(20270301), 3);
    log_.calls.clear();
    // The calendar's first month starts on the 1st, which stays selected.
    const gui::Rect cell = gui::GetMonthCalendarDateRect(calendar_->GetLayout(), Date(20270303));
    gui::test::SendMouse(calendar_->GetWindow(), gui::EventKind::kMouseButtonDown, {cell.left + 2, cell.top + 2},
                         gui::kMouseLeft | gui::kModControl);
    // Makes sure the click took out the intended date; otherwise the view would have nothing to
    // remove and the last check would mislead.
    ASSERT_FALSE(calendar_->IsDateSelected(Date(20270303)));
    component_->ShowCalendarSelection(false, *calendar_);
    // The difference reaches the view as one RemoveShownDate call, not as a new list through
    // SetShownDates.
    EXPECT_EQ(log_.calls, std::vector<std::string>{"day remove 20270303"});
}

}  // namespace

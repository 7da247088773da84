// The day view as the event-view component makes it over a local data view:
// set-up with and without option set, re-applied options, scrolling and the
// visible range, context menus by area, shown dates and view modes, and its
// destruction from its own menu.
#include "client/views/day/TwDayView.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/browsers/TwCalendarControl.h"
#include "client/frame/CDateList.h"
#include "client/frame/TwDispatchRequest.h"
#include "client/frame/TwItemController.h"
#include "client/options/TwEventStyleOptions.h"
#include "client/options/TwSmallCalendarOptions.h"
#include "client/views/common/TwEventViewComponent.h"
#include "client/options/TwFilterOptions.h"
#include "client/session/TwPropertyValueTexts.h"
#include "client/session/TwServerConnection.h"
#include "client/views/common/DrawingTools.h"
#include "client/views/day/RegisterDayView.h"
#include "client/views/day/TwDayPainter.h"
#include "client/forms/TwControlFactory.h"
#include "platform/gui/invalidation_log.h"
#include "client/views/day/TwVTimeZoneDlg.h"
#include "client/views/day/TwVTimeZoneDlgObject.h"
#include "core/remote/XScheduleDataView.h"
#include "core/values/TwTypeRegistry.h"
#include "platform/gui/application.h"
#include "platform/gui/feedback.h"
#include "platform/gui/invalidation_log.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/help_box.h"
#include "platform/gui/image.h"
#include "platform/gui/scroll_input.h"
#include "platform/gui/settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/text_engine.h"
#include "platform/gui/timer.h"
#include "tests/client/browsers/item_browser_support.h"
#include "tests/client/session/client_folder_support.h"
#include "tests/client/views/day/day_view_fixture.h"
#include "tests/platform/gui/offered_data.h"
#include "tests/platform/gui/shown_menu.h"

namespace {

using binding::UString;
using day_view_test::DateList;
using day_view_test::DayViewFixture;
using day_view_test::kThursday;
using item_browser_test::Record;
using item_browser_test::Records;
using tools::Date;
using tools::DateTime;
using tools::Time;

// Each number is read as yyyymmdd and kept in the order given, with no sorting and no check for
// duplicates, so an expected list has to be written in the order in which the grid reports its
// days. 20260507 is the Thursday that kThursday holds.
std::vector<Date> Dates(std::initializer_list<uint32_t> values) {
    std::vector<Date> dates;
    for (uint32_t v : values) dates.emplace_back(v);
    return dates;
}

// Counts calendar days from first, so a list runs over a month's end by itself: seven days from 27
// April 2026 end on 3 May. With a step of 2, three dates from a Monday are that Monday, Wednesday
// and Friday. A count of zero gives an empty list.
std::vector<Date> Days(Date first, int32_t count, int32_t step = 1) {
    std::vector<Date> dates;
    for (int32_t i = 0; i < count; ++i) dates.push_back(first + i * step);
    return dates;
}

// A month view that only shows it was made.
class FakeMonthView final : public TwCalendarView {
public:
    // The counter belongs to the test, not to the view, because the component owns the view and
    // may destroy it before the test looks. The window is created as a child of the host the
    // component passes in, so it lives inside the component's window tree like a real view's.
    FakeMonthView(TwFrame& frame, const gui::Window& host, const LocalDataViewRef& dataView, const UString& uid,
                  int& made)
        : TwCalendarView(frame, dataView, uid), window_(gui::Window::Create(gui::WindowKind::kChild, host, 0x40)) {
        ++made;
    }
    // The constructor created the window, so this object ends it. GetWindow gives the handle out
    // by value, and such a copy must not be used after the view has gone.
    ~FakeMonthView() override { window_.Destroy(); }
    // The answers from here on are the least a view can give: data counts as loaded, no event is
    // found, no date or piece is shown and the ordered list is emptied. The component can
    // therefore switch to this view without starting a query or touching an event.
    bool IsDataLoaded() override { return true; }
    void GetCursorDateTime(DateTime& out) override { out = DateTime(kThursday, Time(0)); }
    TwVEvent* FindEventByUid(const UString&) override { return nullptr; }
    void GetEventUid(UString& out, const TwEventPiece&) override { out = UString(); }
    void GetFirstShownDate(Date& out) override { out = kThursday; }
    void GetLastShownDate(Date& out) override { out = kThursday; }
    bool IsDateShown(Date) override { return false; }
    void SaveViewState() override {}
    gui::Window GetWindow() override { return window_; }
    void ClearSelection(bool) override {}
    bool IsPieceShown(const TwEventPiece&) override { return false; }
    void GetPiecesInOrder(std::vector<TwEventPiece*>& out) override { out.clear(); }
    void ShowSelection(bool, bool) override {}
    void GotoDate(Date) override {}

private:
    gui::Window window_;
};

// Adds to the fixture what many tests share: options the frame hands out, records sent and waited
// for, a taller window and a count of the month views made. Hooks registered through
// TwHookRegistry outlive a single test, so whatever a test sets there has to be taken back in
// TearDown.
class DayViewTest : public DayViewFixture {
protected:
    // The height is what the pixel numbers below rest on: of 400 rows the header takes 46 once the
    // band is fitted, which leaves 354 rows of grid. A test that needs more or less room calls
    // Resize.
    DayViewTest() : DayViewFixture(400) {}
    // The month maker is registered on top of the finished fixture, so that any test that switches
    // to the month gets the small fake. The lambda captures this for the counter, which is why
    // TearDown must clear it before the test object dies.
    void SetUp() override {
        DayViewFixture::SetUp();
        TwHookRegistry::Get().SetMonthViewMaker([this](TwFrame& parent, const gui::Window& host,
                                                       const LocalDataViewRef& view, const UString& uid,
                                                       const CDateList&, uint16_t, bool) {
            return std::unique_ptr<TwCalendarView>(new FakeMonthView(parent, host, view, uid, monthsMade_));
        });
    }
    // The component goes first, since its day view may still store an edited event and read the
    // options while it is destroyed. Only then is the option holder taken from the frame and are
    // the hooks cleared, and the base ends the session last.
    void TearDown() override {
        component_.reset();
        frame_->SetOptionHolder(nullptr);
        TwHookRegistry::Get().SetMonthViewMaker(nullptr);
        TwHookRegistry::Get().SetWorkWeekDialog(nullptr);
        TwHookRegistry::Get().SetCategoryColorsDialog(nullptr);
        DayViewFixture::TearDown();
        // After the session's end, which closes the local calendar on it.
        if (formatManagerMade_) DeleteFormatManager();
    }

    // The local calendar of the session in the test's folder, opened.
    std::shared_ptr<TwServerConnection> OpenLocalCalendar() {
        // The client folder has to be set before the options are asked for a calendar server. The
        // flag follows at once, ahead of the early return, so TearDown deletes the format manager
        // even when no local calendar is found and the caller gets null.
        test_support::UseClientFolder(folder_);
        formatManagerMade_ = true;
        TwCalendarServerPath* local = TwClientSession::Get().GetOptions().FindCalendarServer(UString());
        if (local == nullptr) return nullptr;
        local->Calendars.At(0)->ShowAlarms = 0;
        return TwClientSession::Get().GetDefaultServerConnection();
    }

    // Remembers that OpenLocalCalendar ran. TearDown deletes the format manager only then, because
    // tests that never open the calendar have none of their own to delete.
    bool formatManagerMade_ = false;

    // Options the frames hand the view from now on.
    TwEventViewOptions& UseOptions() {
        // The reference points into style_, which the frame now hands out, so a test changes an
        // option by writing through it and then calling ApplyViewOptions or OnOptionsChanged.
        // Calling this before Start lets set-up read the values; without it the view finds no
        // option set at all.
        frame_->SetOptionHolder(&style_);
        return style_.EventViewOptions;
    }
    // Hands the records to the events query and runs until view holds
    // count pieces in both lists (or a minute passed).
    void Send(TwDayView& view, std::initializer_list<Record> records, uint16_t count) {
        // The count is over both lists together, so an event cut at midnight counts twice and one
        // that moves from the grid to the band leaves the sum as it was. Such a change needs a
        // wait of its own. A timeout is not reported here; the caller's expectations on the pieces
        // show it.
        server_->Send(Records(records, false));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        RunUntil([&] {
            return view.Layout().dayEventPieces.Count() + view.Layout().timedEventPieces.Count() == count ||
                   std::chrono::steady_clock::now() > deadline;
        });
    }
    // Counts each query whose path contains "Events", whatever else it asks for. Tests compare the
    // number before and after a step, so queries made during set-up do not matter.
    int EventQueries() const {
        return static_cast<int>(std::count_if(server_->queries.begin(), server_->queries.end(), [](const auto& q) {
            return q.path.find("Events") != std::string::npos;
        }));
    }
    // Only the height varies; the width stays at 700 so that the column positions in the
    // expectations hold. Draining lets the view lay itself out for the new size before the caller
    // reads any geometry.
    void Resize(int32_t height) {
        hosting_.SetPosSize(0, 0, 700, height);
        Drain();
    }
    // A work-time entry of the view's on Thursdays from start to end; false
    // when it could not be added.
    static bool AddThursdayWorkTime(TwDayView& view, Time start, Time end) {
        // The entry goes straight into the view's list, without the server. The cells do not know
        // of it until the caller runs relayout, and a test that only reads the entries can leave
        // that out. Weekday 4 is Thursday, counted from Monday as 1.
        TwTimeModifier entry;
        entry.Type = 1;
        entry.WeekDay = 4;
        entry.StartTime = start;
        entry.EndTime = end;
        return view.WorkTime().timeModifiers.Append(entry) != nullptr;
    }
    // A timed event on Thursday from 9:00 to 10:00 in the category "Travel".
    static Record TravelEvent() {
        // The category is set as a value of the split-string type, because Categories is a list
        // property; a plain string value would be of another type than the one the view reads its
        // categories from.
        Record event = Event(u"e", At(kThursday, 9), At(kThursday, 10), false);
        TwValueHolder value;
        const UString categories(u"Travel");
        value.SetValue(&categories, GetSplitUStringType());
        event.Add(u"Categories", value);
        return event;
    }
    // The week of Thursday grown to 600 pixels and scrolled to 9:00, with
    // records loaded.
    TwDayView& StartTall(std::initializer_list<Record> records) {
        // At 600 rows with 9:00 on top, the grid shows from 9:00 to after 23:00, so an event from
        // 10:00 to 11:00 is whole and can be clicked. Resizing comes before scrolling because
        // growing the window can move the top again.
        TwDayView& view = Start(1, {kThursday});
        Resize(600);
        view.ScrollToTime(Time(9, 0));
        Receive(view, records);
        return view;
    }
    // StartTall with one event on Thursday from 10 to 11 that the viewer
    // may change; its piece, laid out, or null (reported) when none is.
    TwEventPiece* StartWithAChangeableEvent() {
        // The right is written into the piece itself after loading: 0xFFFF sets each access bit,
        // so moving and resizing are allowed. PreparePaint has to run first, since callers take
        // mouse positions from the piece's rectangle. Null must be checked by the caller, as
        // EXPECT_EQ does not end the test.
        TwDayView& view = StartTall({Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
        EXPECT_EQ(view.Layout().timedEventPieces.Count(), 1);
        if (view.Layout().timedEventPieces.Count() != 1) return nullptr;
        view.PreparePaint();
        TwEventPiece* piece = view.Layout().timedEventPieces.At(0);
        piece->AccessMode = 0xFFFF;
        return piece;
    }

    // Owned by the test and lent to the frame by UseOptions; TearDown withdraws it from the frame.
    // It stays unused, and the frame without a holder, in tests that never call UseOptions.
    TwEventStyleOptions style_;
    // Raised by each FakeMonthView the component makes, and so tells that a switch to the month
    // took place exactly once.
    int monthsMade_ = 0;
};

// ---- set-up and lifecycle ----

TEST_F(DayViewTest, WithoutOptionSetTheDefaultsHold) {
    // UseOptions is not called, so the frame has nothing to hand over and the view must fall back
    // to its own values: 8:00 on top, half-hour rows and a band that sizes itself.
    TwDayView& view = Start(0, {kThursday});
    EXPECT_EQ(view.GetViewOptions(), nullptr);
    EXPECT_EQ(view.GetTopTime(), Time(8, 0));
    EXPECT_EQ(view.Grid().rasterStep, Time(0, 30));
    // 20, fitted to the first bar lane by the first paint.
    EXPECT_EQ(view.Grid().dayRegionHeight, 21);
    EXPECT_TRUE(view.IsAutoSizeDayRegion());
    // Loading ends with the cache's loaded notice.
    EXPECT_FALSE(view.IsDataLoaded());
    // An empty answer is still a complete one. The view must report loaded data after it although
    // no piece was made, or an empty day would seem to load forever.
    server_->Send(Records({}));
    RunUntil([&] { return view.IsDataLoaded(); });
    EXPECT_TRUE(view.IsDataLoaded());
    // With no option set there is nothing to compare, so applying reports no visible change and
    // leaves the shown dates alone.
    EXPECT_FALSE(view.ApplyViewOptions());
    EXPECT_EQ(view.Grid().GetShownDates(), Dates({20260507}));
    EXPECT_FALSE(view.GetRecurrenceImage().IsEmpty());
    EXPECT_FALSE(view.GetReminderImage().IsEmpty());
}

TEST_F(DayViewTest, AStoredRasterOfNothingOpensWithOneHour) {
    // Zero minutes cannot divide a day into rows. Set-up must replace it with one hour before the
    // grid computes its row count, which gives 24 hour rows plus row 0 for the heading, 25 in all.
    UseOptions().DeltaTime = 0;
    // The room is a matter of numbers: 24 rows of 19 pixels put 8:00 at 152, but a window of 400
    // rows could scroll such a grid only to about 104. With 300 rows the limit is about 204, so
    // 8:00 fits at the top.
    Resize(300);  // room to put 8:00 at the top of 24 hour rows
    TwDayView& view = Start(0, {kThursday});
    EXPECT_EQ(view.Grid().rasterStep, Time(1, 0));
    EXPECT_EQ(view.Grid().rowCount, 25);
    EXPECT_EQ(view.GetTopTime(), Time(8, 0));
}

TEST_F(DayViewTest, ReplacedFromItsOwnMenuItPopsWhatItPushedAndGoes) {
    // The root's window reaches the component's mode commands, as a frame
    // set's window chain does.
    frame_->GetChain().Push(&frame_->GetSharedDispatchChain());
    // Both chain lengths are read before the view exists. The view adds one dispatcher to each,
    // and the comparison at the end shows whether it took them off again.
    const size_t chain = component_->GetChain().GetCount();
    const size_t shared = component_->GetSharedDispatchChain().GetCount();
    TwDayView& view = Start(1, {kThursday});
    EXPECT_EQ(component_->GetChain().GetCount(), chain + 1);
    EXPECT_EQ(component_->GetSharedDispatchChain().GetCount(), shared + 1);
    (void)gui::test::TakePopupLog();
    // The answer is queued before the menu opens, because ShowContextMenu runs the menu and
    // returns only after a choice. The number is the item's id in that menu, so it has to be kept
    // in step with the menu's layout.
    gui::test::AnswerPopup(8);  // Show > Month in the time cells' menu
    EXPECT_TRUE(view.ShowContextMenu({100, 100}, false));
    // From here on the reference view must not be used: the command replaced the view while its
    // own menu call was still on the stack. The rest of the test asks the component, which already
    // reports no day view.
    EXPECT_EQ(monthsMade_, 1);
    EXPECT_EQ(component_->GetDayView(), nullptr);
    // What was put off while the menu was running is finished by this drain; the chain is compared
    // only after it, when the day view's entry must be gone.
    Drain();
    EXPECT_EQ(component_->GetChain().GetCount(), chain);
    // The month view's search commands took the day view's place.
    EXPECT_EQ(component_->GetSharedDispatchChain().GetCount(), shared + 1);
    EXPECT_EQ(component_->GetViewMode(), TwEventViewComponent::kMonth);
    // The test pushed this link itself, so it removes it itself, before the fixture takes the
    // frame and the component apart.
    frame_->GetChain().Remove(&frame_->GetSharedDispatchChain());
}

// ---- options ----

TEST_F(DayViewTest, RasterStepsFromTheOptions) {
    TwEventViewOptions& options = UseOptions();
    Resize(300);  // room to put 8:00 at the top of 24 hour rows
    TwDayView& view = Start(1, {kThursday});
    struct Case {
        uint16_t deltaTime;
        Time step;
    };
    // Outside 5..60 minutes means one hour; 100 is how an hour is stored.
    for (const Case& c : {Case{2, Time(1, 0)}, Case{15, Time(0, 15)}, Case{90, Time(1, 0)}, Case{15, Time(0, 15)},
                          Case{100, Time(1, 0)}}) {
        SCOPED_TRACE(c.deltaTime);
        options.DeltaTime = c.deltaTime;
        view.OnOptionsChanged();
        EXPECT_EQ(view.Grid().rasterStep, c.step);
        EXPECT_EQ(view.GetTopTime(), Time(8, 0));
    }
}

TEST_F(DayViewTest, FirstVisibleTimeScrollsOnlyWhenItChanged) {
    TwEventViewOptions& options = UseOptions();
    // Equal band heights leave the first visible time as the sole difference between options and
    // view. Otherwise ApplyViewOptions could return true for the band, and the expectation would
    // say nothing about scrolling.
    TwDayView& view = Start(1, {kThursday});
    // The band as fitted, which the commit before each change writes back.
    options.DayRegionHeight = static_cast<uint16_t>(view.Grid().dayRegionHeight);
    // Stored times are hours times 100 plus minutes, so 900 is 9:00. Its row is the nineteenth,
    // below eighteen rows of 19 pixels, which gives the 342 expected for the view and for the
    // thumb.
    options.FirstVisibleTime = 900;
    EXPECT_TRUE(view.ApplyViewOptions());
    EXPECT_EQ(view.GetTopTime(), Time(9, 0));
    EXPECT_EQ(view.GetVisibleTop(), 342);
    EXPECT_EQ(view.ScrollBar().GetThumbPos(), 342);
    // The top time reads the top edge of the first visible row.
    EXPECT_FALSE(view.ApplyViewOptions());
    EXPECT_EQ(view.GetVisibleTop(), 342);
    EXPECT_EQ(view.GetTopTime(), Time(9, 0));
}

TEST_F(DayViewTest, DayRegionHeightEndsAutosizingAndKeepsTheTopTime) {
    TwEventViewOptions& options = UseOptions();
    // The time is set before Start, so this also checks that set-up itself scrolls to the stored
    // time rather than to the default of 8:00.
    options.FirstVisibleTime = 900;
    TwDayView& view = Start(1, {kThursday});
    ASSERT_EQ(view.GetTopTime(), Time(9, 0));
    // A height that differs from the fitted one counts as the user's choice and ends autosizing.
    // The header becomes 19 for the headings, 30 for the band and 6 for the splitter, 55 in all,
    // and the grid is scrolled so that 9:00 stays on top in spite of the taller header.
    options.DayRegionHeight = 30;
    EXPECT_TRUE(view.ApplyViewOptions());
    EXPECT_FALSE(view.IsAutoSizeDayRegion());
    EXPECT_EQ(view.Grid().headerHeight, 55);
    EXPECT_EQ(view.GetTopTime(), Time(9, 0));
    // Autosizing again on.
    options.AutoSizeDayRegion = 0;
    EXPECT_FALSE(view.ApplyViewOptions());
    options.AutoSizeDayRegion = 1;
    EXPECT_TRUE(view.ApplyViewOptions());
    EXPECT_TRUE(view.IsAutoSizeDayRegion());
}

TEST_F(DayViewTest, TimeZonesOfTheRuler) {
    TwEventViewOptions& options = UseOptions();
    TwDayView& view = Start(1, {kThursday});
    // The band as fitted, which the commit before each change writes back.
    options.DayRegionHeight = static_cast<uint16_t>(view.Grid().dayRegionHeight);
    // With one zone the ruler is 40 pixels wide, so the first day column starts at 40. A second
    // zone needs another 39 and moves the columns to 79; going back to one zone must give those
    // pixels back to the days.
    EXPECT_EQ(view.Grid().columnX[1], 40);
    options.NumberOfTimeZones = 2;
    EXPECT_TRUE(view.ApplyViewOptions());
    EXPECT_EQ(view.Grid().columnX[1], 79);
    options.NumberOfTimeZones = 1;
    EXPECT_TRUE(view.ApplyViewOptions());
    EXPECT_EQ(view.Grid().columnX[1], 40);
    // A second zone not shown changes nothing visible; it is kept.
    options.TimeZone2 = u"Europe/Lisbon";
    EXPECT_FALSE(view.ApplyViewOptions());
    EXPECT_EQ(view.Grid().timeZones.secondZoneUid, UString(u"Europe/Lisbon"));
    // Shown together with another zone: the ruler takes that zone, and the
    // view state keeps it.
    options.NumberOfTimeZones = 2;
    options.TimeZone2 = u"Asia/Dhaka";
    EXPECT_TRUE(view.ApplyViewOptions());
    EXPECT_EQ(view.Grid().secondZoneShown, 1);
    EXPECT_EQ(view.Grid().timeZones.secondZoneUid, UString(u"Asia/Dhaka"));
    // SaveViewState writes from the grid to the options, the opposite way. If the grid had kept
    // the earlier zone, this call would overwrite the user's choice with it.
    view.SaveViewState();
    EXPECT_EQ(options.TimeZone2, UString(u"Asia/Dhaka"));
}

TEST_F(DayViewTest, CategoryColoursAreCopied) {
    TwEventViewOptions& options = UseOptions();
    // The list entry is filled after Append, since Append creates and owns it. It has to be in the
    // options before Start, because the test is about what set-up does with a category the
    // calendar does not know.
    TwViewCategoryColorObject* entry = options.CategoryColorList.Append();
    entry->Category = u"Travel";
    entry->Color = 0x336699;
    TwDayView& view = Start(0, {kThursday});
    // The band as fitted, which the commit before each change writes back.
    options.DayRegionHeight = static_cast<uint16_t>(view.Grid().dayRegionHeight);
    // The calendar has no such category: set-up leaves its colour out.
    EXPECT_EQ(view.CategoryColors().Count(), 0);
    // Set-up and a later applying differ on purpose in these expectations: the first filters by
    // the calendar's categories, the second copies the options' list as it is. A further applying
    // finds equal lists and returns false.
    EXPECT_TRUE(view.ApplyViewOptions());
    ASSERT_EQ(view.CategoryColors().Count(), 1);
    EXPECT_EQ(view.CategoryColors().At(0)->Color, 0x336699u);
    EXPECT_FALSE(view.ApplyViewOptions());
}

// ---- scrolling and the visible range ----

TEST_F(DayViewTest, ScrollingStopsAtBothEnds) {
    TwDayView& view = Start(1, {kThursday});
    // The scroll calls tell by their result whether the grid moved: true for a line down from the
    // top, false for a line up at 0. Callers such as auto-scrolling can stop on false.
    view.ScrollToTime(Time(0));
    EXPECT_EQ(view.GetVisibleTop(), 0);
    EXPECT_FALSE(view.ScrollLine(true));
    EXPECT_EQ(view.GetVisibleTop(), 0);
    EXPECT_TRUE(view.ScrollLine(false));
    EXPECT_EQ(view.GetVisibleTop(), view.Grid().rowHeight);
    // The user's steps on the bar scroll as far as the thumb went.
    ASSERT_TRUE(view.ScrollBar().Step(gui::ScrollStep::kLineDown));
    EXPECT_EQ(view.GetVisibleTop(), 2 * view.Grid().rowHeight);

    // Past the end: the scroll bar's range stops it with the last row at
    // the window's bottom.
    const int32_t height = view.GetWindow().GetOutputSize().height;
    // 5000 lies far past the day's end. The grid is 48 rows of 19 plus one line, 913 pixels, so
    // with a header of 46 and a window of 400 the last top is 46 + 913 - 400 + 1 = 560. View and
    // thumb must both stop there, or the next drag of the thumb would jump.
    view.ScrollTopTo(5000);
    const int32_t last = view.Grid().headerHeight + view.Grid().gridSize.height - height + 1;
    EXPECT_EQ(view.GetVisibleTop(), last);
    EXPECT_EQ(view.ScrollBar().GetThumbPos(), last);
    EXPECT_FALSE(view.ScrollLine(false));
}

TEST_F(DayViewTest, ALineScrollRepaintsOnlyTheNewRowsAndTheBoxesCutByTheEdges) {
    TwDayView& view = Start(1, {kThursday});
    // With 9:00 on top the event from 8:00 to 10:00 is cut by the header's edge, while the one
    // from 12:00 to 13:00 lies wholly inside. One row of scrolling either way does not change
    // that.
    view.ScrollToTime(Time(9, 0));
    Load(view, {Event(u"cut", At(kThursday, 8), At(kThursday, 10), false),
                Event(u"inside", At(kThursday, 12), At(kThursday, 13), false)});
    ASSERT_EQ(view.Layout().timedEventPieces.Count(), 2);
    Drain();
    const TwEventPiece* cut = nullptr;
    const TwEventPiece* inside = nullptr;
    // The pieces are told apart by their start, not by their index, so the test does not depend on
    // the order in which the layout keeps them.
    for (uint16_t i = 0; i < 2; ++i) {
        const TwEventPiece* p = view.Layout().timedEventPieces.At(i);
        (p->StartTime == Time(8, 0) ? cut : inside) = p;
    }
    ASSERT_NE(cut, nullptr);
    ASSERT_NE(inside, nullptr);
    const gui::Size out = view.GetWindow().GetOutputSize();
    // The scroll bar's width is taken off because its own repaint is not part of the grid; the
    // remaining bound is the last grid pixel beside it.
    const int32_t right = out.width - view.ScrollBar().GetSize().width - 1;
    const int32_t header = view.Grid().headerHeight;
    const int32_t row = view.Grid().rowHeight;
    // Intersect is called on a copy, as the rectangle is passed by value. Changing the recorded
    // one would spoil the area and coverage checks that follow.
    const auto meets = [](gui::Rect a, const gui::Rect& b) { return !a.Intersect(b).IsEmpty(); };
    const auto covers = [](const gui::Rect& a, const gui::Rect& b) {
        return a.left <= b.left && a.top <= b.top && a.right >= b.right && a.bottom >= b.bottom;
    };
    // Down comes first and up second, so the second pass undoes the first and both start from a
    // full picture. The drain at the loop's end paints what the first pass marked before the log
    // starts again.
    for (const bool up : {false, true}) {
        SCOPED_TRACE(up ? "up" : "down");
        gui::test::StartInvalidationLog();
        ASSERT_TRUE(view.ScrollLine(up));
        const std::vector<gui::Rect> marked = gui::test::TakeInvalidations(view.GetWindow());
        gui::test::StopInvalidationLog();
        // The origin is read after the scroll, as the pieces' rectangles are in grid coordinates
        // and have to be compared where they now stand in the window.
        const int32_t oy = view.GetOriginY();
        // The rows that came in (and a cut row's lines), below or above.
        const gui::Rect strip = up ? gui::Rect{0, header, right, header + row + 2}
                                   : gui::Rect{0, out.height - 1 - row, right, out.height - 1};
        // The box cut by the top edge, as far as it shows.
        const gui::Rect cutBox{cut->Rect.left, header, cut->Rect.right, cut->Rect.bottom + oy};
        const gui::Rect insideBox{inside->Rect.left, inside->Rect.top + oy, inside->Rect.right,
                                  inside->Rect.bottom + oy};
        int64_t area = 0;
        for (const gui::Rect& r : marked) {
            area += int64_t{r.GetWidth()} * r.GetHeight();
            EXPECT_FALSE(meets(r, insideBox)) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
        }
        // One marked rectangle has to cover the strip alone. Several that cover it together would
        // fail here, which is stricter than the painting itself needs.
        EXPECT_TRUE(std::any_of(marked.begin(), marked.end(), [&](const gui::Rect& r) { return covers(r, strip); }));
        EXPECT_TRUE(std::any_of(marked.begin(), marked.end(), [&](const gui::Rect& r) { return covers(r, cutBox); }));
        // Far less than the grid below the header.
        EXPECT_LT(area, int64_t{right + 1} * (out.height - header) / 4);
        Drain();
    }
}

TEST_F(DayViewTest, GrowingTheWindowAtTheEndMovesTheGridDown) {
    TwDayView& view = Start(1, {kThursday});
    // Scrolling to the very end first matters, because only there does a taller window leave room
    // below the last row. Anywhere else growing would just show more rows and keep the top.
    view.ScrollTopTo(5000);
    const int32_t atEnd = view.GetVisibleTop();
    Resize(600);
    // The window gained 200 rows, and the top goes back by as many, from 560 to 360. The bottom of
    // the grid so stays at the bottom of the window.
    EXPECT_EQ(view.GetVisibleTop(), atEnd - 200);
    // No empty room below the last row.
    EXPECT_EQ(view.GetWindow().GetOutputSize().height - view.GetOriginY(), view.Grid().gridSize.height + 1);
    // 2000 rows hold the header and the whole day at once. The top can go back no further than 0,
    // where the origin equals the header's height and empty room below is unavoidable.
    Resize(2000);
    EXPECT_EQ(view.GetVisibleTop(), 0);
    EXPECT_EQ(view.GetOriginY(), view.Grid().headerHeight);
}

TEST_F(DayViewTest, RowsComeIntoViewFromAboveAndBelow) {
    TwDayView& view = Start(1, {kThursday});
    view.ScrollToTime(Time(8, 0));
    const int32_t top = view.GetVisibleTop();
    view.Grid().timeSelectionActive = 1;
    struct Case {
        int32_t row;
        int32_t where;
    };
    // With 8:00 on top the pixels 304 to 657 show. Row 10 starts at 171, above them, and gives -1;
    // row 17 starts at 304 and row 30 at 551, both visible and 0; row 40 starts at 741, below, and
    // gives 1.
    for (const Case& c : {Case{10, -1}, Case{17, 0}, Case{30, 0}, Case{40, 1}}) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(view.IsCellRowVisible({1, c.row}), c.where);
    }
    view.Grid().cursorCell = {1, 40};
    // Scrolling down to a cell moves no further than needed, so row 40 ends up as the lowest row,
    // with the visible bottom at its end. For row 10, above the window, the same rule puts the row
    // at the top.
    view.MakeCursorVisible();
    EXPECT_EQ(view.IsCellRowVisible(view.Grid().cursorCell), 0);
    EXPECT_EQ(view.GetVisibleBottom(), view.Grid().rowY[40] + view.Grid().rowHeight);
    view.Grid().selectionStart = {1, 10};
    view.MakeSelectionStartVisible();
    EXPECT_EQ(view.GetVisibleTop(), view.Grid().rowY[10]);
    EXPECT_LT(view.GetVisibleTop(), top);
}

TEST_F(DayViewTest, PiecesComeIntoView) {
    TwDayView& view = Start(1, {kThursday});
    struct Case {
        const char* name;
        int32_t top, bottom;
        bool scrolled;
        // The four cases follow one rule: no scroll when the piece is inside, the smallest scroll
        // when it fits, its top on top when it does not. 700 needs the bottom at 701, and 701 -
        // 353 = 348. The tall piece asks for 600 but the range ends at 560.
        int32_t visibleTop;  // after, with 8:00 (304) at the top before
    };
    // 354 rows of the grid show below the 46-row header (its band fitted to
    // one bar lane) of the 400-row window.
    const Case cases[] = {
        {"inside", 400, 500, false, 304},
        {"below, fits", 600, 700, true, 348},
        {"below, taller than the window", 600, 1000, true, 560},  // the end of the range
        {"above", 100, 200, true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same top, since the amount of scrolling depends on where the
        // view stood before.
        view.ScrollToTime(Time(8, 0));
        TwEventPiece piece;
        piece.Rect = {50, c.top, 100, c.bottom};
        EXPECT_EQ(view.MakePieceVisible(piece), c.scrolled);
        EXPECT_EQ(view.GetVisibleTop(), c.visibleTop);
    }
    // A piece that the layout has not placed has no rectangle yet. It must be refused and not
    // scroll the view to coordinates that mean nothing.
    TwEventPiece unplaced;
    EXPECT_FALSE(view.MakePieceVisible(unplaced));
}

TEST_F(DayViewTest, RectanglesOfTheVisibleGridAndHeader) {
    TwDayView& view = Start(1, {kThursday});
    view.ScrollToTime(Time(9, 0));
    const int32_t top = view.GetVisibleTop();
    const int32_t bottom = view.GetVisibleBottom();
    ASSERT_EQ(top, 342);
    // The origin is what turns grid into window coordinates. Here it is 46 - 342 = -296, so the
    // last window row, 399, is grid row 695.
    EXPECT_EQ(bottom, view.GetWindow().GetOutputSize().height - 1 - view.GetOriginY());
    EXPECT_EQ(view.GetVisibleGridRect(), (gui::Rect{40, top, view.Grid().columnX[8], bottom}));
    // The band fitted to one bar lane: 21 rows.
    EXPECT_EQ(view.GetDayRegionRect(), (gui::Rect{40, top - 27, view.Grid().columnX[8], top - 5}));
    // The splitter's rectangle is in window coordinates, unlike the three around it: row 41, just
    // under the band, to 46, the header's height. Adding the origin to it would put the drag area
    // in the wrong place.
    EXPECT_EQ(view.GetSplitterRect(), (gui::Rect{39, 41, view.Grid().columnX[8] + 1, 46}));
    EXPECT_EQ(view.GetRulerRect(false), (gui::Rect{0, top, 39, bottom}));
    EXPECT_EQ(view.GetRulerRect(true).top, 20 - view.GetOriginY());

    // Clipping changes the rectangle passed in and returns whether anything of it is left. Rows 0
    // to 10 lie above the visible grid, and the one that starts at 300 is cut to begin at 342.
    gui::Rect above{50, 0, 60, 10};
    EXPECT_FALSE(view.ClipToVisibleGrid(above));
    gui::Rect across{50, 300, 60, 400};
    EXPECT_TRUE(view.ClipToVisibleGrid(across));
    EXPECT_EQ(across, (gui::Rect{50, top, 60, 400}));
    // Clipping to the band works in window coordinates and keeps a pixel off its edges: rows 20 to
    // 40, inside the 19 to 41 that the region covers, and from column 40, where the ruler ends.
    gui::Rect band{0, 0, 100, 100};
    EXPECT_TRUE(view.ClipToDayRegion(band));
    EXPECT_EQ(band, (gui::Rect{40, 20, 100, 40}));
}

// ---- context menus ----

TEST_F(DayViewTest, ContextMenusByArea) {
    TwDayView& view = Start(1, {kThursday});
    struct Case {
        const char* area;
        gui::Point at;
        bool onItem;
        // A command found in one of the menus only proves which menu opened. Null stands for the
        // areas without a menu, where both the result and the popup log must show that nothing was
        // opened.
        const char* command;  // one only that menu has; null: no menu
    };
    const Case cases[] = {
        {"all-day band", {100, 25}, false, ".rox:tw/TwV_AutoSize"},
        {"time cell", {100, 100}, false, ".rox:tw/TwV_mark_as_worktime"},
        {"ruler below the header", {10, 100}, false, ".rox:tw/TwV_timeraster/30"},
        {"day heading", {100, 5}, false, ".rox:tw/TwV_D_hide_day"},
        {"splitter band", {100, 42}, false, nullptr},
        {"ruler beside the heading", {10, 5}, false, nullptr},
        {"scroll bar", {699, 100}, false, nullptr},
        {"on the selected item", {100, 100}, true, nullptr},
    };
    for (const Case& c : cases) {
        // The log is emptied before each case, so a popup left over from an earlier case cannot be
        // taken for this one's.
        SCOPED_TRACE(c.area);
        (void)gui::test::TakePopupLog();
        // The flag for a click on an item overrides the area: the same point at (100, 100) opens
        // the time cells' menu without it and nothing with it.
        EXPECT_EQ(view.ShowContextMenu(c.at, c.onItem), c.command != nullptr);
        const std::vector<gui::test::PopupRecord> log = gui::test::TakePopupLog();
        if (c.command == nullptr) {
            EXPECT_TRUE(log.empty());
            continue;
        }
        ASSERT_EQ(log.size(), 1u);
        // Besides its own command each menu has to offer the filters and the views. The commands
        // are collected into a list first, since their positions differ from menu to menu.
        std::vector<std::string> commands;
        for (const gui::test::MenuItemRecord& item : log[0].items) commands.push_back(item.command);
        for (const char* command : {c.command, ".rox:tw/editfilters", ".rox:tw/editviews"})
            EXPECT_NE(std::find(commands.begin(), commands.end(), command), commands.end()) << command;
    }
}

TEST_F(DayViewTest, EachContextMenuShowsALabelOnEveryRow) {
    TwDayView& view = Start(1, {kThursday});
    // The window is shown because the menu is drawn and grabbed here, not only logged as in the
    // test before.
    view.GetWindow().Show();
    test_support::TempFolder pictures("day-menus");
    ASSERT_TRUE(pictures.IsValid());
    const struct {
        const char* area;
        gui::Point at;
    } cases[] = {
        {"all-day band", {100, 25}},
        {"time cell", {100, 100}},
        {"ruler below the header", {10, 100}},
        {"day heading", {100, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.area);
        const std::string png = pictures.In(std::string(c.area) + ".png");
        // Escape is queued together with the picture's path: the popup is grabbed while open and
        // then closed by the key, which lets ShowContextMenu return. Without the key the call
        // would wait for a choice.
        gui::test::TypeInPopup({gui::kKeyEscape}, png);
        EXPECT_TRUE(view.ShowContextMenu(c.at, false));
        const std::vector<std::string> blank = test_support::BlankMenuRows(png);
        // Streaming blank.front() is sound although the list is normally empty, because the macro
        // evaluates the streamed text only when the expectation fails, and then there is at least
        // one entry.
        EXPECT_TRUE(blank.empty()) << blank.front();
        EXPECT_EQ(gui::test::TakePopupLog().size(), 1u);
    }
}

TEST_F(DayViewTest, AContextCommandInTheTitleEditorReachesTheView) {
    TwDayView& view = Start(1, {kThursday});
    // The editor's place is what makes the expected point: its position (50, 60) plus the
    // command's (50, 40) is (100, 100) in the view. If the view took the editor's coordinates for
    // its own, it would open the menu for (50, 40) instead.
    view.TitleEditor().GetWindow().SetPosSize(50, 60, 80, 20);
    (void)gui::test::TakePopupLog();
    gui::CommandEvent command;
    command.code = gui::kCommandContextMenu;
    command.x = 50;
    command.byMouse = true;
    command.y = 40;  // at (100, 100) in the view: a time cell
    // The command goes in at the editor, so the view gets it by the path a real right click in the
    // title takes. True means it was consumed and does not travel further.
    EXPECT_TRUE(view.TitleEditor().Command(command));
    const std::vector<gui::test::PopupRecord> log = gui::test::TakePopupLog();
    ASSERT_EQ(log.size(), 1u);
    const auto& items = log[0].items;
    EXPECT_NE(std::find_if(items.begin(), items.end(),
                           [](const gui::test::MenuItemRecord& item) {
                               return item.command == ".rox:tw/TwV_mark_as_worktime";
                           }),
              items.end());
}

TEST_F(DayViewTest, DefaultCategoryOfTheEventFilter) {
    TwDayView& view = Start(0, {kThursday});
    EXPECT_EQ(view.GetDefaultCategory(), UString());
    // The category is read from the frame's running options at each call, not kept from the view's
    // set-up, so a filter changed while the view is open counts for the next new event.
    frame_->GetRunningOptionsState()->GetRunningOptions().EventFilterOptions.DefaultCategory = u"Travel";
    EXPECT_EQ(view.GetDefaultCategory(), UString(u"Travel"));
}

// ---- shown dates and view modes ----

TEST_F(DayViewTest, WeekFromTheConfiguredFirstWeekday) {
    TwDayView& view = Start(1, {kThursday});
    // Monday 4 May starts the week because the configured first weekday is still 1. With 7 the
    // week of the shown dates starts on Sunday, 3 May, and the view moves back by one day instead
    // of jumping to another week.
    EXPECT_EQ(view.Grid().GetShownDates(), Days(Date(20260504), 7));
    EXPECT_TRUE(view.IsFullWeek());
    TwClientSession::Get().GetOptions().FirstWeekDay = 7;
    view.OnOptionsChanged();
    EXPECT_EQ(view.Grid().GetShownDates(), Days(Date(20260503), 7));
    // Seven days plus column 0, the ruler, give eight columns. Day columns are therefore counted
    // from 1 throughout these tests.
    EXPECT_EQ(view.Grid().columnCount, 8);
}

TEST_F(DayViewTest, WorkWeekFromWeekDays) {
    TwEventViewOptions& options = UseOptions();
    TwDayView& view = Start(3, {kThursday});
    EXPECT_EQ(view.Grid().GetShownDates(), Days(Date(20260504), 5));
    // One bit per weekday, Monday being bit 0: 31 is bits 0 to 4, Monday to Friday. It is also the
    // default when the options have named no other days.
    EXPECT_EQ(view.GetWorkWeekDays(), 31);
    // No weekday in the mask (bit 7 is none) leaves the dates.
    for (uint16_t weekDays : {0, 0x80}) {
        SCOPED_TRACE(weekDays);
        options.WeekDays = weekDays;
        view.OnOptionsChanged();
        EXPECT_EQ(view.Grid().GetShownDates(), Days(Date(20260504), 5));
    }
}

// A window whose frame holds no view options: View > Several Days shows
// the default work week, not the one day shown before.
TEST_F(DayViewTest, SeveralDaysWithoutViewOptionsShowTheWorkWeek) {
    // The returned reference is dropped on purpose. The command may replace the view, so the test
    // asks View() for the current one afterwards.
    Start(0, {kThursday});
    // The dispatcher is looked up in the frame's chain instead of being called directly, which
    // also checks that the mode command is reachable from the window's menu. A null pointer ends
    // the test before it is used.
    TwCommandDispatcher* command =
        frame_->GetSharedDispatchChain().QueryDispatch(TwDispatchRequest(UString(u".rox:tw/multiday")));
    ASSERT_NE(command, nullptr);
    command->Execute(UString(u".rox:tw/multiday"));
    Drain();
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(View()->Grid().GetShownDates(), Days(Date(20260504), 5));
}

TEST_F(DayViewTest, ChangedWeekDaysShowTodaysWeek) {
    TwEventViewOptions& options = UseOptions();
    // Seventy days ahead is ten whole weeks, so the week shown at first shares no day with the
    // current one. The dates afterwards can then only come from the jump to today.
    TwDayView& view = Start(3, {Date::Today() + 70});
    options.WeekDays = 0x15;  // Monday, Wednesday, Friday
    view.OnOptionsChanged();
    // The expected dates are Monday, Wednesday and Friday: three dates, two days apart, from the
    // start of today's week. They are computed from today's date, because the view does the same
    // and a fixed date would soon be wrong.
    EXPECT_EQ(view.Grid().GetShownDates(), Days(TwDayGrid::WeekStart(Date::Today(), 0), 3, 2));
    EXPECT_EQ(view.GetWorkWeekDays(), 0x15);
}

TEST_F(DayViewTest, SetViewModeRecomputesOnlyWhenAskedTo) {
    TwDayView& view = Start(1, {kThursday});
    // Three dates with gaps are no week, so it is plain whether the mode recomputed them. Without
    // the request the gaps stay; with it the week of the first date, Monday 1 June, takes their
    // place.
    view.SetShownDates(DateList(Dates({20260601, 20260603, 20260605})));
    view.SetViewMode(1, false);
    EXPECT_EQ(view.Grid().GetShownDates(), Dates({20260601, 20260603, 20260605}));
    view.SetViewMode(1, true);
    EXPECT_EQ(view.Grid().GetShownDates(), Days(Date(20260601), 7));
    // Another mode is the component's to know.
    view.SetViewMode(0, false);
    EXPECT_EQ(view.Grid().GetShownDates(), Dates({20260601}));
    EXPECT_EQ(component_->GetViewMode(), 0);
    EXPECT_EQ(store_, 0);
}

TEST_F(DayViewTest, BringingADateIntoViewMovesTheWholeList) {
    TwDayView& view = Start(3, {kThursday});
    struct Case {
        uint32_t date;
        bool forward;
        std::vector<Date> shown;
    };
    // In each case the list moves as a whole and keeps its gaps of two and four days. 7 May going
    // forward shifts by two, so the 5th becomes the 7th; backward the 9th does. 20 May lies past
    // the list and becomes its first date. A date already shown, 5 May, moves nothing.
    const Case cases[] = {
        {20260507, true, Dates({20260505, 20260507, 20260511})},
        {20260507, false, Dates({20260501, 20260503, 20260507})},
        {20260520, true, Dates({20260520, 20260522, 20260526})},
        {20260505, true, Dates({20260503, 20260505, 20260509})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date << (c.forward ? " forward" : " backward"));
        // The list is set again for each case, as the move before changed it.
        view.SetShownDates(DateList(Dates({20260503, 20260505, 20260509})));
        view.BringDateIntoView(DateTime(Date(c.date), Time(0)), c.forward);
        EXPECT_EQ(view.Grid().GetShownDates(), c.shown);
        // Moving dates must not change how many there are: three days and the ruler.
        EXPECT_EQ(view.Grid().columnCount, 4);
    }
}

TEST_F(DayViewTest, AddingAndRemovingSingleDates) {
    TwDayView& view = Start(0, {kThursday});
    // The last day cannot be removed, since a view without days would have no columns to lay out.
    // The request is ignored, not answered with an error.
    view.AddOrRemoveShownDate(kThursday, false);  // the only one
    EXPECT_EQ(view.Grid().GetShownDates(), Dates({20260507}));
    view.AddOrRemoveShownDate(kThursday, true);  // shown already
    EXPECT_EQ(view.Grid().columnCount, 2);
    view.AddOrRemoveShownDate(Date(20260508), true);
    EXPECT_EQ(view.Grid().GetShownDates(), Dates({20260507, 20260508}));
    // columnX has one entry more than there are columns, so with two days entry 3 is the right
    // edge of the last. It has to reach the scroll bar after each change, which shows that the
    // widths were shared out anew.
    EXPECT_EQ(view.Grid().columnX[3], view.GetWindow().GetOutputSize().width - view.ScrollBar().GetSize().width - 2);
    view.AddOrRemoveShownDate(kThursday, false);
    EXPECT_EQ(view.Grid().GetShownDates(), Dates({20260508}));
}

TEST_F(DayViewTest, ShowDateKeepsTheModeAndSelectsTheDay) {
    TwDayView& view = Start(1, {kThursday});
    // The week mode turns the date into its week, 18 to 24 May, and the cursor remembers which day
    // was asked for. Without the cursor the view would forget the 20th as soon as the week was
    // shown.
    view.ShowDate(Date(20260520));
    EXPECT_EQ(view.Grid().GetShownDates(), Days(Date(20260518), 7));
    DateTime cursor;
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20260520));
    view.ShowDate(Date());  // invalid: ignored
    EXPECT_EQ(view.Grid().GetShownDates().front(), Date(20260518));
    // A full week shows the week of a date brought into view.
    view.BringDateIntoView(DateTime(Date(20260601), Time(0)), true);
    EXPECT_EQ(view.Grid().GetShownDates(), Days(Date(20260601), 7));
}

// ---- painting ----

// Paints the view a few times over: a pass that scrolls the selection into
// view or fits the all-day band paints nothing and asks for another.
void PaintPasses(TwDayView& view) {
    // Three rounds cover a pass that scrolls, one that fits the band and one that paints. Each
    // posts an event and runs until it arrives, so the paint asked for before it has its turn. A
    // post that returns 0 was refused; waiting for it would never end, so the loop stops.
    for (int pass = 0; pass < 3; ++pass) {
        view.GetWindow().Invalidate();
        bool drained = false;
        if (gui::Application::PostUserEvent([&](uint32_t) { drained = true; }) == 0) break;
        gui::Application::RunUntil([&] { return drained; });
    }
}

// The view's window as drawn offscreen, after the passes that paint nothing.
gui::Image GrabView(TwDayView& view) {
    PaintPasses(view);
    // The process id in the name keeps test processes that run side by side from overwriting each
    // other's picture. The file is read back and removed at once, so one name serves each grab in
    // a process.
    const std::string path = ::testing::TempDir() + "day_view_paint-" + std::to_string(::getpid()) + ".png";
    std::vector<uint8_t> bytes;
    if (gui::test::Grab(view.GetWindow(), path)) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f != nullptr) {
            uint8_t buffer[4096];
            // The file is read in pieces until fread returns 0, and each piece is appended with
            // the count actually read, as the last one is mostly shorter than the buffer.
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                bytes.insert(bytes.end(), buffer, buffer + n);
            std::fclose(f);
        }
    }
    std::remove(path.c_str());
    // A grab that failed gives an empty image and no error, so callers check that the width is
    // above 0 before they read pixels.
    return bytes.empty() ? gui::Image() : gui::Image::FromPng(bytes);
}

TEST_F(DayViewTest, PaintedWindowShowsHeaderGridStripsAndRuler) {
    TwDayView& view = Start(1, {kThursday});
    view.ScrollToTime(Time(9, 0));
    // The piece is put straight into the layout, without an event behind it. It starts and ends
    // away from the row lines, so a strip drawn by its times can be told from one rounded to whole
    // rows.
    auto piece = std::make_unique<TwEventPiece>();
    piece->StartDate = piece->EndDate = kThursday;
    piece->StartTime = Time(9, 10);
    piece->EndTime = Time(9, 40);
    piece->BusyType = 4;
    view.Layout().timedEventPieces.Append(std::move(piece));
    // The direct append told the view nothing, so the window is marked by hand to have the piece
    // laid out and painted.
    view.GetWindow().Invalidate();
    Drain();
    const gui::Image image = GrabView(view);
    ASSERT_GT(image.GetSize().width, 0);
    const gui::StyleSettings style = gui::Settings::GetStyle();
    const TwDayGrid& grid = view.Grid();
    // Read after GrabView, because its passes may scroll or resize the band; an origin taken
    // before could be out of date.
    const int32_t oy = view.GetOriginY();
    const int32_t thursday = grid.ColumnLeft(kThursday);
    struct Expect {
        const char* what;
        gui::Point at;
        gui::Color color;
    };
    // The points avoid each other's lines. 9:20 lies inside the piece's 9:10 to 9:40, 10:10 lies
    // below it and between two row lines, and the row line itself is read 30 pixels into Monday's
    // neighbour, clear of the strip at the column's left.
    const Expect cases[] = {
        {"all-day region's top", {grid.columnX[1], grid.headerRowHeight}, style.dark},
        {"busy strip at 9:20", {thursday + 2, grid.TimeToY(Time(9, 20)) + oy}, 0xFF0000},
        {"free strip at 10:00", {thursday + 2, grid.TimeToY(Time(10, 10)) + oy}, style.light},
        {"row line", {grid.columnX[2] + 30, grid.TimeToY(Time(10, 0)) + oy}, style.shadow},
        {"day edge", {grid.columnX[2], grid.TimeToY(Time(10, 10)) + oy}, style.dark},
    };
    for (const Expect& c : cases) EXPECT_EQ(image.GetPixel(c.at), c.color) << c.what;
}

TEST_F(DayViewTest, ZoneTitlesInTheCornerOnlyWithTheSecondZone) {
    TwDayView& view = Start(1, {kThursday});
    // Dark pixels of text in the corner's two halves, above the mark's row
    // band or beside it.
    const auto darkIn = [](const gui::Image& image, int32_t x0, int32_t x1, int32_t y1) {
        int count = 0;
        for (int32_t y = 0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                if ((image.GetPixel({x, y}) & 0xFF) < 0x60) ++count;
        return count;
    };
    // Three pixels above the header's bottom edge, which keeps the dark separating lines out of
    // the count; they would look like text.
    const int32_t bottom = view.Grid().headerHeight - 3;
    view.GetWindow().Invalidate();
    Drain();
    // The empty corner is checked first. Zero dark pixels with one zone is what makes any dark
    // pixel in the second picture a title.
    const gui::Image one = GrabView(view);
    ASSERT_GT(one.GetSize().width, 0);
    EXPECT_EQ(darkIn(one, 1, 14, bottom), 0);
    EXPECT_EQ(darkIn(one, 23, 38, bottom), 0);
    // The grid is changed directly, without the options, so the window has to be invalidated by
    // hand. Both zones need a uid, because each half of the corner prints the name of its own.
    view.Grid().secondZoneShown = 1;
    TwClientSession::Get().GetOptions().TimeZoneUid = u"CET(Europe/Berlin)";
    view.Grid().timeZones.SetSecondZone(u"+06(Asia/Dhaka)");
    view.GetWindow().Invalidate();
    Drain();
    const gui::Image two = GrabView(view);
    EXPECT_GT(darkIn(two, 1, 14, bottom), 0);
    EXPECT_GT(darkIn(two, 23, 38, bottom), 0);
}

}  // namespace

// ---- events as pieces ----

TEST_F(DayViewTest, StoredEventsArePaintedAsBoxesAndBars) {
    TwDayView& view = Start(1, {kThursday});
    const Date tuesday = kThursday - 2;
    // All-day events end at the midnight after their last day, so the trip from Tuesday 0:00 to
    // Thursday 0:00 covers Tuesday and Wednesday and no part of Thursday.
    Receive(view, {Event(u"meeting", At(kThursday, 9), At(kThursday, 10), false),
                   Event(u"trip", At(tuesday, 0), At(tuesday + 2, 0), true)});
    ASSERT_EQ(view.Layout().timedEventPieces.Count(), 1);
    ASSERT_EQ(view.Layout().dayEventPieces.Count(), 1);
    // Work time around the box, so its face stands out.
    ASSERT_TRUE(AddThursdayWorkTime(view, Time(8, 0), Time(17, 0)));
    // Work time added straight to the list reaches the cells only through this call. It gives them
    // the light colour that the row "below the box" expects.
    view.WorkTime().relayout();
    view.ScrollToTime(Time(8, 0));
    view.GetWindow().Invalidate();
    Drain();
    const gui::Image image = GrabView(view);
    ASSERT_GT(image.GetSize().width, 0);

    const TwDayGrid& grid = view.Grid();
    const gui::Rect box = view.Layout().timedEventPieces.At(0)->Rect;
    const gui::Rect bar = view.Layout().dayEventPieces.At(0)->Rect;
    // The box lies in Thursday's column over 9:00 to 10:00; the bar over
    // Tuesday and Wednesday in the all-day region.
    EXPECT_GT(box.left, grid.ColumnLeft(kThursday));
    EXPECT_EQ(box.top, grid.TimeToY(Time(9, 0)));
    // A bar that starts left of Wednesday's column and ends right of its left edge must run over
    // both days.
    EXPECT_LT(bar.left, grid.ColumnLeft(tuesday + 1));
    EXPECT_GT(bar.right, grid.ColumnLeft(tuesday + 1));
    const gui::StyleSettings style = gui::Settings::GetStyle();
    const int32_t oy = view.GetOriginY();
    // The box is in grid coordinates, so the origin is added here; the bar belongs to the header,
    // which does not scroll, and its rectangle is used as it is.
    const int32_t middle = (box.top + box.bottom) / 2 + oy;
    struct Expect {
        const char* what;
        gui::Point at;
        gui::Color color;
    };
    const Expect cases[] = {
        {"box's left frame", {box.left, middle}, style.dark},
        {"box's right frame", {box.right, middle}, style.dark},
        {"box's top frame", {box.right - 3, box.top + oy}, style.dark},
        {"box's body", {box.right - 6, middle}, style.face},
        {"below the box", {box.right - 6, box.bottom + oy + 3}, style.light},
        {"bar's top frame", {(bar.left + bar.right) / 2, bar.top}, style.dark},
        {"bar's bottom frame", {(bar.left + bar.right) / 2, bar.bottom}, style.dark},
        {"bar's body", {(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2}, style.face},
    };
    for (const Expect& c : cases) EXPECT_EQ(image.GetPixel(c.at), c.color) << c.what;
}

TEST_F(DayViewTest, BoxesAndBarsShowTheirTitles) {
    TwDayView& view = Start(1, {kThursday});
    const Date tuesday = kThursday - 2;
    // Two hours make the box four rows high. The title fills only the top of it, so the lower part
    // can be checked to be free of text.
    Receive(view, {Event(u"meeting", At(kThursday, 9), At(kThursday, 11), false),
                   Event(u"trip", At(tuesday, 0), At(tuesday + 2, 0), true)});
    ASSERT_EQ(view.Layout().timedEventPieces.Count(), 1);
    ASSERT_EQ(view.Layout().dayEventPieces.Count(), 1);
    view.ScrollToTime(Time(8, 0));
    view.GetWindow().Invalidate();
    Drain();
    const gui::Image image = GrabView(view);
    ASSERT_GT(image.GetSize().width, 0);
    // Dark text pixels inside a text rectangle (window coordinates); dark in
    // every channel, so also where text is smoothed in colour.
    const auto ink = [&image](const gui::Rect& r) {
        // Both bounds are inclusive. The three channels are tested one by one because smoothing
        // can leave a pixel dark in one colour and bright in another, and such a pixel is no sign
        // of a letter.
        int count = 0;
        for (int32_t y = r.top; y <= r.bottom; ++y) {
            for (int32_t x = r.left; x <= r.right; ++x) {
                const gui::Color c = image.GetPixel({x, y});
                if (((c >> 16) & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && (c & 0xFF) < 0x80) ++count;
            }
        }
        return count;
    };
    const TwDayGrid& grid = view.Grid();
    const int32_t oy = view.GetOriginY();
    const gui::Rect box = view.Layout().timedEventPieces.At(0)->Rect;
    const gui::Rect bar = view.Layout().dayEventPieces.At(0)->Rect;
    const int32_t m = grid.textMargin;
    // The text starts right of the handle bar, so its width is skipped along with two pixels. More
    // than ten dark pixels are asked for, enough to exclude a stray one; the exact number depends
    // on the font.
    EXPECT_GT(ink({box.left + grid.handleSize + 2, box.top + oy + m, box.right - m, box.top + oy + 18}), 10);
    EXPECT_EQ(ink({box.left + grid.handleSize + 2, box.top + oy + 24, box.right - m, box.bottom + oy - m}), 0);
    EXPECT_GT(ink({bar.left + grid.handleSize + 2, bar.top + m, bar.right - m, bar.bottom - m}), 10);
}

TEST_F(DayViewTest, PiecesTakeTheirCategorysColour) {
    TwEventViewOptions& options = UseOptions();
    TwViewCategoryColorObject* entry = options.CategoryColorList.Append();
    entry->Category = u"Travel";
    entry->Color = 0x336699;
    TwDayView& view = Start(1, {kThursday});
    Receive(view, {TravelEvent()});
    ASSERT_EQ(view.Layout().timedEventPieces.Count(), 1);
    // Set-up left the colour out: the calendar has no such category.
    EXPECT_EQ(view.Layout().timedEventPieces.At(0)->Color, gui::Settings::GetStyle().shadow);
    EXPECT_TRUE(view.ApplyViewOptions());
    // The piece already laid out takes the new colour without being loaded again, so applying
    // options has to go through the existing pieces too.
    EXPECT_EQ(view.Layout().timedEventPieces.At(0)->Color, 0x336699u);
}

TEST_F(DayViewTest, ItemNoticesKeepThePiecesInStep) {
    TwDayView& view = Start(1, {kThursday});
    Receive(view, {Event(u"e", At(kThursday, 9), At(kThursday, 10), false)});
    // The record is the cache's and stays the same object over updates, so its pointer can be kept
    // until the removal. The piece pointer is kept to prove that updates reuse the piece.
    TwVEvent* record = view.FindEventByUid(UString(u"e"));
    ASSERT_NE(record, nullptr);
    TwEventPiece* piece = record->FirstPiece;
    ASSERT_NE(piece, nullptr);
    UString uid;
    view.GetEventUid(uid, *piece);
    EXPECT_EQ(uid, UString(u"e"));
    EXPECT_TRUE(view.IsPieceShown(*piece));
    std::vector<TwEventPiece*> inOrder;
    // A single visible piece gives a list of exactly itself. The order for more pieces is what the
    // Tab key follows further down.
    view.GetPiecesInOrder(inOrder);
    EXPECT_EQ(inOrder, std::vector<TwEventPiece*>{piece});

    // Moved over midnight: the same piece, cut into two days.
    Send(view, {Event(u"e", At(kThursday, 22), At(kThursday + 1, 2), false, TwClientDataView::kUpdate)}, 2);
    EXPECT_EQ(record->FirstPiece, piece);
    ASSERT_NE(piece->Next, nullptr);
    EXPECT_EQ(piece->Next->StartDate, kThursday + 1);
    // Made all-day: one piece in the other list.
    Send(view, {Event(u"e", At(kThursday, 0), At(kThursday, 0), true, TwClientDataView::kUpdate)}, 1);
    EXPECT_EQ(view.Layout().timedEventPieces.Count(), 0);
    ASSERT_EQ(view.Layout().dayEventPieces.Count(), 1);
    EXPECT_EQ(record->FirstPiece, view.Layout().dayEventPieces.At(0));
    // Removed: nothing left; a paint after it touches no freed piece.
    Send(view, {Event(u"e", At(kThursday, 0), At(kThursday, 0), true, TwClientDataView::kRemove)}, 0);
    EXPECT_EQ(view.Layout().dayEventPieces.Count(), 0);
    view.GetWindow().Invalidate();
    Drain();
}

TEST_F(DayViewTest, ShownDatesLoadAgainOnlyWhenTheCacheLacksThem) {
    const Date monday = kThursday - 3;
    // Monday, Wednesday and Friday with gaps between them are wanted as given, and the assertion
    // after it makes sure that set-up did not turn them into something else.
    TwDayView& view = Start(0, {monday, monday + 2, monday + 4}, false);
    ASSERT_EQ(view.Grid().GetShownDates().size(), 3u);
    // Counted after Start, so the first load is part of the base and later differences show only
    // the loads a step caused.
    const int queries = EventQueries();
    // All-day Tuesday and Wednesday (it ends at Thursday's midnight): the
    // hidden Tuesday is a piece of its own.
    Receive(view, {Event(u"long", At(monday + 1, 0), At(monday + 3, 0), true)});
    EXPECT_EQ(view.Layout().dayEventPieces.Count(), 2);

    // Tuesday lies between the loaded Monday and Friday, so its events are already in the cache.
    // No query goes out, and the data still counts as loaded.
    view.AddOrRemoveShownDate(monday + 1, true);
    EXPECT_EQ(EventQueries(), queries);
    EXPECT_TRUE(view.IsDataLoaded());
    // Cut again at once: one bar over both days.
    ASSERT_EQ(view.Layout().dayEventPieces.Count(), 1);
    EXPECT_EQ(view.Layout().dayEventPieces.At(0)->StartDate, monday + 1);
    EXPECT_EQ(view.Layout().dayEventPieces.At(0)->EndDate, monday + 2);

    // The next Monday lies outside the loaded span. Exactly one query goes out, and the view
    // reports unloaded data until it is answered.
    view.AddOrRemoveShownDate(monday + 7, true);
    EXPECT_EQ(EventQueries(), queries + 1);
    EXPECT_FALSE(view.IsDataLoaded());

    // Other dates: loaded anew, the old pieces gone.
    view.ShowDate(monday + 21);
    // One more query than before, although the earlier one was still open. The pieces of the old
    // dates are dropped at once and not when the answer comes.
    EXPECT_EQ(EventQueries(), queries + 2);
    EXPECT_EQ(view.Layout().timedEventPieces.Count(), 0);
}

TEST_F(DayViewTest, WorkTimeOfTheCalendarsUserStaysOverDateChanges) {
    TwDayView& view = Start(1, {kThursday});
    // The view asks for the resources by itself during Start. The two names show that it loads
    // only what it needs for work time.
    const auto resources = std::find_if(server_->queries.begin(), server_->queries.end(),
                                        [](const auto& q) { return q.path == "Rights.Resources"; });
    ASSERT_NE(resources, server_->queries.end());
    EXPECT_EQ(resources->names, (std::vector<std::string>{"Uid", "TimeModifiers"}));
    EXPECT_EQ(view.WorkTime().userUid, UString(u"cal"));

    ASSERT_TRUE(AddThursdayWorkTime(view, Time(8, 0), Time(17, 0)));
    view.WorkTime().relayout();
    // The state is read through a date and time, so the same question can be asked before and
    // after the columns have moved.
    const auto state = [&view](Date date, Time time) {
        return view.Grid().GetCellState(view.Grid().CellOfDateTime(DateTime(date, time), true));
    };
    // Three probes: inside the hours, after them on the same day, and at the same hour a day
    // earlier. The last shows that the entry counts by weekday and not for the whole grid.
    EXPECT_EQ(state(kThursday, Time(9, 0)), TwDayGrid::kWorkTime);
    EXPECT_EQ(state(kThursday, Time(18, 0)), TwDayGrid::kFreeTime);
    EXPECT_EQ(state(kThursday - 1, Time(9, 0)), TwDayGrid::kFreeTime);
    // Every reset of the cells takes the work time again.
    view.ShowDate(kThursday + 7);
    EXPECT_EQ(state(kThursday + 7, Time(9, 0)), TwDayGrid::kWorkTime);
    // Hiding the Wednesday moves Thursday one column to the left. If the work time were kept by
    // column, the hours would now colour the wrong day.
    view.AddOrRemoveShownDate(kThursday + 6, false);
    EXPECT_EQ(state(kThursday + 7, Time(9, 0)), TwDayGrid::kWorkTime);
}

// ---- the paint pass, the band's border, the outline, the zones ----

namespace {

// Told apart by the filter's type, since a locate query can have the same path as the query that
// loads the events.
int LocateQueries(const item_browser_test::FakeServer& server) {
    return static_cast<int>(std::count_if(server.queries.begin(), server.queries.end(), [](const auto& q) {
        return q.filter.Type == TwCalendarView::kLocateForward;
    }));
}

// Time-zone descriptions as the default server gives them: all of them, or
// the one of a uid or description; counts the asks and fails on demand.
template <class I>
class ZoneServerOf : public remote_test::NullDataViewOf<I> {
public:
    // The count rises before the failure is thrown, so a failed ask is counted too. A filter with
    // no condition returns each zone; with one it compares the description when that property is
    // named and the uid otherwise. Several conditions or another path leave the answer empty.
    void query(TwPropertySetUpdateList& out, const UString& path, const UString&, const TwPropertySetQuery& filter,
               const TwPropertyNameList&) override {
        ++asks;
        if (fail) throw binding::RbUserException(UString(u"zones are away"));
        if (path != UString(u"Rights.TimeZones") || filter.Query.Count() > 1) return;
        UString key;
        const bool byDescription =
            filter.Query.Count() == 1 && filter.Query.At(0)->PropertyName == UString(u"Description");
        // Done only with exactly one condition, because At(0) would have nothing to read in an
        // empty filter. key then stays empty and is not compared.
        if (filter.Query.Count() == 1) ExtractUString(filter.Query.At(0)->Value, key);
        for (const auto& [uid, description] : zones) {
            if (filter.Query.Count() == 1 && (byDescription ? description : uid) != key) continue;
            // Each record carries the uid and the description alone, the two parts the zone texts
            // are made from.
            TwPropertySetUpdate* record = out.Append();
            record->Uid = uid;
            TwValueHolder value;
            InsertUString(value, description);
            AppendPropertyValue(record->Values, UString(u"Description"), value);
        }
    }
    // Public and in list order, so a test fills it directly. The order matters for a query without
    // a condition, which gives the zones as they stand here.
    std::vector<std::pair<UString, UString>> zones;
    int asks = 0;
    bool fail = false;
};
using ZoneServer = ZoneServerOf<XRemoteScheduleDataView>;

// The same zones as the view of a window's own server.
class ZoneScheduleView final : public ZoneServerOf<XScheduleDataView> {
public:
    // The interface asks for these three as well. Nothing here keeps a reference or another view,
    // so they do nothing, and false tells the caller that no other view is attached.
    void setReference(const binding::Reference<binding::XInterface>&) override {}
    void clearReference() override {}
    bool hasOtherView() override { return false; }
};

// Installed as the source of time zones while it lives.
class ZoneSource final : public TwDefaultDataViewSource {
public:
    // The source is registered through a static setter, so one at a time can be in force. The
    // destructor sets it to null and not back to an earlier one, so two of these must not overlap.
    explicit ZoneSource(binding::Reference<XRemoteScheduleDataView> zones) : view(std::move(zones)) {
        TwPropertyValueTexts::SetDefaultDataViewSource(this);
    }
    ~ZoneSource() override { TwPropertyValueTexts::SetDefaultDataViewSource(nullptr); }
    binding::Reference<XRemoteScheduleDataView> GetDefaultDataView() override { return view; }
    binding::Reference<XRemoteScheduleDataView> view;
};

}  // namespace

TEST_F(DayViewTest, ALocatePendingWhileLoadingPaintsAndRunsOneLocateQuery) {
    TwDayView& view = Start(1, {kThursday});
    ASSERT_FALSE(view.IsDataLoaded());
    // The position of the events query is looked up now, while it is the last with that path. The
    // locate query that follows may match as well, and a plain Send would then answer the wrong
    // one.
    size_t eventsQuery = server_->queries.size();
    for (size_t i = 0; i < server_->queries.size(); ++i)
        if (server_->queries[i].path.find("Events") != std::string::npos) eventsQuery = i;
    ASSERT_LT(eventsQuery, server_->queries.size());
    // The search options come from the frame as a base pointer; the cast fails with null if the
    // slot holds something else, and the assertion then stops the test before it is used.
    auto* search = dynamic_cast<TwFilterOptions*>(
        frame_->FindOptions(UString(TwCalendarView::kSearchOptionsName), TwFrame::OptionSlot::kHolder));
    ASSERT_NE(search, nullptr);
    // Without an active search with a title, the forward command has nothing to look for and no
    // locate would run.
    search->SearchOn = 1;
    search->Title = UString(u"x");
    view.Execute(UString(TwCalendarView::kSearchForward));
    ASSERT_TRUE(view.IsLocateRunning());
    // A hit on a shown date while the events still load: it waits.
    server_->Send(Records({Record(u"hit", u"x", 3).Start(At(kThursday, 9))}));
    RunUntil([&] { return !view.IsLocateRunning(); });
    ASSERT_TRUE(view.IsApplyPending());
    // Asks for the locate to be taken up again at the next paint. The passes below prove that a
    // paint during loading neither loses this wish nor starts a query for it.
    view.SetLocateOnPaint();

    for (int pass = 0; pass < 3; ++pass) {
        view.GetWindow().Invalidate();
        Drain();
    }
    {
        // A paint now asks for no other.
        struct Log {
            Log() { gui::test::StartInvalidationLog(); }
            ~Log() { gui::test::StopInvalidationLog(); }
        } log;
        // Update paints at once. If that paint invalidated the window again, painting would go on
        // without end for as long as the events load, so the log has to stay empty.
        view.GetWindow().Update();
        Drain();
        EXPECT_TRUE(gui::test::TakeInvalidations(view.GetWindow()).empty());
    }
    const gui::Image image = GrabView(view);
    ASSERT_GT(image.GetSize().width, 0);
    // One pixel of the band's top line is enough to show that the view was really painted and not
    // left blank while it waits.
    EXPECT_EQ(image.GetPixel({view.Grid().columnX[1], view.Grid().headerRowHeight}), gui::Settings::GetStyle().dark);
    EXPECT_TRUE(view.IsLocateOnPaint());
    EXPECT_EQ(LocateQueries(*server_), 1);

    // Loaded without the hit: one query looks further, and the paints while
    // it runs start no other.
    server_->SendTo(eventsQuery, Records({Event(u"other", At(kThursday, 11), At(kThursday, 12), false)}));
    RunUntil([&] { return view.IsDataLoaded(); });
    ASSERT_TRUE(view.IsDataLoaded());
    EXPECT_TRUE(view.IsLocateOnPaint());
    for (int pass = 0; pass < 3; ++pass) {
        view.GetWindow().Invalidate();
        Drain();
    }
    EXPECT_TRUE(view.IsLocateRunning());
    // Two in all: the one from the command and the one after loading. Three paints in between
    // would have made it five if each had started its own.
    EXPECT_EQ(LocateQueries(*server_), 2);
    EXPECT_EQ(GrabView(view).GetPixel({view.Grid().columnX[1], view.Grid().headerRowHeight}),
              gui::Settings::GetStyle().dark);
}

TEST_F(DayViewTest, TheBandFitsItsBarsAndItsBorderMovesWithinLimits) {
    TwDayView& view = Start(1, {kThursday});
    TwDayGrid& grid = view.Grid();
    // The pixel numbers below are sums of this row height, so the test stops here if the font gave
    // another.
    ASSERT_EQ(grid.rowHeight, 19);
    ASSERT_TRUE(view.IsAutoSizeDayRegion());
    const int32_t visibleTop = view.GetVisibleTop();
    // No bars: the band ends with the first bar lane, at y 40.
    view.GetWindow().Invalidate();
    Drain();
    // The heading's 19 rows and the band's 21 end at 40, and the splitter's 6 make the header 46.
    // The scroll bar starts one row further down, at 47.
    EXPECT_EQ(view.GetNeededDayRegionBottom(), 40);
    EXPECT_EQ(grid.dayRegionHeight, 21);
    EXPECT_EQ(grid.headerHeight, 46);
    EXPECT_EQ(view.GetVisibleTop(), visibleTop);
    EXPECT_EQ(view.ScrollBar().GetPos().y, 47);

    // Two bars over each other: the second lane's bottom + 2.
    Receive(view, {Event(u"a", At(kThursday - 1, 0), At(kThursday + 1, 0), true),
                   Event(u"b", At(kThursday, 0), At(kThursday + 1, 0), true)});
    // The first paint after loading shows the selection and paints again.
    PaintPasses(view);
    // The first event covers Wednesday and Thursday, the second Thursday, so they meet and take
    // two lanes. The second lane lies 23 pixels below the first, from 40 to 63.
    EXPECT_EQ(view.GetNeededDayRegionBottom(), 63);
    EXPECT_EQ(grid.headerHeight, 63 + grid.splitterHeight);
    // The passes have already fitted the band. False means a further fit finds nothing to change,
    // which is what ends the repainting.
    EXPECT_FALSE(view.FitDayRegion());

    struct Case {
        int32_t delta;
        // MoveDayRegionBorder takes the wanted distance by reference and writes back how far the
        // border really went, so a drag can keep its start point in step. From 44, +5 gives 49;
        // +100 stops at 82 and reports 33; -500 stops at 14 and reports -68.
        int32_t moved;
        int32_t height;
    };
    // Kept between the line height (14) and the needed bottom plus a row.
    const int32_t start = grid.dayRegionHeight;
    for (const Case& c : {Case{5, 5, start + 5}, Case{100, 63 + 19 - (start + 5), 63 + 19}, Case{0, 0, 63 + 19},
                          Case{-500, 14 - (63 + 19), 14}, Case{-1, 0, 14}}) {
        // A copy, since the call overwrites it and the case's own value is still needed for the
        // messages.
        int32_t delta = c.delta;
        const int32_t origin = view.GetOriginY();
        EXPECT_EQ(view.MoveDayRegionBorder(delta), c.moved != 0) << c.delta;
        EXPECT_EQ(delta, c.moved) << c.delta;
        EXPECT_EQ(grid.dayRegionHeight, c.height) << c.delta;
        EXPECT_EQ(grid.headerHeight, c.height + grid.rowHeight + grid.splitterHeight) << c.delta;
        // The grid's top row stays, so the origin has to move by as much as the border did. A
        // border drag therefore pushes the grid down in the window and does not scroll it.
        EXPECT_EQ(view.GetVisibleTop(), visibleTop) << c.delta;
        EXPECT_EQ(view.GetOriginY(), origin + c.moved) << c.delta;
    }
    // Without autosizing a paint leaves the border; with it the band fits again.
    view.SetAutoSizeDayRegion(false);
    view.GetWindow().Invalidate();
    Drain();
    // The band stays at its smallest height although two bars do not fit in. With autosizing off
    // that is the user's choice, and a paint must respect it.
    EXPECT_EQ(grid.dayRegionHeight, 14);
    view.SetAutoSizeDayRegion(true);
    PaintPasses(view);
    EXPECT_EQ(grid.headerHeight, 63 + grid.splitterHeight);
}

TEST_F(DayViewTest, TheTrackOutlineStaysThroughPaintsUntilInvertedAgain) {
    TwDayView& view = Start(1, {kThursday});
    view.ScrollToTime(Time(9, 0));
    view.GetWindow().Invalidate();
    Drain();
    const int32_t left = view.Grid().ColumnLeft(kThursday) + 4;
    const int32_t top = view.Grid().TimeToY(Time(10, 0));
    // Setting the outline does not draw it, so the picture taken next is still without it. The
    // second rectangle is empty and must be passed over without drawing or counting.
    view.Tracking().SetOutline({{left, top, left + 40, top + 30}, {0, 0, gui::Rect::kEmpty, gui::Rect::kEmpty}});
    const gui::Image before = GrabView(view);
    // The origin is read after the grab, as its paint passes may have moved the grid, and the
    // points are worked out in window coordinates.
    const int32_t oy = view.GetOriginY();
    const gui::Point corner{left, top + oy};
    const gui::Point secondRing{left + 1, top + oy + 15};
    const gui::Point inside{left + 2, top + oy + 15};

    view.Tracking().InvertOutline();
    EXPECT_TRUE(view.Tracking().IsOutlineShown());
    // One rectangle makes two feedback rings, an outer one and another a pixel inside it. The
    // second point lies on the inner ring, and the third, two pixels in, on neither.
    EXPECT_EQ(gui::GetFeedbackCount(view.GetWindow()), 2u);  // the empty rectangle is skipped
    view.GetWindow().Invalidate();
    Drain();
    const gui::Image shown = GrabView(view);
    for (const gui::Point p : {corner, secondRing})
        EXPECT_EQ(shown.GetPixel(p), before.GetPixel(p) ^ 0xFFFFFF) << p.x << "," << p.y;
    EXPECT_EQ(shown.GetPixel(inside), before.GetPixel(inside));

    view.Tracking().InvertOutline();
    EXPECT_FALSE(view.Tracking().IsOutlineShown());
    EXPECT_EQ(gui::GetFeedbackCount(view.GetWindow()), 0u);
    EXPECT_EQ(GrabView(view).GetPixel(corner), before.GetPixel(corner));

    // Reset works on a list of its own here. One rectangle far outside the window remains, not an
    // empty list, so later steps still find an outline to compare with.
    std::vector<gui::Rect> outline = view.Tracking().GetOutline();
    TwDayTracking::ResetOutline(outline);
    EXPECT_EQ(outline, (std::vector<gui::Rect>{{-10, -10, -10, -10}}));
}

TEST_F(DayViewTest, ZonesAreDescribedByTheDefaultServerAndTheConfiguration) {
    auto zones = tools::Make<ZoneServer>();
    zones->zones = {{UString(u"+06(Asia/Dhaka)"), UString(u"Dhaka time")},
                    {UString(u"CET(Europe/Berlin)"), UString(u"Central European time")}};
    // Installed before Start, so the view's first look for zone names already goes to this server.
    // It uninstalls itself when the test ends.
    const ZoneSource source(binding::Reference<XRemoteScheduleDataView>(zones.get()));
    TwClientSession::Get().GetOptions().TimeZoneUid = u"CET(Europe/Berlin)";
    TwDayView& view = Start(1, {kThursday});
    TwDayTimeZones& tz = view.Grid().timeZones;

    tz.SetSecondZone(u"+06(Asia/Dhaka)");
    EXPECT_EQ(tz.secondZoneName, UString(u"Dhaka time"));
    EXPECT_EQ(tz.GetSecondZoneName(false), UString(u"Dhaka time"));
    // The short form is the part of the uid before the bracket, "+06" from "+06(Asia/Dhaka)". It
    // needs no server, while the long form is the server's description.
    EXPECT_EQ(tz.GetSecondZoneName(true), UString(u"+06"));
    const int asked = zones->asks;
    // Set by hand to see whether the next call clears it. The same zone must neither drop the
    // computed offset nor ask the server again, because this call is made each time the options
    // are applied.
    tz.offsetValid = 1;
    tz.SetSecondZone(u"+06(Asia/Dhaka)");  // the same zone: nothing changes
    EXPECT_EQ(tz.offsetValid, 1);
    EXPECT_EQ(zones->asks, asked);

    // Three reads of the own zone's name cost one question. The name is kept together with the uid
    // it was asked for.
    EXPECT_EQ(tz.GetFirstZoneName(), UString(u"Central European time"));
    EXPECT_EQ(tz.GetFirstZoneText(true), UString(u"CET"));
    EXPECT_EQ(tz.GetFirstZoneText(false), UString(u"Central European time"));
    EXPECT_EQ(zones->asks, asked + 1);  // kept while the configuration stays

    // Another own zone is looked up again; a failing server leaves no name.
    TwClientSession::Get().GetOptions().TimeZoneUid = u"UTC";
    // The server knows no such zone. The name is empty, but the uid has moved on, so the old
    // zone's description is not shown for the new one.
    EXPECT_TRUE(tz.GetFirstZoneName().IsEmpty());
    EXPECT_EQ(tz.firstZoneUid, UString(u"UTC"));
    zones->fail = true;
    // The exception must not leave SetSecondZone. The zone is still taken, with its uid, and only
    // the name is lacking.
    tz.SetSecondZone(u"CET(Europe/Berlin)");
    EXPECT_TRUE(tz.secondZoneName.IsEmpty());
    EXPECT_EQ(tz.secondZoneUid, UString(u"CET(Europe/Berlin)"));
}

TEST_F(DayViewTest, TheFirstPaintAfterLoadingBringsTheSelectionIntoViewOnce) {
    TwDayView& view = Start(1, {kThursday});
    // The selection is set before any event exists, as when a stored selection is taken up again.
    // It can be shown only once the event has come in.
    component_->GetSelection() = {UString(u"late")};
    PaintPasses(view);
    const int32_t eight = view.GetVisibleTop();
    EXPECT_FALSE(view.IsSelectionRevealed());  // nothing is loaded yet
    // At 21:00 the event starts at pixel 42 * 19 = 798, while 8:00 on top shows no further than
    // 657. The view must scroll for it.
    Receive(view, {Event(u"late", At(kThursday, 21), At(kThursday, 22), false)});
    PaintPasses(view);
    EXPECT_TRUE(view.IsSelectionRevealed());
    const gui::Rect box = view.Layout().timedEventPieces.At(0)->Rect;
    EXPECT_GT(view.GetVisibleTop(), eight);
    EXPECT_LE(view.GetVisibleTop(), box.top);
    EXPECT_GE(view.GetVisibleBottom(), box.bottom + 1);
    // Later paints leave the scrolling to the user.
    view.ScrollToTime(Time(8, 0));
    // The event is still selected and now out of sight again. That the top stays at 8:00 shows the
    // reveal happens once per load and does not fight the user.
    PaintPasses(view);
    EXPECT_EQ(view.GetVisibleTop(), eight);
}

// ---- view state and commands ----

namespace {

// Counts the states a dispatcher sends and keeps the last.
class StateRecorder final : public TwStatusListener {
public:
    // The state is copied, as the reference may be valid only during the call. The count lets a
    // test see that nothing was sent.
    void StatusChanged(const TwCommandState& state) override {
        ++count;
        last = state;
    }
    int count = 0;
    TwCommandState last;
};

// Asks with the URL alone, as a menu does before it opens; the view fills in the rest.
TwCommandState StateOf(TwDayView& view, const char16_t* url) {
    TwCommandState state;
    state.URL = UString(url);
    view.GetState(state);
    return state;
}

// False also when the value is no boolean, so a command without a check counts as unchecked.
bool Checked(const TwCommandState& state) {
    bool value = false;
    return ExtractBool(state.Value, value) && value;
}

}  // namespace

// ---- marking work time and free time ----

namespace {

// The entries as "weekday start-end" in list order.
std::string WorkEntries(const TwTimeModifierList& list) {
    // Times come out as the number hhmmss and hundredths, so 8:00 is 8000000. The order is the
    // list's own and not sorted, so the expected texts also fix where a split puts its parts.
    std::string out;
    for (uint16_t i = 0; i < list.Count(); ++i) {
        const TwTimeModifier& m = *list.At(i);
        out += (out.empty() ? "" : ", ") + std::to_string(m.WeekDay) + " " + std::to_string(m.StartTime.GetTime()) +
               "-" + std::to_string(m.EndTime.GetTime());
    }
    return out;
}

}  // namespace

TEST_F(DayViewTest, ViewStateGoesBackIntoTheOptions) {
    TwEventViewOptions& options = UseOptions();
    Resize(300);
    TwDayView& view = Start(1, {kThursday});
    view.ScrollToTime(Time(8, 30));
    view.SaveViewState();
    // The time is stored as hours times 100 plus minutes, so 8:30 is 830, and the row length the
    // same way: 30 is half an hour and 100 a whole one.
    EXPECT_EQ(options.FirstVisibleTime, 830);
    EXPECT_EQ(options.DeltaTime, 30);
    // Changed through the view and not the options. The options keep the old values until
    // SaveViewState is called again.
    view.ChangeRasterStep(Time(1, 0));
    view.SetAutoSizeDayRegion(false);
    view.SaveViewState();
    EXPECT_EQ(options.DeltaTime, 100);
    EXPECT_EQ(options.AutoSizeDayRegion, 0);
    EXPECT_EQ(options.NumberOfTimeZones, 1);
}

TEST_F(DayViewTest, RasterCommandsKeepTheTopAndMoveTheCheck) {
    UseOptions().DeltaTime = 15;
    Resize(300);
    TwDayView& view = Start(1, {kThursday});
    StateRecorder thirty;
    // Registering may already send a state, so the count is set to 0 before the part that needs an
    // exact number.
    view.AddStatusListener(&thirty, UString(u".rox:tw/TwV_timeraster/30"));
    EXPECT_FALSE(Checked(thirty.last));
    EXPECT_TRUE(Checked(StateOf(view, u".rox:tw/TwV_timeraster/15")));

    // The raster in force: nothing is laid out or sent again.
    const int32_t rows = view.Grid().rowCount;
    thirty.count = 0;
    view.Execute(UString(u".rox:tw/TwV_timeraster/15"));
    EXPECT_EQ(thirty.count, 0);
    EXPECT_EQ(view.Grid().rowCount, rows);

    // A time inside a row, so the top does not fall on a row's edge. This shows that the change of
    // raster goes back to a time and not to a row number.
    view.ScrollToTime(Time(8, 17, 35, 20));
    const Time top = view.GetTopTime();
    view.Execute(UString(u".rox:tw/TwV_timeraster/30"));
    EXPECT_EQ(view.Grid().rasterStep, Time(0, 30));
    EXPECT_EQ(thirty.count, 1);
    EXPECT_TRUE(Checked(thirty.last));
    // Back to the old top without its seconds' last digit and hundredths.
    EXPECT_EQ(view.GetVisibleTop(), view.Grid().TimeToY(Time(top.GetTime() / 1000 * 1000)));
    // The recorder lives on the stack and the view holds its address, so it has to be taken off
    // before the function returns.
    view.RemoveStatusListener(&thirty, UString());
}

// Rows change their times with the raster; the selected hours stay selected.
TEST_F(DayViewTest, ANewRasterKeepsTheSelectedTimes) {
    TwEventViewOptions& options = UseOptions();
    TwDayView& view = Start(1, {kThursday});
    // The two ways to the same raster are run through one body, since both have to carry the
    // selection over.
    const std::function<void()> quarterHours[] = {
        [&] { view.Execute(UString(u".rox:tw/TwV_timeraster/15")); },
        [&] {
            options.DeltaTime = 15;
            view.OnOptionsChanged();
        },
    };
    for (size_t i = 0; i < std::size(quarterHours); ++i) {
        SCOPED_TRACE(i == 0 ? "raster command" : "changed options");
        // Back to half hours first, in the view and in the options, so the second way starts from
        // the same state and its change is a real one.
        view.Execute(UString(u".rox:tw/TwV_timeraster/30"));
        options.DeltaTime = 30;
        const int32_t column = view.Grid().ColumnOfDate(kThursday);
        const int32_t last = view.Grid().SlotOfTime(Time(9, 30));
        // The rows at 9:00 and 9:30 are 19 and 20 and together select 9:00 to 10:00. With quarter
        // hours the same time is rows 37 to 40; rows 19 and 20 would then be 4:30 to 5:00.
        view.SelectCells({column, view.Grid().SlotOfTime(Time(9, 0))}, {column, last});
        view.Grid().cursorCell = {column, last};
        quarterHours[i]();
        ASSERT_EQ(view.Grid().rasterStep, Time(0, 15));
        DateTime start;
        DateTime end;
        view.Grid().GetSelectionStart(start);
        view.Grid().GetSelectionEnd(end);
        EXPECT_EQ(start, At(kThursday, 9));
        EXPECT_EQ(end, At(kThursday, 10));
        // And shows as selected.
        EXPECT_TRUE(view.Grid().timeSelectionActive);
        // 9:45 starts the last quarter, which had no row before. A positive state means selected,
        // so the new rows must be marked as well as the two ends moved.
        EXPECT_GT(view.Grid().GetCellState({column, view.Grid().SlotOfTime(Time(9, 45))}), 0);
    }
}

// Other dates from the small calendar: the selected hours of a day still
// shown stay selected, and show so.
TEST_F(DayViewTest, NewDatesKeepTheSelectedTimesShown) {
    TwDayView& view = Start(1, {kThursday});
    const int32_t column = view.Grid().ColumnOfDate(kThursday);
    const int32_t last = view.Grid().SlotOfTime(Time(9, 30));
    view.SelectCells({column, view.Grid().SlotOfTime(Time(9, 0))}, {column, last});
    view.Grid().cursorCell = {column, last};
    // Wednesday to Friday puts Thursday in column 2, where it was in 4. The selection has to
    // follow the date, or it would point past the last column.
    view.SetShownDates(DateList({kThursday - 1, kThursday, kThursday + 1}));
    const int32_t now = view.Grid().ColumnOfDate(kThursday);
    ASSERT_EQ(now, 2);
    EXPECT_TRUE(view.Grid().timeSelectionActive);
    EXPECT_GT(view.Grid().GetCellState({now, view.Grid().SlotOfTime(Time(9, 0))}), 0);
    EXPECT_GT(view.Grid().GetCellState({now, last}), 0);
    // The sign tells selected from unselected cells, and 10:00 is the first row after the
    // selection. It must not be taken in.
    EXPECT_LT(view.Grid().GetCellState({now, view.Grid().SlotOfTime(Time(10, 0))}), 0);
}

// A right press on a day's heading and a pick in the menu it opens act on
// that day.
TEST_F(DayViewTest, TheHeadingsMenuOfARightPressHidesOrAddsBesideThePressedDay) {
    // The root's window reaches the view's commands, as a frame set's
    // window chain does.
    frame_->GetChain().Push(&component_->GetChain());
    TwDayView& view = Start(1, {kThursday});
    const gui::Window window = view.GetWindow();
    // The menu is opened twice. The first time it is answered with 0, just to log its entries and
    // find the command's id, which depends on the menu's make-up; the second time that id is
    // chosen. The assertions end the lambda, not the test.
    const auto pick = [&](int32_t column, const std::string& command) {
        const gui::Point at{(view.Grid().columnX[static_cast<size_t>(column)] +
                             view.Grid().columnX[static_cast<size_t>(column) + 1]) / 2,
                            view.Grid().headerRowHeight / 2};
        // The press comes before the context command, as on a real right click: the view remembers
        // the pressed column from it, and the command acts on that column.
        gui::test::SendMouse(window, gui::EventKind::kMouseButtonDown, at, gui::kMouseRight);
        gui::test::SendMouse(window, gui::EventKind::kMouseButtonUp, at, gui::kMouseRight);
        gui::CommandEvent menu;
        menu.code = gui::kCommandContextMenu;
        menu.x = at.x;
        menu.y = at.y;
        menu.byMouse = true;
        gui::test::AnswerPopup(0);
        ASSERT_TRUE(view.HandleCommand(menu));
        const uint16_t id = test_support::EnabledItemId(gui::test::TakePopupLog(), command);
        ASSERT_NE(id, 0) << command;
        gui::test::AnswerPopup(id);
        ASSERT_TRUE(view.HandleCommand(menu));
        (void)gui::test::TakePopupLog();
    };
    const Date tuesday = view.Grid().GetColumnDate(2);
    pick(2, ".rox:tw/TwV_D_hide_day");
    EXPECT_FALSE(view.Grid().IsDateShown(tuesday));
    // Tuesday's column is gone, so column 2 is Wednesday for the next pick. Its "day before" is
    // the hidden Tuesday and not the Monday that stands beside it.
    EXPECT_EQ(view.Grid().GetShownDayCount(), 6);
    // Monday is now beside Wednesday: the day before Wednesday comes back.
    pick(2, ".rox:tw/TwV_show_day_bevor");
    EXPECT_TRUE(view.Grid().IsDateShown(tuesday));
    frame_->GetChain().Remove(&component_->GetChain());
}

TEST_F(DayViewTest, StatesOfTheDayCommands) {
    // The work-week command depends on the hook, so one is registered although it is never run
    // here. Without it the command would be disabled in each mode and the week's case would prove
    // nothing.
    TwHookRegistry::Get().SetWorkWeekDialog([](const gui::Window&, uint16_t&, uint16_t) { return 0; });
    TwDayView& week = Start(1, {kThursday});
    const int32_t ruler = 5;
    const int32_t tuesday = (week.Grid().columnX[2] + week.Grid().columnX[3]) / 2;
    const int32_t sunday = (week.Grid().columnX[7] + week.Grid().columnX[8]) / 2;
    struct Case {
        const char* name;
        int32_t pressX;
        const char16_t* url;
        bool enabled;
    };
    const Case cases[] = {
        {"hide a day of seven", tuesday, u".rox:tw/TwV_D_hide_day", true},
        {"hide after a press on the ruler", ruler, u".rox:tw/TwV_D_hide_day", false},
        {"next day shown", tuesday, u".rox:tw/TwV_show_day_next", false},
        {"day after Sunday", sunday, u".rox:tw/TwV_show_day_next", true},
        {"both neighbours shown", tuesday, u".rox:tw/TwV_show_day", false},
        {"show after a press on the ruler", ruler, u".rox:tw/TwV_show_day_bevor", false},
        {"work week in the week mode", tuesday, u".rox:tw/TwV_workweek", false},
        {"work time without a time selection", tuesday, u".rox:tw/TwV_mark_as_worktime", false},
        {"paste", ruler, u".rox:Paste", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state depends on the last press, so the position is set for each case. Only x
        // matters here; y is 0, in the headings.
        week.Tracking().Press({c.pressX, 0}, {0, 0});
        const TwCommandState state = StateOf(week, c.url);
        EXPECT_EQ(state.Enabled, c.enabled);
        EXPECT_FALSE(Checked(state));
    }

    TwDayView& workWeek = Start(3, {kThursday});
    EXPECT_TRUE(StateOf(workWeek, u".rox:tw/TwV_workweek").Enabled);
    TwHookRegistry::Get().SetWorkWeekDialog(nullptr);
    EXPECT_FALSE(StateOf(workWeek, u".rox:tw/TwV_workweek").Enabled);

    // With one day left, hiding is disabled and also has no effect when executed all the same, for
    // example from a key. Showing the next day still works from the same press and adds Friday.
    TwDayView& day = Start(0, {kThursday});
    day.Tracking().Press({(day.Grid().columnX[1] + day.Grid().columnX[2]) / 2, 0}, {0, 0});
    EXPECT_FALSE(StateOf(day, u".rox:tw/TwV_D_hide_day").Enabled);
    // Inert: a single day stays.
    day.Execute(UString(u".rox:tw/TwV_D_hide_day"));
    EXPECT_EQ(day.Grid().GetShownDayCount(), 1);
    day.Execute(UString(u".rox:tw/TwV_show_day_next"));
    EXPECT_EQ(day.Grid().GetShownDates(), Dates({20260507, 20260508}));
}

TEST_F(DayViewTest, TheViewServesItsCommandsThroughBothProviders) {
    TwDayView& view = Start(1, {kThursday});
    struct Case {
        const char16_t* url;
        bool own;
        bool navigation;
    };
    const Case cases[] = {
        {u".rox:tw/TwV_timeraster/20", true, false},
        {u".rox:tw/TwV_timeraster/25", false, false},
        {u".rox:tw/TwV_WeekBegin_6", true, false},
        {u".rox:tw/TwV_WeekBegin_3", false, false},
        {u".rox:tw/TwV_show_day_bevor", true, false},
        {u".rox:tw/TwV_NewEvent", false, true},
        {u".rox:tw/TwV_Shift_Play", false, true},
        {u".rox:tw/TwV_Shift_Pause", false, false},
        {u".rox:tw/other", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(binding::Narrow(UString(c.url)));
        TwDispatchRequest request;
        request.URL = UString(c.url);
        // The two providers must not overlap: a command is served by one of them or by neither. 25
        // minutes and weekday 3 look like known commands but are not offered, so the check has to
        // go beyond the URL's beginning.
        EXPECT_EQ(view.QueryDispatch(request) == &view, c.own);
        EXPECT_EQ(view.QueryNavigationDispatch(request) == &view, c.navigation);
    }
}

TEST_F(DayViewTest, FirstWeekdayCommandsStoreOnlyKnownDays) {
    TwDayView& view = Start(1, {kThursday});
    TwOptions& options = TwClientSession::Get().GetOptions();
    EXPECT_TRUE(Checked(StateOf(view, u".rox:tw/TwV_WeekBegin_0")));
    EXPECT_FALSE(Checked(StateOf(view, u".rox:tw/TwV_WeekBegin_6")));
    // The number in the URL counts from Monday as 0, the option from Monday as 1, so 6 is stored
    // as 7 for Sunday. 9 is no weekday and leaves the option as it was.
    view.Execute(UString(u".rox:tw/TwV_WeekBegin_9"));
    EXPECT_EQ(options.FirstWeekDay, 1);
    view.Execute(UString(u".rox:tw/TwV_WeekBegin_6"));
    EXPECT_EQ(options.FirstWeekDay, 7);
    // The options belong to the session and not to the view, so the test puts the value back.
    options.FirstWeekDay = 1;
}

// The week's First Weekday entries: both offered, the one in use checked,
// and choosing the other shows the week of that start around the first
// day shown (Sunday 3 May, then back to Monday: 27 April to 3 May).
TEST_F(DayViewTest, TheWeekOffersBothFirstWeekdaysAndChoosingOneMovesItsStart) {
    TwDayView& week = Start(1, {kThursday});
    const char16_t* const monday = u".rox:tw/TwV_WeekBegin_0";
    const char16_t* const sunday = u".rox:tw/TwV_WeekBegin_6";
    const struct {
        const char16_t* choose;
        Date firstShown;
        bool mondayChecked;
    } steps[] = {{nullptr, Date(20260504), true}, {sunday, Date(20260503), false}, {monday, Date(20260427), true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.choose != nullptr ? binding::Narrow(UString(step.choose)) : "as opened");
        if (step.choose != nullptr) {
            ASSERT_EQ(week.QueryDispatch(TwDispatchRequest(UString(step.choose))), &week);
            week.Execute(UString(step.choose));
            Drain();
        }
        EXPECT_EQ(week.Grid().GetShownDates(), Days(step.firstShown, 7));
        for (const char16_t* url : {monday, sunday}) {
            const TwCommandState state = StateOf(week, url);
            EXPECT_TRUE(state.Enabled);
            EXPECT_EQ(Checked(state), (url == monday) == step.mondayChecked);
        }
    }
    EXPECT_EQ(TwClientSession::Get().GetOptions().FirstWeekDay, 1);
}

TEST_F(DayViewTest, ColourAndWorkWeekDialogsThroughTheirHooks) {
    TwEventViewOptions& options = UseOptions();
    TwDayView& view = Start(3, {kThursday});
    Receive(view, {TravelEvent()});
    ASSERT_EQ(view.Layout().timedEventPieces.Count(), 1);

    // Without a hook there is no dialog to open, so the command is disabled; registering one
    // enables it without any notice to the view.
    EXPECT_FALSE(StateOf(view, u".rox:tw/TwV_colors").Enabled);
    int colourRuns = 0;
    TwHookRegistry::Get().SetCategoryColorsDialog([&](const gui::Window&, TwViewCategoryColorList& colors) {
        ++colourRuns;
        TwViewCategoryColorObject* entry = colors.CategoriesAndColors.Append();
        entry->Category = u"Travel";
        entry->Color = 0x123456;
        // The list is passed by reference and changed in place, so the new colour is in it
        // whatever the dialog returns. The piece's colour afterwards shows that the view reads it
        // again in either case.
        return 0;  // cancelled: the pieces take the colours anyway
    });
    EXPECT_TRUE(StateOf(view, u".rox:tw/TwV_colors").Enabled);
    view.Execute(UString(u".rox:tw/TwV_colors"));
    EXPECT_EQ(colourRuns, 1);
    EXPECT_EQ(view.Layout().timedEventPieces.At(0)->Color, 0x123456u);
    TwHookRegistry::Get().SetCategoryColorsDialog(nullptr);

    uint16_t offered = 0;
    // Here the result counts: 1 takes the mask. It is handed in with the present days, 31, and
    // comes back with two bits set, so two days are shown and the options hold the new mask.
    TwHookRegistry::Get().SetWorkWeekDialog([&](const gui::Window&, uint16_t& mask, uint16_t) {
        offered = mask;
        mask = 0x3;  // Monday and Tuesday
        return 1;
    });
    view.Execute(UString(u".rox:tw/TwV_workweek"));
    TwHookRegistry::Get().SetWorkWeekDialog(nullptr);
    EXPECT_EQ(offered, 31);
    EXPECT_EQ(options.WeekDays, 0x3);
    EXPECT_EQ(view.Grid().GetShownDayCount(), 2);
}

// ---- the mouse ----

TEST_F(DayViewTest, PressesSelectCellsAndDays) {
    TwDayView& view = Start(1, {kThursday});
    const gui::Window window = view.GetWindow();
    const int32_t thursday = (view.Grid().columnX[4] + view.Grid().columnX[5]) / 2;
    const gui::Point cellPoint{thursday, view.Grid().headerHeight + 30};
    // The expected cell is worked out from the same point by the grid, less the origin, because
    // the grid counts from its own top. Column 4 is asserted, as later checks name it outright.
    const TwDayGrid::Cell cell = view.Grid().CellFromPoint({cellPoint.x, cellPoint.y - view.GetOriginY()}, false);
    ASSERT_EQ(cell.column, 4);
    auto press = [&](gui::Point at, uint16_t code, uint16_t clicks = 1) {
        gui::test::SendMouse(window, gui::EventKind::kMouseButtonDown, at, code, clicks);
        gui::test::SendMouse(window, gui::EventKind::kMouseButtonUp, at, code, clicks);
        Drain();
    };

    press(cellPoint, gui::kMouseLeft);
    EXPECT_TRUE(view.Grid().timeSelectionActive);
    EXPECT_EQ(view.Grid().selectionStart, cell);
    EXPECT_EQ(view.Grid().selectionEnd, cell);
    EXPECT_EQ(view.Grid().cursorCell, cell);
    // The whole grid is counted and not just the pressed cell, so cells left marked from before
    // would be found. Column 0 and row 0 are the ruler and the headings and are left out.
    int selected = 0;
    for (int32_t c = 1; c < view.Grid().columnCount; ++c)
        for (int32_t r = 1; r < view.Grid().rowCount; ++r) selected += view.Grid().GetCellState({c, r}) > 0 ? 1 : 0;
    EXPECT_EQ(selected, 1);

    // Right presses outside events keep it; on the ruler a left press clears it.
    press({3, view.Grid().headerHeight + 30}, gui::kMouseRight);
    EXPECT_TRUE(view.Grid().timeSelectionActive);
    EXPECT_GT(view.Grid().GetCellState(cell), 0);
    press({3, view.Grid().headerHeight + 30}, gui::kMouseLeft);
    EXPECT_FALSE(view.Grid().timeSelectionActive);
    EXPECT_LT(view.Grid().GetCellState(cell), 0);

    // A heading selects its whole day and no cell.
    press(cellPoint, gui::kMouseLeft);
    press({thursday, 4}, gui::kMouseLeft);
    EXPECT_TRUE(view.Grid().daySelectionActive);
    EXPECT_FALSE(view.Grid().timeSelectionActive);
    // Row 0 stands for the day as a whole. The day selection and the time selection exclude each
    // other, so the cell selected just before is let go.
    EXPECT_EQ(view.Grid().cursorCell, (TwDayGrid::Cell{4, 0}));
    EXPECT_GT(view.Grid().dayKinds[4], 0);
    EXPECT_LT(view.Grid().GetCellState(cell), 0);
    EXPECT_TRUE(StateOf(view, u".rox:Paste").Enabled);
}

TEST_F(DayViewTest, PressesOnEventsSelectThemAndArmByTheirRights) {
    TwEventPiece* piece = StartWithAChangeableEvent();
    ASSERT_NE(piece, nullptr);
    TwDayView& view = *View();
    const gui::Window window = view.GetWindow();
    const int32_t x = (piece->Rect.left + piece->Rect.right) / 2;
    const int32_t top = piece->Rect.top + view.GetOriginY();

    // A pixel below the top edge is the sizing zone, ten pixels below is the body. The pointer is
    // checked before any press, as it tells the user which of the two a drag would begin.
    gui::test::SendMouse(window, gui::EventKind::kMouseMove, {x, top + 1}, 0);
    EXPECT_EQ(window.GetPointer(), gui::kPointerTopEdge);
    gui::test::SendMouse(window, gui::EventKind::kMouseMove, {x, top + 10}, 0);
    EXPECT_EQ(window.GetPointer(), gui::kPointerMovePiece);

    gui::test::SendMouse(window, gui::EventKind::kMouseButtonDown, {x, top + 10}, gui::kMouseLeft);
    EXPECT_EQ(view.GetSelectedPiece(), piece);
    EXPECT_NE(view.GetSelectedPiece(), nullptr);
    // A press on the body only arms a move, and tracking starts later. A plain click would
    // otherwise count as a drag of zero length.
    EXPECT_TRUE(view.Tracking().IsMoveArmed());
    EXPECT_FALSE(view.Tracking().IsTracking());
    EXPECT_TRUE(view.IsSelected(UString(u"e")));
    gui::test::SendMouse(window, gui::EventKind::kMouseButtonUp, {x, top + 10}, gui::kMouseLeft);
    // The handle bar above the selected box grabs its top.
    gui::test::SendMouse(window, gui::EventKind::kMouseButtonDown, {x, top - 2}, gui::kMouseLeft);
    EXPECT_EQ(view.Tracking().GetKind(), TwDayTracking::Kind::kTopEdge);
    EXPECT_TRUE(view.Tracking().IsTracking());
    gui::test::SendMouse(window, gui::EventKind::kMouseButtonUp, {x, top - 2}, gui::kMouseLeft);
    Drain();

    // Without the right to modify: the arrow, and no tracking.
    piece->AccessMode = 0;
    gui::test::SendMouse(window, gui::EventKind::kMouseMove, {x, top + 1}, 0);
    EXPECT_EQ(window.GetPointer(), gui::kPointerArrow);
    gui::test::SendMouse(window, gui::EventKind::kMouseButtonDown, {x, top + 1}, gui::kMouseLeft);
    EXPECT_FALSE(view.Tracking().IsTracking());
    EXPECT_EQ(view.GetSelectedPiece(), piece);
    gui::test::SendMouse(window, gui::EventKind::kMouseButtonUp, {x, top + 1}, gui::kMouseLeft);

    // A press elsewhere drops the event selection.
    gui::test::SendMouse(window, gui::EventKind::kMouseButtonDown, {3, top}, gui::kMouseLeft);
    gui::test::SendMouse(window, gui::EventKind::kMouseButtonUp, {3, top}, gui::kMouseLeft);
    EXPECT_EQ(view.GetSelectedPiece(), nullptr);
    EXPECT_FALSE(view.IsSelected(UString(u"e")));
    Drain();
}

TEST_F(DayViewTest, AMovedEventRepaintsTheBusyStripsOfTheDayItLeftAndTheDayItReached) {
    TwEventPiece* piece = StartWithAChangeableEvent();
    ASSERT_NE(piece, nullptr);
    TwDayView& view = *View();
    const gui::Window window = view.GetWindow();
    const gui::Point body{(piece->Rect.left + piece->Rect.right) / 2, piece->Rect.top + view.GetOriginY() + 10};
    gui::test::SendMouse(window, gui::EventKind::kMouseButtonDown, body, gui::kMouseLeft);
    // The click selects the piece first, because a drag works on the selected one. Draining then
    // paints that change, so that it does not mix with the marks of the move.
    gui::test::SendMouse(window, gui::EventKind::kMouseButtonUp, body, gui::kMouseLeft);
    ASSERT_EQ(view.GetSelectedPiece(), piece);
    Drain();

    // The strip beside the box, at its hours, on each of the two days.
    const TwDayGrid& grid = view.Grid();
    // The hours are the event's own and stay the same, since the move is by a whole day. The strip
    // is taken one pixel narrower on each side, so borders that belong to the column do not decide
    // the result.
    const int32_t top = grid.TimeToY(Time(10, 0)) + view.GetOriginY();
    const int32_t bottom = grid.TimeToY(Time(11, 0)) + view.GetOriginY() - 1;
    const auto strip = [&](Date day) {
        const int32_t x = grid.ColumnLeft(day);
        return gui::Rect{x + 1, top, x + grid.busyStripWidth - 1, bottom};
    };
    gui::test::StartInvalidationLog();
    // The offset is in seconds and negative for earlier: 24 * 3600 is one day.
    view.Tracking().MovePiece(*piece, -24 * 3600, false);  // a day back, as a drag lets go there
    const std::vector<gui::Rect> marked = gui::test::TakeInvalidations(window);
    gui::test::StopInvalidationLog();
    ASSERT_EQ(piece->StartDate, kThursday - 1);
    for (const Date day : {kThursday, kThursday - 1}) {
        SCOPED_TRACE(day.GetDay());
        const gui::Rect want = strip(day);
        // The strip lies outside the box, so marking the box alone would leave the busy colour
        // behind on the old day and lacking on the new one.
        EXPECT_TRUE(std::any_of(marked.begin(), marked.end(), [&](const gui::Rect& r) {
            return r.left <= want.left && r.right >= want.right && r.top <= want.top && r.bottom >= want.bottom;
        }));
    }
    Drain();
}

// ---- new events and title editing ----

namespace {

std::string SentTitle(const TwPropertySetUpdate& update) {
    // Goes through the values until a Title that holds a string is found; "(none)" keeps an update
    // without a title apart from one with an empty title.
    for (uint16_t i = 0; i < update.Values.Count(); ++i) {
        const TwPropertyValue& value = *update.Values.At(i);
        UString title;
        if (value.PropertyName == UString(u"Title") && ExtractUString(value.Value, title)) return binding::Narrow(title);
    }
    return "(none)";
}

void PressKey(TwDayView& view, uint16_t code) {
    // Sent to the editor and not to the view, since the editor has the focus while a title is
    // typed. Being handled is expected here, so callers need not check it.
    gui::KeyEvent key;
    key.code = code;
    EXPECT_TRUE(view.TitleEditor().KeyInput(key));
}

// Where a click lands in piece's box: its middle, 10 pixels below its top.
gui::Point PieceBody(const TwDayView& view, const TwEventPiece& piece) {
    // Ten pixels down is below the sizing zone at the top edge, so the click selects or moves and
    // does not resize. It suits timed pieces only, as the origin is added.
    return {(piece.Rect.left + piece.Rect.right) / 2, piece.Rect.top + view.GetOriginY() + 10};
}

// One left click at the point.
void LeftClick(const gui::Window& window, gui::Point at) {
    // Down and up belong together; without the release the view would stay armed for a move. No
    // drain follows, so a caller that needs the results of posted events drains itself.
    gui::test::SendMouse(window, gui::EventKind::kMouseButtonDown, at, gui::kMouseLeft);
    gui::test::SendMouse(window, gui::EventKind::kMouseButtonUp, at, gui::kMouseLeft);
}

}  // namespace

TEST_F(DayViewTest, NewEventOverTwoWholeDaysIsAllDayAndStoredWithItsTitle) {
    TwDayView& view = Start(1, {kThursday});
    // Columns 2 and 3 are Tuesday and Wednesday. The cursor is put on the last of them, in row 0,
    // as a selection made by the mouse would leave it.
    view.SelectDays(2, 3);
    view.Grid().cursorCell = {3, 0};
    EXPECT_TRUE(StateOf(view, u".rox:tw/TwV_NewEvent").Enabled);
    view.Execute(UString(u".rox:tw/TwV_NewEvent"));
    ASSERT_NE(view.GetSelectedPiece(), nullptr);
    // This reference is good only until Return is pressed: storing takes the piece out of the
    // view, and the checks after it use the layout and the server.
    const TwEventPiece& piece = *view.GetSelectedPiece();
    EXPECT_EQ(piece.DayEvent, 1);
    EXPECT_EQ(piece.BusyType, 1);
    EXPECT_EQ(piece.GetStart(), DateTime(kThursday - 2, Time(0)));
    EXPECT_EQ(piece.GetLastPiece()->EndDate, kThursday - 1);
    EXPECT_EQ(view.Layout().dayEventPieces.GetPos(&piece), 0);
    EXPECT_TRUE(view.IsNewPiece());
    EXPECT_TRUE(view.IsEditingTitle());
    EXPECT_FALSE(view.Grid().daySelectionActive);

    view.TitleEngine().SetText("Trip");
    PressKey(view, gui::kKeyReturn);
    EXPECT_FALSE(view.IsEditingTitle());
    ASSERT_EQ(server_->sent.size(), 1u);
    EXPECT_EQ(SentTitle(server_->sent[0]), "Trip");
    // The stored event comes back through the cache.
    EXPECT_EQ(view.Layout().dayEventPieces.Count(), 0);
    EXPECT_FALSE(view.IsNewPiece());
}

// The view goes while the title of a new event is typed (the month is
// chosen from the tool box): what was typed is stored first.
TEST_F(DayViewTest, ATitleBeingEditedIsStoredWhenTheViewGoes) {
    TwDayView& view = Start(1, {kThursday});
    view.SelectDays(2, 3);
    view.Execute(UString(u".rox:tw/TwV_NewEvent"));
    ASSERT_TRUE(view.IsEditingTitle());
    view.TitleEngine().SetText("Trip");
    // The view is destroyed within this call, so neither the editor nor the view may be used after
    // it. The title has to be taken and sent before the window goes.
    component_->SetViewMode(TwEventViewComponent::kMonth, true);
    Drain();
    EXPECT_EQ(monthsMade_, 1);
    ASSERT_EQ(server_->sent.size(), 1u);
    EXPECT_EQ(SentTitle(server_->sent[0]), "Trip");
}

TEST_F(DayViewTest, ADoubleClickMakesAnEventThatEscapeOrAnEmptyTitleDrops) {
    TwDayView& view = Start(1, {kThursday});
    const gui::Window window = view.GetWindow();
    const gui::Point at{(view.Grid().columnX[4] + view.Grid().columnX[5]) / 2, view.Grid().headerHeight + 30};
    const TwDayGrid::Cell cell = view.Grid().CellFromPoint({at.x, at.y - view.GetOriginY()}, false);
    // Escape cancels, and Return with no text counts the same. The second round starts on the same
    // cell, so it also shows that the first left nothing behind.
    for (uint16_t key : {gui::kKeyEscape, gui::kKeyReturn}) {
        SCOPED_TRACE(key);
        gui::test::SendMouse(window, gui::EventKind::kMouseButtonDown, at, gui::kMouseLeft, 2);
        gui::test::SendMouse(window, gui::EventKind::kMouseButtonUp, at, gui::kMouseLeft, 2);
        ASSERT_NE(view.GetSelectedPiece(), nullptr);
        EXPECT_EQ(view.GetSelectedPiece()->DayEvent, 0);
        EXPECT_EQ(view.Layout().timedEventPieces.Count(), 1);
        EXPECT_TRUE(view.IsEditingTitle());
        PressKey(view, key);
        EXPECT_EQ(view.Layout().timedEventPieces.Count(), 0);
        EXPECT_EQ(view.GetSelectedPiece(), nullptr);
        EXPECT_FALSE(view.IsEditingTitle());
        EXPECT_FALSE(view.TitleEditor().GetWindow().IsVisible());
        // Its cells are selected again.
        EXPECT_TRUE(view.Grid().timeSelectionActive);
        EXPECT_EQ(view.Grid().selectionStart, cell);
        Drain();
    }
    EXPECT_TRUE(server_->sent.empty());
}

TEST_F(DayViewTest, TitlesReadAtFourAndAHalfToOneOnTheirBoxesInThePlainStyle) {
    gui::test::UseStandardStyle();
    TwDayView& view = StartTall({Event(u"e", At(kThursday, 10), At(kThursday, 12), false)});
    view.PreparePaint();
    TwEventPiece* piece = view.Layout().timedEventPieces.At(0);
    ASSERT_NE(piece, nullptr);
    // The first paint after loading only brings the selection into view.
    (void)gui::test::GrabImage(view.GetWindow());
    const gui::Image image = gui::test::GrabImage(view.GetWindow());
    // The darkest pixel of the title against the box's face.
    const gui::Rect text = TwDayPainter(view.Grid()).GetTextRect(*piece);
    const gui::Color face = gui::Settings::GetStyle().face;
    // 1.0 is the ratio of two equal colours and the smallest there is, so the maximum over the
    // text area is the contrast of its darkest stroke.
    double contrast = 1.0;
    for (int32_t y = text.top; y <= text.bottom; ++y) {
        for (int32_t x = text.left; x <= text.right; ++x) {
            contrast = std::max(contrast, GetContrastRatio(image.GetPixel({x, y + view.GetOriginY()}), face));
        }
    }
    // The fixed style is put back before the expectation, so the tests that follow are not run in
    // the plain style.
    gui::Settings::ApplyFixed();
    EXPECT_GE(contrast, 4.5);
}

TEST_F(DayViewTest, AClickOnTheSelectedEventWaitsTheSystemsDoubleClickTime) {
    TwDayView& view = StartTall({Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    view.PreparePaint();
    TwEventPiece* piece = view.Layout().timedEventPieces.At(0);
    ASSERT_NE(piece, nullptr);
    for (const uint32_t system : {260u, 900u}) {
        SCOPED_TRACE(system);
        // The time is changed while the view is open, and the timer has to use it at the next
        // click. A value read once at set-up would give the same wait in both rounds.
        gui::test::SetDoubleClickTime(system);
        LeftClick(view.GetWindow(), PieceBody(view, *piece));
        EXPECT_TRUE(view.ClickTimer().IsActive());
        // One millisecond more than the limit, so 261 and 901: a second click that still counts as
        // a double click arrives before the timer does.
        EXPECT_EQ(view.ClickTimer().GetTimeout(), system + 1);
        // Stopped in each round, so the next click starts it afresh and no title edit opens in
        // between.
        view.ClickTimer().Stop();
    }
    gui::test::SetDoubleClickTime(gui::Settings::FixedStyle().doubleClickTime);
}

TEST_F(DayViewTest, AClickOnTheSelectedEventEditsItsTitleAfterTheClickTimer) {
    TwDayView& view = StartTall({Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    view.PreparePaint();
    TwEventPiece* piece = view.Layout().timedEventPieces.At(0);
    ASSERT_NE(piece, nullptr);
    const gui::Window window = view.GetWindow();
    const gui::Point body = PieceBody(view, *piece);
    auto click = [&] { LeftClick(window, body); };
    // One millisecond past the platform's double-click time.
    EXPECT_EQ(view.ClickTimer().GetTimeout(), gui::Settings::GetStyle().doubleClickTime + 1);

    // A second click before the timer ran makes it a double click.
    click();
    EXPECT_TRUE(view.ClickTimer().IsActive());
    gui::test::SendMouse(window, gui::EventKind::kMouseButtonDown, body, gui::kMouseLeft, 2);
    // The second press has to stop the timer itself. FireTimer then returns false, as there is
    // nothing left to fire, and no editor opens behind the double click.
    EXPECT_FALSE(view.ClickTimer().IsActive());
    gui::test::SendMouse(window, gui::EventKind::kMouseButtonUp, body, gui::kMouseLeft, 2);
    EXPECT_FALSE(gui::test::FireTimer(view.ClickTimer()));
    EXPECT_FALSE(view.IsEditingTitle());

    // A tracking begun before the timer ran keeps the title as it is.
    click();
    // Tracking and editing exclude each other: an editor opened during a drag would sit over a box
    // that is on the move. The timer still fires, but its handler does nothing.
    view.Tracking().Arm(TwDayTracking::Kind::kCells);
    EXPECT_TRUE(gui::test::FireTimer(view.ClickTimer()));
    EXPECT_FALSE(view.IsEditingTitle());
    view.Tracking().Disarm();

    click();
    EXPECT_TRUE(gui::test::FireTimer(view.ClickTimer()));
    ASSERT_TRUE(view.IsEditingTitle());
    EXPECT_TRUE(view.TitleEditor().GetWindow().IsVisible());
    EXPECT_EQ(view.TitleEngine().GetText(), "title");
    view.TitleEngine().SetText("Lunch");
    PressKey(view, gui::kKeyReturn);
    ASSERT_EQ(server_->sent.size(), 1u);
    EXPECT_EQ(SentTitle(server_->sent[0]), "Lunch");
    // The piece takes the title at once and does not wait for the server's record. It no longer
    // counts as changed, so leaving it later sends nothing more.
    EXPECT_EQ(piece->Title, UString(u"Lunch"));
    EXPECT_FALSE(view.IsPieceChanged());

    // Made read-only while edited: Enter closes the editor and sends nothing.
    click();
    EXPECT_TRUE(gui::test::FireTimer(view.ClickTimer()));
    ASSERT_TRUE(view.IsEditingTitle());
    view.TitleEngine().SetText("Dinner");
    // The right is taken away after the editor opened, as an update from the server could do. It
    // must be checked again when the title is taken, and the old title stays.
    piece->AccessMode = 0;
    PressKey(view, gui::kKeyReturn);
    EXPECT_FALSE(view.IsEditingTitle());
    EXPECT_FALSE(view.TitleEditor().GetWindow().IsVisible());
    EXPECT_EQ(server_->sent.size(), 1u);
    EXPECT_EQ(piece->Title, UString(u"Lunch"));
}

namespace {

// Starts the title edit of piece as the user does: a click on its body and
// the click timer.
void EditTitleOf(TwDayView& view, const TwEventPiece& piece) {
    LeftClick(view.GetWindow(), PieceBody(view, piece));
    EXPECT_TRUE(gui::test::FireTimer(view.ClickTimer()));
}

// The title editor's rectangle and the text rectangle of piece's box, both
// in window pixels (right and bottom exclusive).
gui::Rect EditorRect(TwDayView& view) {
    const gui::Window editor = view.TitleEditor().GetWindow();
    const gui::Point at = editor.GetPos();
    const gui::Size size = editor.GetSize();
    return {at.x, at.y, at.x + size.width, at.y + size.height};
}
gui::Rect BoxTextRect(const TwDayView& view, const TwEventPiece& piece) {
    gui::Rect text = TwDayHitTest::TextRect(view.Grid(), piece);
    // Timed boxes are kept in grid coordinates and scroll, so the origin is added. Bars lie in the
    // header, which stands still, and are in window coordinates already.
    if (piece.DayEvent == 0) {
        text.top += view.GetOriginY();
        text.bottom += view.GetOriginY();
    }
    return text;
}

}  // namespace

TEST_F(DayViewTest, ScrollingWhileATitleIsEditedMovesTheEditorWithItsBox) {
    TwDayView& view = StartTall({Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    view.PreparePaint();
    TwEventPiece* piece = view.Layout().timedEventPieces.At(0);
    ASSERT_NE(piece, nullptr);
    struct Case {
        const char* title;
        int32_t wheel;       // steps, toward earlier times when positive
        int32_t autoScroll;  // rows, toward later times when positive
    };
    const Case cases[] = {
        {"one wheel step down", -1, 0},
        {"three wheel steps up", 3, 0},
        {"auto-scroll three rows down", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // 7:00 puts pixel 266 on top, with the box at 380. Three rows up or down keep it inside
        // the window, so the edit has no reason to end in any of the cases.
        view.ScrollToTime(Time(7, 0));
        EditTitleOf(view, *piece);
        ASSERT_TRUE(view.IsEditingTitle());
        view.TitleEngine().SetText(c.title);
        const size_t sent = server_->sent.size();
        const int32_t top = view.GetVisibleTop();
        // On the Monday, away from the editor.
        const gui::Point at = InRow(view, kThursday - 3, Time(12, 0));
        if (c.wheel != 0) {
            gui::test::SendWheel(view.GetWindow(), at, c.wheel);
        } else {
            gui::CommandEvent command;
            command.code = gui::kCommandAutoScroll;
            command.flags = gui::kAutoScrollVertical;
            command.deltaY = c.autoScroll;
            EXPECT_TRUE(view.HandleCommand(command));
        }
        // The wheel counts up as positive and the rows count down, hence the sign. Three steps up
        // move the top by -3 * 19 = -57 pixels.
        const int32_t rows = c.wheel != 0 ? -c.wheel : c.autoScroll;
        EXPECT_EQ(view.GetVisibleTop(), top + rows * view.Grid().rowHeight);
        // Still editing, over the box where it is now, the text taken into
        // the event and nothing stored yet.
        ASSERT_TRUE(view.IsEditingTitle());
        EXPECT_TRUE(view.TitleEditor().GetWindow().IsVisible());
        EXPECT_EQ(EditorRect(view), BoxTextRect(view, *piece));
        EXPECT_EQ(view.TitleEngine().GetText(), c.title);
        // The text goes into the piece when the editor moves, as the box is painted with its
        // title, but the store waits for Return. The number sent is compared to the one before the
        // scroll for this.
        EXPECT_EQ(piece->Title, UString(binding::Wide(c.title)));
        EXPECT_EQ(server_->sent.size(), sent);
        PressKey(view, gui::kKeyReturn);
        ASSERT_EQ(server_->sent.size(), sent + 1);
        EXPECT_EQ(SentTitle(server_->sent.back()), c.title);
    }
}

TEST_F(DayViewTest, ScrollingAnEditedBoxOutOfSightOrByTheBarEndsTheEditAndStores) {
    TwDayView& view = StartTall({Event(u"e", At(kThursday, 22), At(kThursday, 23), false)});
    view.PreparePaint();
    TwEventPiece* piece = view.Layout().timedEventPieces.At(0);
    ASSERT_NE(piece, nullptr);
    struct Case {
        const char* title;
        bool byBar;
    };
    for (const Case& c : {Case{"box scrolled out of sight", false}, Case{"the bar's own step", true}}) {
        SCOPED_TRACE(c.title);
        // With 9:00 on top the event at 22:00 lies at 836 to 874, inside the visible 342 to 895,
        // so the edit can begin. Scrolled to 0, the window ends long before it.
        view.ScrollToTime(Time(9, 0));
        EditTitleOf(view, *piece);
        ASSERT_TRUE(view.IsEditingTitle());
        view.TitleEngine().SetText(c.title);
        const size_t sent = server_->sent.size();
        // A line step by the bar leaves the box in sight, but using the bar is a click outside the
        // editor and ends the edit, unlike the wheel.
        if (c.byBar) ASSERT_TRUE(view.ScrollBar().Step(gui::ScrollStep::kLineDown));
        else view.ScrollTopTo(0);
        EXPECT_FALSE(view.IsEditingTitle());
        EXPECT_FALSE(view.TitleEditor().GetWindow().IsVisible());
        ASSERT_EQ(server_->sent.size(), sent + 1);
        EXPECT_EQ(SentTitle(server_->sent.back()), c.title);
    }
}

TEST_F(DayViewTest, TheTitleEditorFollowsItsBoxWhenTheViewNarrowsOrTheLanesChange) {
    TwDayView& view = StartTall({Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    view.PreparePaint();
    TwEventPiece* piece = view.Layout().timedEventPieces.At(0);
    ASSERT_NE(piece, nullptr);
    EditTitleOf(view, *piece);
    ASSERT_TRUE(view.IsEditingTitle());
    const gui::Rect wide = EditorRect(view);

    // Half the width moves Thursday's column so far left that the new editor ends before the old
    // one began. An editor left in place would fail this however wide the box is.
    hosting_.SetPosSize(0, 0, 350, 600);
    Drain();
    ASSERT_TRUE(view.IsEditingTitle());
    EXPECT_LT(EditorRect(view).right, wide.left);
    EXPECT_EQ(EditorRect(view), BoxTextRect(view, *piece));

    // An event arriving beside it halves the box.
    const int32_t width = EditorRect(view).right - EditorRect(view).left;
    // The second event has the same hours, so the two share the column in lanes side by side. The
    // count of 2 waits for both pieces.
    Send(view, {Event(u"f", At(kThursday, 10), At(kThursday, 11), false)}, 2);
    // Lanes are laid out with the paint, so the editor finds its new place only after one.
    view.GetWindow().Invalidate();
    Drain();
    ASSERT_TRUE(view.IsEditingTitle());
    EXPECT_LT(EditorRect(view).right - EditorRect(view).left, width);
    EXPECT_EQ(EditorRect(view), BoxTextRect(view, *piece));
}

TEST_F(DayViewTest, TheTitleEditorFollowsItsBoxWhenTheBandGrowsForNewBars) {
    TwDayView& view = StartTall({Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    view.PreparePaint();
    TwEventPiece* piece = view.Layout().timedEventPieces.At(0);
    ASSERT_NE(piece, nullptr);
    EditTitleOf(view, *piece);
    ASSERT_TRUE(view.IsEditingTitle());
    const int32_t header = view.Grid().headerHeight;
    // Two all-day events on one day take two lanes, which the band must grow for. The timed box
    // then moves down in the window by as much as the header grows, though its place in the grid
    // is the same.
    Send(view,
         {Event(u"a", At(kThursday, 0), At(kThursday, 0), true), Event(u"b", At(kThursday, 0), At(kThursday, 0), true)},
         3);
    view.GetWindow().Invalidate();
    Drain();
    ASSERT_GT(view.Grid().headerHeight, header);
    ASSERT_TRUE(view.IsEditingTitle());
    EXPECT_EQ(EditorRect(view), BoxTextRect(view, *piece));
}

TEST_F(DayViewTest, ResizingTurnsAShownTrackOutlineOff) {
    TwDayView& view = Start(1, {kThursday});
    const int32_t left = view.Grid().ColumnLeft(kThursday) + 4;
    const int32_t top = view.Grid().TimeToY(Time(10, 0));
    // Shown on purpose before the resize. The outline is drawn by inverting pixels at fixed
    // places, and after a new layout those places no longer match, so it must be taken back first.
    view.Tracking().SetOutline({{left, top, left + 40, top + 30}});
    view.Tracking().InvertOutline();
    ASSERT_TRUE(view.Tracking().IsOutlineShown());
    Resize(500);
    EXPECT_FALSE(view.Tracking().IsOutlineShown());
    EXPECT_EQ(gui::GetFeedbackCount(view.GetWindow()), 0u);
}

TEST_F(DayViewTest, AnEditedEventMadeAllDayByOthersLeavesItsCellsSelectedAndStoresNothing) {
    TwDayView& view = StartTall({Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    view.PreparePaint();
    TwEventPiece* piece = view.Layout().timedEventPieces.At(0);
    ASSERT_NE(piece, nullptr);
    EditTitleOf(view, *piece);
    ASSERT_TRUE(view.IsEditingTitle());
    view.TitleEngine().SetText("Lunch");
    server_->Send(Records({Event(u"e", At(kThursday, 0), At(kThursday, 0), true, TwClientDataView::kUpdate)}, false));
    // Waits for the bar itself, since the number of pieces is one before and after and could not
    // tell that the update had come.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    RunUntil([&] {
        return view.Layout().dayEventPieces.Count() == 1 || std::chrono::steady_clock::now() > deadline;
    });
    EXPECT_FALSE(view.IsEditingTitle());
    EXPECT_FALSE(view.TitleEditor().GetWindow().IsVisible());
    const TwDayGrid& grid = view.Grid();
    const int32_t column = grid.ColumnOfDate(kThursday);
    // The cells are those of the event as it was, 10:00 to 11:00, which is two half-hour rows. The
    // typed text is dropped: storing it would write the old times back over the other user's
    // change.
    EXPECT_EQ(grid.selectionStart, (TwDayGrid::Cell{column, grid.SlotOfTime(Time(10, 0))}));
    EXPECT_EQ(grid.selectionEnd, (TwDayGrid::Cell{column, grid.SlotOfTime(Time(10, 30))}));
    EXPECT_TRUE(server_->sent.empty());
}

TEST_F(DayViewTest, LosingTheFocusStoresTheEventAndLeavingTurnsItIntoCells) {
    TwDayView& view = StartTall({Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    view.PreparePaint();
    TwEventPiece* piece = view.Layout().timedEventPieces.At(0);
    LeftClick(view.GetWindow(), PieceBody(view, *piece));
    ASSERT_EQ(view.GetSelectedPiece(), piece);

    view.OnFocusChange(true, false);
    // Changes the title in the piece without the editor and marks it as changed, so there is
    // something to store.
    view.SetChainTitle(UString(u"Moved"), piece);
    // While the view keeps the focus nothing happens.
    view.OnFocusChange(false, false);
    EXPECT_TRUE(view.ClickTimer().IsActive());
    EXPECT_TRUE(server_->sent.empty());
    // The first call came while the window still had the focus and was ignored. Moving the focus
    // away makes the same call mean a real loss.
    gui::test::MoveFocus(hosting_);
    view.OnFocusChange(false, false);
    EXPECT_FALSE(view.ClickTimer().IsActive());
    // The event stays selected after a plain loss of focus, so the user finds it again on coming
    // back.
    EXPECT_EQ(view.GetSelectedPiece(), piece);
    ASSERT_EQ(server_->sent.size(), 1u);
    EXPECT_EQ(SentTitle(server_->sent[0]), "Moved");

    // The second flag says that the view is being left for good. Its event turns into the cells it
    // covered, rows 21 and 22 for 10:00 and 10:30, and the unchanged event is not sent again.
    view.OnFocusChange(false, true);
    EXPECT_EQ(view.GetSelectedPiece(), nullptr);
    EXPECT_FALSE(view.IsSelected(UString(u"e")));
    EXPECT_EQ(view.Grid().selectionStart, (TwDayGrid::Cell{4, 21}));
    EXPECT_EQ(view.Grid().selectionEnd, (TwDayGrid::Cell{4, 22}));
    EXPECT_EQ(server_->sent.size(), 1u);
}

TEST_F(DayViewTest, EmptyingTheCacheStoresTheSelectedEventFirst) {
    TwDayView& view = Start(1, {kThursday});
    Receive(view, {Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    TwEventPiece* piece = view.Layout().timedEventPieces.At(0);
    view.SelectPiece(piece, true);
    view.SetChainTitle(UString(u"Kept"), piece);
    // The notice is given directly, as the cache does before it empties itself. The order matters:
    // the change must be sent while the piece still exists, and piece must not be read afterwards.
    view.OnItemCacheNotify(nullptr, TwClientDataView::kResetting);
    ASSERT_EQ(server_->sent.size(), 1u);
    EXPECT_EQ(SentTitle(server_->sent[0]), "Kept");
    EXPECT_EQ(view.Layout().timedEventPieces.Count(), 0);
    EXPECT_EQ(view.GetSelectedPiece(), nullptr);
}

TEST_F(DayViewTest, TipsOverBoxesBarsAndTheRuler) {
    TwDayView& view = StartTall({Event(u"t", At(kThursday, 10), At(kThursday, 11), false),
                                 Event(u"d", At(kThursday, 0), At(kThursday + 1, 0), true)});
    view.PreparePaint();
    const TwEventPiece* box = view.Layout().timedEventPieces.At(0);
    const TwEventPiece* bar = view.Layout().dayEventPieces.At(0);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(bar, nullptr);
    // The name is set by hand, so the ruler's tip does not depend on a server.
    view.Grid().timeZones.firstZoneName = UString(u"Central European Time");
    const gui::Window window = view.GetWindow();
    (void)gui::test::TakeHelpBoxLog();
    const int32_t originY = view.GetOriginY();
    struct Case {
        const char* name;
        gui::Point at;
        std::string text;
        gui::Rect area;
    };
    const gui::Point boxAt{box->Rect.left + 8, box->Rect.top + originY + 8};
    const gui::Point rulerAt{view.Grid().columnX[1] / 2, view.Grid().headerHeight + 40};
    // The expected area is in window coordinates, so the box gets the origin and the bar does not.
    // The ruler has no item to border on, so its area is a small field from the pointer on, a
    // row's height wide and 14 rows high.
    const Case cases[] = {
        {"timed box", boxAt, binding::Narrow(box->FormatToolTip(true, false)),
         {box->Rect.left, box->Rect.top + originY, box->Rect.right, box->Rect.bottom + originY}},
        {"all-day bar", {bar->Rect.left + 8, bar->Rect.top + 2}, binding::Narrow(bar->FormatToolTip(false, false)),
         bar->Rect},
        {"ruler", rulerAt, "Central European Time",
         {rulerAt.x, rulerAt.y, rulerAt.x + view.Grid().rowHeight - 1, rulerAt.y + 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui::test::RequestHelp(window, c.at, gui::kHelpQuick);
        const std::vector<gui::test::HelpBoxRecord> log = gui::test::TakeHelpBoxLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].text, c.text);
        EXPECT_EQ(log[0].area, c.area);
    }
    // The timed tip has to show the hours, and "10" stands for the start. The bar's tip must hold
    // no "00", since an all-day event starts at midnight only as a matter of storage.
    EXPECT_NE(cases[0].text.find("10"), std::string::npos);
    EXPECT_EQ(cases[1].text.find("00"), std::string::npos);
}

TEST_F(DayViewTest, TheSpanMarkerFollowsTheSelectedTimedEvent) {
    TwDayView& view = StartTall({Event(u"t", At(kThursday, 10), At(kThursday, 11), false),
                                 Event(u"d", At(kThursday, 0), At(kThursday + 1, 0), true)});
    const gui::Window window = view.GetWindow();
    // The first paint after loading may scroll: the picture below is settled.
    (void)gui::test::GrabImage(window);
    view.PreparePaint();
    TwEventPiece* box = view.Layout().timedEventPieces.At(0);
    TwEventPiece* bar = view.Layout().dayEventPieces.At(0);
    auto press = [&](gui::Point at) {
        gui::test::SendMouse(window, gui::EventKind::kMouseButtonDown, at, gui::kMouseLeft);
        gui::test::SendMouse(window, gui::EventKind::kMouseButtonUp, at, gui::kMouseLeft);
    };
    press({box->Rect.left + 10, box->Rect.top + view.GetOriginY() + 10});
    EXPECT_TRUE(view.GetCellCursor().shown);
    EXPECT_EQ(view.GetCellCursor().top, view.Grid().TimeToY(Time(10, 0)));
    EXPECT_EQ(view.GetCellCursor().bottom, view.Grid().TimeToY(Time(11, 0)));
    // Scrolled, it moves with its rows: hidden, nothing of it is left.
    view.ScrollToTime(Time(9, 30));
    (void)gui::test::GrabImage(window);
    view.HideCellCursor();
    EXPECT_EQ(gui::GetFeedbackCount(window), 0u);
    const gui::Image hidden = gui::test::GrabImage(window);
    view.ShowCellCursor();
    const gui::Image shown = gui::test::GrabImage(window);
    // The top bracket's full lines and a stub, on the window's picture;
    // between the stubs the ruler stays.
    const int32_t y = view.GetCellCursor().top + view.GetOriginY();
    const int32_t right = view.GetRulerRect(false).right;
    // The lines run along y - 1 and y, with stubs below at the ruler's two edges. Each is an
    // inversion, so the pixel is the hidden picture's with its bits flipped, and the point between
    // the stubs is unchanged.
    for (const gui::Point at : {gui::Point{5, y - 1}, gui::Point{5, y}, gui::Point{0, y + 2}, gui::Point{right, y + 3}})
        EXPECT_EQ(shown.GetPixel(at), hidden.GetPixel(at) ^ 0xFFFFFFu) << at.x << "," << at.y;
    EXPECT_EQ(shown.GetPixel({5, y + 2}), hidden.GetPixel({5, y + 2}));
    // Drawn once more it is gone.
    view.DrawCellCursor(view.GetRulerRect(false));
    EXPECT_FALSE(view.GetCellCursor().shown);
    const gui::Image again = gui::test::GrabImage(window);
    for (const gui::Point at : {gui::Point{5, y - 1}, gui::Point{0, y + 2}})
        EXPECT_EQ(again.GetPixel(at), hidden.GetPixel(at)) << at.x << "," << at.y;
    view.ShowCellCursor();
    EXPECT_TRUE(view.GetCellCursor().shown);

    press({bar->Rect.left + 10, bar->Rect.top + 2});
    EXPECT_EQ(view.GetSelectedPiece(), bar);
    // An all-day event has no hours to mark on the ruler, so selecting it takes the marker away.
    EXPECT_FALSE(view.GetCellCursor().shown);
}

// ---- paste ----

namespace {

using ClipText = test_support::OfferedData;

void PutText(uint32_t format, const std::string& text) {
    // The data object is local, and putting it on the clipboard is asserted; the assertion ends
    // just this helper, so the caller goes on.
    ClipText data(format, text);
    ASSERT_TRUE(gui::PutOnClipboard(data));
}

std::string ScheduleItem(const char* type, const char* container, const char* user) {
    // The text has the form that a copied item leaves on the clipboard: type, user, uid and
    // container as URL parameters. The uid is "src" in each case, which the copy checks rely on.
    return std::string(".component:tw/formular?type=") + type + "&user=" + user + "&page=1&uid=src&container=" +
           container;
}

}  // namespace

TEST_F(DayViewTest, PastedEventsAreCopiedIntoTheViewsCalendar) {
    TwDayView& view = Start(1, {kThursday});
    Record source = Event(u"src", At(kThursday, 9), At(kThursday, 10, 30), false);
    // The source event is laid ready as the server's answer, since pasting reads it first to learn
    // how long it is: 9:00 to 10:30.
    server_->queryAnswer.Append()->Values = source.Get().Values;
    const uint32_t item = gui::RegisterFormat(gui::kScheduleItemFormat);
    const DateTime tuesday14{kThursday - 2, Time(14, 0)};

    struct Case {
        const char* name;
        bool days;
        std::string text;
        size_t copies;
    };
    const Case cases[] = {
        {"time selection", false, ScheduleItem("event", "Recurring.Client.Rights.Events", "cal"), 1},
        {"day selection", true, ScheduleItem("event", "Recurring.Client.Rights.Events", "cal"), 1},
        {"another user's event", false, ScheduleItem("event", "Client.Rights.Events", "other"), 1},
        {"not an events container", false, ScheduleItem("event", "Events", "cal"), 0},
        {"a task", false, ScheduleItem("task", "Recurring.Client.Rights.Events", "cal"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both logs are cleared per case, so index 0 is this case's copy.
        server_->templates.clear();
        server_->templateValues.clear();
        PutText(item, c.text);
        EXPECT_EQ(StateOf(view, u".rox:Paste").Enabled, true);
        const TwDayGrid::Cell cell = view.Grid().CellOfDateTime(tuesday14, true);
        // A day selection and a time selection at the same date lead to different starts, so the
        // case chooses which of the two is active.
        if (c.days) view.SelectDays(cell.column, cell.column);
        else view.SelectCells(cell, cell);
        view.Execute(UString(u".rox:Paste"));
        ASSERT_EQ(server_->templates.size(), c.copies);
        if (c.copies == 0) {
            // Nothing was pasted, so the selection is still there. It is cleared by hand, as a
            // successful paste does it by itself.
            view.ClearCellSelection();
            continue;
        }
        // Into this view's calendar, from the clipboard's.
        const std::vector<std::string>& copy = server_->templates[0];
        EXPECT_EQ(copy[1], "cal");
        // The source calendar is the clipboard's user and the target the view's own, so an event
        // copied from someone else lands in this calendar.
        EXPECT_EQ(copy[3], c.text.find("other") != std::string::npos ? "other" : "cal");
        EXPECT_EQ(copy[4], "src");
        EXPECT_EQ(copy[5], "StartDate EndDate DayEvent Uid");
        const TwPropertyValueList& values = server_->templateValues[0];
        DateTime start;
        DateTime end;
        bool allDay = false;
        ASSERT_TRUE(ExtractDateTime(values.At(0)->Value, start));
        ASSERT_TRUE(ExtractDateTime(values.At(1)->Value, end));
        ASSERT_TRUE(ExtractBool(values.At(2)->Value, allDay));
        // From the first row's time on a day, else from 14:00; 1 h 30 min long.
        const DateTime from = c.days ? DateTime(tuesday14.GetDate(), Time(0)) : tuesday14;
        DateTime to = from;
        to.AddSeconds(90 * 60);
        EXPECT_EQ(start, from);
        EXPECT_EQ(end, to);
        EXPECT_EQ(allDay, c.days);
        EXPECT_FALSE(view.Grid().timeSelectionActive || view.Grid().daySelectionActive);
    }
    // The later cases made no copy, so the last read is still that of the other user's event. It
    // names the container without the recurring part and the user it was read for.
    EXPECT_EQ(server_->reads.back(), "Client.Rights.Events other");
}

TEST_F(DayViewTest, PastedTextBecomesANewEventInEditing) {
    TwDayView& view = Start(1, {kThursday});
    PutText(gui::kFormatText, "Dentist");
    TwDispatchRequest request;
    request.URL = UString(u".rox:Paste");
    EXPECT_EQ(view.QueryDispatch(request), &view);
    // Column 2 and row 29 are Tuesday at 14:00, the row being 28 half hours after midnight.
    const TwDayGrid::Cell cell{2, 29};
    view.SelectCells(cell, cell);
    view.Execute(request.URL);
    ASSERT_NE(view.GetSelectedPiece(), nullptr);
    EXPECT_EQ(view.GetSelectedPiece()->Title, UString(u"Dentist"));
    EXPECT_TRUE(view.IsEditingTitle());
    EXPECT_TRUE(view.IsNewPiece());

    // A task on the clipboard replaces the text, and the view then does not offer Paste at all, so
    // another dispatcher may take the command.
    PutText(gui::RegisterFormat(gui::kScheduleItemFormat), ScheduleItem("task", "Tasks", "cal"));
    EXPECT_EQ(view.QueryDispatch(request), nullptr);
}

TEST_F(DayViewTest, ARefusedStoreKeepsThePieceChangedAndTellsOnce) {
    TwDayView& view = Start(1, {kThursday});
    Receive(view, {Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    TwEventPiece* piece = view.Layout().timedEventPieces.At(0);
    view.SelectPiece(piece, true);
    view.SetChainTitle(UString(u"Refused"), piece);
    (void)gui::test::TakeMessageBoxLog();
    // The server refuses from here on. Both losses of focus try to store and both fail, but the
    // exception must not pass out of the focus handler.
    server_->refuse = true;
    gui::test::MoveFocus(hosting_);
    view.OnFocusChange(true, false);
    EXPECT_NO_THROW(view.OnFocusChange(false, false));
    view.OnFocusChange(true, false);
    EXPECT_NO_THROW(view.OnFocusChange(false, false));
    EXPECT_TRUE(view.IsPieceChanged());
    EXPECT_EQ(view.GetSelectedPiece(), piece);
    Drain();
    const std::vector<gui::test::MessageBoxRecord> told = gui::test::TakeMessageBoxLog();
    // Two refusals of the same change make one box. Told each time, a user who moves between
    // windows would get the same message again and again.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].resId, TwDayView::kStoreFailedText);

    server_->refuse = false;
    view.OnFocusChange(true, false);
    view.OnFocusChange(false, false);
    ASSERT_EQ(server_->sent.size(), 1u);
    // The change was kept over both refusals, so the next loss of focus sends it without any
    // further edit.
    EXPECT_EQ(SentTitle(server_->sent[0]), "Refused");
    EXPECT_FALSE(view.IsPieceChanged());

    // A refusal told as the view goes still shows, after it has gone, and
    // names what refused.
    view.SetChainTitle(UString(u"Again"), piece);
    server_->refuse = true;
    view.OnFocusChange(true, false);
    view.OnFocusChange(false, false);
    // The component goes before the message has been shown, as that waits for an event. The box
    // therefore must not rely on the view, and its text has to be complete when it is queued.
    component_.reset();
    server_->refuse = false;
    Drain();
    const std::vector<gui::test::MessageBoxRecord> late = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].resId, TwDayView::kStoreFailedText);
    EXPECT_NE(late[0].text.find("not allowed"), std::string::npos) << late[0].text;
}

// A new event refused on Return and again by the click elsewhere stays in
// the view, unselected, through a reload (as when the server comes back);
// the next click stores it once, and an event selected meanwhile is not
// taken for it.
TEST_F(DayViewTest, ANewEventRefusedTwiceStaysThroughAReloadAndTheNextClickStoresIt) {
    TwDayView& view = Start(1, {kThursday});
    Load(view, {Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    const gui::Window window = view.GetWindow();
    (void)gui::test::TakeMessageBoxLog();
    server_->refuse = true;
    const TwDayGrid::Cell cell{view.Grid().ColumnOfDate(kThursday), view.Grid().SlotOfTime(Time(14, 0))};
    view.SelectCells(cell, cell);
    view.Execute(UString(u".rox:tw/TwV_NewEvent"));
    ASSERT_TRUE(view.IsEditingTitle());
    view.TitleEngine().SetText("Refused");
    PressKey(view, gui::kKeyReturn);
    // After the first refusal the piece is still the new, selected one. The click elsewhere is the
    // second attempt and lets go of it, whether or not it was stored.
    EXPECT_TRUE(view.IsNewPiece());
    LeftClick(window, InRow(view, kThursday, Time(17, 0)));
    Drain();
    EXPECT_EQ(view.GetSelectedPiece(), nullptr);
    EXPECT_FALSE(view.IsNewPiece());
    // Unselected, the piece lives on in a list of its own. The selection is no longer what keeps
    // it, and a reload cannot bring it back, as the server does not know it.
    ASSERT_EQ(view.GetUnstoredPieces().size(), 1u);
    EXPECT_EQ(view.GetUnstoredPieces()[0]->Title, UString(u"Refused"));
    std::vector<gui::test::MessageBoxRecord> told = gui::test::TakeMessageBoxLog();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told[0].resId, TwDayView::kStoreFailedText);
    EXPECT_TRUE(server_->sent.empty());

    // The view fills again from the server: the unstored event stays.
    view.DaysShifted(0);
    Load(view, {Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    ASSERT_EQ(view.Layout().timedEventPieces.Count(), 2);
    ASSERT_EQ(view.GetUnstoredPieces().size(), 1u);
    // Read anew after the reload, since the pieces may have been rebuilt. Title and time are
    // compared in place of the pointer.
    const TwEventPiece* kept = view.GetUnstoredPieces()[0];
    EXPECT_EQ(kept->Title, UString(u"Refused"));
    EXPECT_EQ(kept->GetStart(), At(kThursday, 14));

    // The click on the stored event (elsewhere for the unstored one) stores
    // the unstored one, once; leaving the stored event, unchanged, sends
    // nothing: it is not taken for a new one.
    server_->refuse = false;
    // The layout's order is not relied on: whichever of the two is not the kept piece is the
    // stored one.
    const TwEventPiece* stored = view.Layout().timedEventPieces.At(0) == kept ? view.Layout().timedEventPieces.At(1)
                                                                                : view.Layout().timedEventPieces.At(0);
    LeftClick(window, PieceBody(view, *stored));
    EXPECT_FALSE(view.IsNewPiece());
    ASSERT_EQ(server_->sent.size(), 1u);
    // Type 2 is an insert, while a change to a stored event goes out as type 3. The unstored piece
    // has to be sent as new although another event is selected at that moment.
    EXPECT_EQ(server_->sent[0].Type, 2);
    EXPECT_EQ(SentTitle(server_->sent[0]), "Refused");
    LeftClick(window, InRow(view, kThursday, Time(18, 0)));
    Drain();
    EXPECT_EQ(server_->sent.size(), 1u);
    EXPECT_TRUE(view.GetUnstoredPieces().empty());
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

// A stored event renamed in the view, refused on the click elsewhere and so
// unselected, keeps the new title through a reload (as when the server comes
// back) and the next click stores it. When the record that comes in was
// changed meanwhile by someone else, it is not written over: it shows as
// stored, and a box tells what was kept and what was not saved.
TEST_F(DayViewTest, ARefusedChangeOfAStoredEventStaysThroughAReloadUnlessChangedMeanwhile) {
    for (const bool changedMeanwhile : {false, true}) {
        SCOPED_TRACE(changedMeanwhile ? "changed meanwhile" : "as it was");
        TwDayView& view = Start(1, {kThursday});
        Load(view, {Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
        const gui::Window window = view.GetWindow();
        TwEventPiece* piece = view.Layout().timedEventPieces.At(0);
        view.SelectPiece(piece, true);
        view.SetChainTitle(UString(u"Mine"), piece);
        (void)gui::test::TakeMessageBoxLog();
        // Cleared in each round, so what the earlier case stored does not count here.
        server_->sent.clear();
        server_->refuse = true;
        LeftClick(window, InRow(view, kThursday, Time(17, 0)));
        Drain();
        EXPECT_EQ(view.GetSelectedPiece(), nullptr);
        // The piece no longer counts as changed once it is unselected; the change has moved to the
        // list of refused ones, which goes by uid.
        EXPECT_FALSE(view.IsPieceChanged());
        std::vector<gui::test::MessageBoxRecord> told = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].resId, TwDayView::kStoreFailedText);
        EXPECT_EQ(view.GetRefusedChanges(), std::vector<UString>{UString(u"e")});

        // The view fills again from the server.
        view.DaysShifted(0);
        // The same uid comes back either as it was or moved to 12:00. The view has to compare the
        // record with the state the user's change was made on to tell the two apart.
        if (changedMeanwhile) Load(view, {Event(u"e", At(kThursday, 12), At(kThursday, 13), false)});
        else Load(view, {Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
        ASSERT_EQ(view.Layout().timedEventPieces.Count(), 1);
        const TwEventPiece* shown = view.Layout().timedEventPieces.At(0);
        Drain();
        told = gui::test::TakeMessageBoxLog();
        if (changedMeanwhile) {
            EXPECT_EQ(shown->Title, UString(u"title"));
            EXPECT_EQ(shown->GetStart(), At(kThursday, 12));
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].resId, TwDayView::kChangedMeanwhileText);
            // The box has to name the title that was given up, as this is the last place where the
            // user's text still exists.
            EXPECT_NE(told[0].text.find("Mine"), std::string::npos) << told[0].text;
            EXPECT_TRUE(view.GetRefusedChanges().empty());
        } else {
            EXPECT_EQ(shown->Title, UString(u"Mine"));
            EXPECT_EQ(shown->GetStart(), At(kThursday, 10));
            EXPECT_TRUE(told.empty());
        }

        // The next click elsewhere stores the kept change once, and only it.
        server_->refuse = false;
        server_->sent.clear();
        // Two clicks, so a change that is not taken off the list after its store would be sent
        // twice.
        LeftClick(window, InRow(view, kThursday, Time(18, 0)));
        LeftClick(window, InRow(view, kThursday, Time(19, 0)));
        Drain();
        if (changedMeanwhile) {
            EXPECT_TRUE(server_->sent.empty());
        } else {
            ASSERT_EQ(server_->sent.size(), 1u);
            EXPECT_EQ(server_->sent[0].Type, 3);
            EXPECT_EQ(SentTitle(server_->sent[0]), "Mine");
        }
        EXPECT_TRUE(view.GetRefusedChanges().empty());
        EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
        // A fresh view for the next case.
        component_ = std::make_unique<TwEventViewComponent>(*frame_, hosting_, UString(u"dayview"),
                                                            frame_->GetLocalDataView());
    }
}

TEST_F(DayViewTest, ANewEventOrAChangeRefusedForWantOfRightsNamesThatReason) {
    // New and changed events are stored by different paths, so both have to bring the reason into
    // the message.
    for (const bool fresh : {true, false}) {
        SCOPED_TRACE(fresh ? "new event" : "changed title");
        TwDayView& view = Start(1, {kThursday});
        if (fresh) {
            view.SelectCells({4, 25}, {4, 26});
            view.Grid().cursorCell = {4, 26};
            view.Execute(UString(u".rox:tw/TwV_NewEvent"));
            ASSERT_TRUE(view.IsEditingTitle());
            view.TitleEngine().SetText("Lunch");
        } else {
            Receive(view, {Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
            TwEventPiece* piece = view.Layout().timedEventPieces.At(0);
            view.SelectPiece(piece, true);
            view.SetChainTitle(UString(u"Not mine"), piece);
        }
        (void)gui::test::TakeMessageBoxLog();
        // A denial for want of rights, as opposed to the refusal used before. It is lifted before
        // the drain, so that nothing done later is denied as well.
        server_->deny = true;
        if (fresh) {
            PressKey(view, gui::kKeyReturn);
        } else {
            gui::test::MoveFocus(hosting_);
            view.OnFocusChange(true, false);
            view.OnFocusChange(false, false);
        }
        server_->deny = false;
        Drain();
        const std::vector<gui::test::MessageBoxRecord> told = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].resId, TwDayView::kStoreFailedText);
        EXPECT_NE(told[0].text.find("right"), std::string::npos) << told[0].text;
        EXPECT_TRUE(server_->sent.empty());
        // A fresh view for the next case; this one stores what it kept.
        component_ = std::make_unique<TwEventViewComponent>(*frame_, hosting_, UString(u"dayview"),
                                                            frame_->GetLocalDataView());
        Drain();
        server_->sent.clear();
    }
}

TEST_F(DayViewTest, TheSelectedEventsControllerGoesWithItsEvent) {
    Record event = Event(u"e", At(kThursday, 10), At(kThursday, 11), false);
    TwDayView& view = StartTall({event});
    view.PreparePaint();
    const TwEventPiece* piece = view.Layout().timedEventPieces.At(0);
    const gui::Point body{piece->Rect.left + 10, piece->Rect.top + view.GetOriginY() + 10};
    gui::test::SendMouse(view.GetWindow(), gui::EventKind::kMouseButtonDown, body, gui::kMouseLeft);
    gui::test::SendMouse(view.GetWindow(), gui::EventKind::kMouseButtonUp, body, gui::kMouseLeft);
    // The click gives the view a controller for the event, which serves commands such as opening
    // or deleting it.
    ASSERT_NE(view.GetItemController(), nullptr);
    EXPECT_EQ(view.GetItemController()->GetUid(), UString(u"e"));

    Send(view, {Event(u"e", At(kThursday, 10), At(kThursday, 11), false, TwClientDataView::kRemove)}, 0);
    EXPECT_EQ(view.Layout().timedEventPieces.Count(), 0);
    // The controller holds on to the record, so it has to go in the same step as the event. Left
    // behind, it would serve the next command with a record that has been freed.
    EXPECT_EQ(view.GetItemController(), nullptr);
    EXPECT_EQ(view.GetSelectedPiece(), nullptr);
    // Nothing serves the freed record now.
    (void)DispatchCommand(&component_->GetChain(), UString(u".rox:tw/edit"));
    Drain();
}

// ---- the event selection drawn ----

namespace {

// What the grab shows of a timed piece: its left frame, the inside of the
// handle bars above and below, and its body (window pixels).
struct BoxPixels {
    gui::Color frame;
    gui::Color handleAbove;
    gui::Color handleBelow;
    gui::Color body;
};

BoxPixels PixelsOf(const gui::Image& image, const TwDayView& view, const TwEventPiece& piece) {
    const gui::Rect& r = piece.Rect;
    // The points are fixed offsets from the box: six pixels in from the right, where no text
    // reaches, and three above and below, inside the handle bars of a selected piece.
    const int32_t oy = view.GetOriginY();
    const int32_t x = r.right - 6;
    return {image.GetPixel({r.left, (r.top + r.bottom) / 2 + oy}), image.GetPixel({x, r.top - 3 + oy}),
            image.GetPixel({x, r.bottom + 3 + oy}), image.GetPixel({x, (r.top + r.bottom) / 2 + oy})};
}

gui::Color SelectionColor(const TwDayView& view) {
    // Asked at the moment of the comparison, since the window system decides whether the test
    // window really has the focus.
    const gui::StyleSettings style = gui::Settings::GetStyle();
    return view.HasFocus() ? style.highlight : style.inactiveSelection;
}

}  // namespace

TEST_F(DayViewTest, AClickedEventStaysDrawnWithItsHandles) {
    TwDayView& view = StartTall({Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    view.PreparePaint();
    const TwEventPiece* piece = view.Layout().timedEventPieces.At(0);
    ASSERT_NE(piece, nullptr);
    const gui::StyleSettings style = gui::Settings::GetStyle();
    // The picture before the click fixes the unselected look. The handle pixels are just required
    // not to be in the selection colour, as what lies there depends on the cells.
    const BoxPixels before = PixelsOf(GrabView(view), view, *piece);
    EXPECT_EQ(before.frame, style.dark);
    EXPECT_EQ(before.body, style.face);
    EXPECT_NE(before.handleAbove, SelectionColor(view));

    const gui::Point body{piece->Rect.left + 10, piece->Rect.top + view.GetOriginY() + 10};
    gui::test::SendMouse(view.GetWindow(), gui::EventKind::kMouseButtonDown, body, gui::kMouseLeft);
    gui::test::SendMouse(view.GetWindow(), gui::EventKind::kMouseButtonUp, body, gui::kMouseLeft);
    ASSERT_EQ(view.GetSelectedPiece(), piece);
    const BoxPixels after = PixelsOf(GrabView(view), view, *piece);
    EXPECT_EQ(after.frame, style.dark);
    // A selected box has a light body, an unselected one the face colour. Frame and handles are
    // checked beside it, because each is drawn in a step of its own.
    EXPECT_EQ(after.body, style.light);
    EXPECT_EQ(after.handleAbove, SelectionColor(view));
    EXPECT_EQ(after.handleBelow, SelectionColor(view));

    // A press on empty cells takes the handles away again.
    const gui::Point empty = InRow(view, kThursday - 2, Time(13, 0));
    gui::test::SendMouse(view.GetWindow(), gui::EventKind::kMouseButtonDown, empty, gui::kMouseLeft);
    gui::test::SendMouse(view.GetWindow(), gui::EventKind::kMouseButtonUp, empty, gui::kMouseLeft);
    const BoxPixels again = PixelsOf(GrabView(view), view, *piece);
    EXPECT_EQ(again.frame, style.dark);
    EXPECT_EQ(again.body, style.face);
    EXPECT_NE(again.handleAbove, SelectionColor(view));
}

TEST_F(DayViewTest, AnEventStaysInTheWeekWhileItsItemFormHasTheFocus) {
    TwDayView& view = StartTall({Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    view.PreparePaint();
    TwEventPiece* piece = view.Layout().timedEventPieces.At(0);
    const gui::Point body{piece->Rect.left + 10, piece->Rect.top + view.GetOriginY() + 10};
    gui::test::SendMouse(view.GetWindow(), gui::EventKind::kMouseButtonDown, body, gui::kMouseLeft);
    gui::test::SendMouse(view.GetWindow(), gui::EventKind::kMouseButtonUp, body, gui::kMouseLeft);
    ASSERT_EQ(view.GetSelectedPiece(), piece);
    // The event's form opens beside the view and takes the focus (a window
    // of the frame stands in for it); then it stores the event, which comes
    // back changed.
    gui::test::MoveFocus(hosting_);
    view.OnFocusChange(false, false);
    EXPECT_EQ(view.GetSelectedPiece(), piece);
    // The longer end makes the update a real change. The piece must be the same object afterwards,
    // or the selection would point at one that is gone.
    Send(view, {Event(u"e", At(kThursday, 10), At(kThursday, 11, 30), false, TwClientDataView::kUpdate)}, 1);
    ASSERT_EQ(view.Layout().timedEventPieces.At(0), piece);
    EXPECT_EQ(view.GetSelectedPiece(), piece);
    view.PreparePaint();
    const BoxPixels shown = PixelsOf(GrabView(view), view, *piece);
    const gui::StyleSettings style = gui::Settings::GetStyle();
    EXPECT_EQ(shown.frame, style.dark);
    EXPECT_EQ(shown.body, style.light);
    // The inactive colour is named outright here, without SelectionColor, as the focus was moved
    // away and the handles have to show it.
    EXPECT_EQ(shown.handleAbove, style.inactiveSelection);
    EXPECT_EQ(shown.handleBelow, style.inactiveSelection);
}

TEST_F(DayViewTest, ASearchHitSelectsItsEventAndDeselectsTheOldOne) {
    TwDayView& view = StartTall({Event(u"a", At(kThursday, 10), At(kThursday, 11), false),
                                 Event(u"b", At(kThursday - 2, 12), At(kThursday - 2, 13), false)});
    view.PreparePaint();
    // Both pieces are looked up by uid, so the order of the records in the layout does not matter.
    TwEventPiece* a = view.FindEventByUid(UString(u"a"))->FirstPiece;
    TwEventPiece* b = view.FindEventByUid(UString(u"b"))->FirstPiece;
    const gui::Point body{a->Rect.left + 10, a->Rect.top + view.GetOriginY() + 10};
    gui::test::SendMouse(view.GetWindow(), gui::EventKind::kMouseButtonDown, body, gui::kMouseLeft);
    gui::test::SendMouse(view.GetWindow(), gui::EventKind::kMouseButtonUp, body, gui::kMouseLeft);
    ASSERT_EQ(view.GetSelectedPiece(), a);
    // An unsaved change on the old event shows whether the switch stores it or loses it.
    view.SetChainTitle(UString(u"Renamed"), a);

    view.SelectByUid(UString(u"b"));
    EXPECT_TRUE(view.IsSelected(UString(u"b")));
    EXPECT_FALSE(view.IsSelected(UString(u"a")));
    // A hit selects by uid. There is no clicked piece then, although the event itself counts as
    // selected and is drawn so; callers must not take the null for "nothing selected".
    EXPECT_EQ(view.GetSelectedPiece(), nullptr);
    EXPECT_TRUE(view.IsPieceSelected(*b));
    EXPECT_FALSE(view.IsPieceSelected(*a));
    // The old event's change is stored on the way out.
    ASSERT_EQ(server_->sent.size(), 1u);
    EXPECT_EQ(SentTitle(server_->sent[0]), "Renamed");
    ASSERT_NE(view.GetItemController(), nullptr);
    EXPECT_EQ(view.GetItemController()->GetUid(), UString(u"b"));

    const gui::Image image = GrabView(view);
    EXPECT_EQ(PixelsOf(image, view, *b).handleAbove, SelectionColor(view));
    EXPECT_NE(PixelsOf(image, view, *a).handleAbove, SelectionColor(view));
}

TEST_F(DayViewTest, AStoredNewEventComesBackSelected) {
    TwDayView& view = StartTall({});
    view.SelectCells({4, 25}, {4, 26});
    view.Grid().cursorCell = {4, 26};
    view.Execute(UString(u".rox:tw/TwV_NewEvent"));
    ASSERT_TRUE(view.IsEditingTitle());
    view.TitleEngine().SetText("Lunch");
    PressKey(view, gui::kKeyReturn);
    ASSERT_EQ(server_->sent.size(), 1u);
    ASSERT_NE(view.GetSelection(), nullptr);
    ASSERT_EQ(view.GetSelection()->size(), 1u);
    // The view gave the new event its uid when it stored it and selected that uid. The name is
    // kept here, so the answer from the server can carry it.
    const UString uid = view.GetSelection()->front();
    EXPECT_EQ(view.GetSelectedPiece(), nullptr);

    // The server's insert notice brings it back, and it is the selected piece.
    const std::u16string uidText(uid.View());
    Send(view, {Event(uidText.c_str(), At(kThursday, 12), At(kThursday, 13), false)}, 1);
    const TwVEvent* record = view.FindEventByUid(uid);
    ASSERT_NE(record, nullptr);
    // The piece becomes the selected one as the record arrives, without a click, so the user can
    // go on with the event just entered.
    EXPECT_EQ(view.GetSelectedPiece(), record->FirstPiece);
    EXPECT_NE(view.GetSelectedPiece(), nullptr);
    EXPECT_FALSE(view.Grid().timeSelectionActive);
    EXPECT_EQ(PixelsOf(GrabView(view), view, *record->FirstPiece).handleAbove, SelectionColor(view));
}

TEST_F(DayViewTest, TheSmallCalendarFollowsTheModeAndTheDates) {
    TwSmallCalendarOptions small;
    // Week numbers and events are switched off, so the control shows dates alone and asks the
    // server nothing for busy days.
    small.ShowWeekNumbers = 0;
    small.ShowEvents = 0;
    auto calendar = std::make_unique<TwCalendarControl>(*frame_, UString(u"BusyDays.Client.Rights.Events"),
                                                        UString(), &small);
    component_->SetCalendarControl(calendar.get());
    // The control fills a date list, which is copied to a vector so that it can be compared in one
    // step with Days and with written lists.
    const auto selected = [&] {
        CDateList dates(0, 5);
        calendar->GetSelectedDates(dates);
        std::vector<Date> out;
        for (uint16_t i = 0; i < dates.Count(); ++i) out.push_back(dates.At(i));
        return out;
    };
    TwDayView& view = Start(1, {kThursday});
    Drain();
    // The view's start brings the calendar to the week.
    EXPECT_EQ(selected(), Days(kThursday - 3, 7));
    // The current date is the month's first day and not a selected one; it tells which month the
    // control has turned to.
    EXPECT_EQ(calendar->GetCurrentDate(), Date(20260501));

    view.SetViewMode(0);
    EXPECT_EQ(selected().size(), 1u);
    view.ShowDate(Date(20260715));
    EXPECT_EQ(selected(), std::vector<Date>{Date(20260715)});
    view.AddOrRemoveShownDate(Date(20260717), true);
    EXPECT_EQ(selected(), (std::vector<Date>{Date(20260715), Date(20260717)}));
    view.SetViewMode(1);
    // The two single dates give way to the week of the first, Monday 13 to Sunday 19 July, and the
    // control has to follow both the mode and the dates.
    EXPECT_EQ(selected(), Days(Date(20260713), 7));
    EXPECT_EQ(calendar->GetCurrentDate(), Date(20260701));
    // The component has just a plain pointer to the control. It is withdrawn here, as the control
    // dies at the end of this function and the component lives on until TearDown.
    component_->SetCalendarControl(nullptr);
}


TEST_F(DayViewTest, MarkingWorkTimeStoresTheUsersEntriesOnce) {
    TwDayView& view = Start(1, {kThursday});
    ASSERT_TRUE(AddThursdayWorkTime(view, Time(8, 0), Time(10, 0)));
    view.WorkTime().relayout();
    // The two flags differ because the end is a border and not a cell: 12:00 as an end means the
    // row from 11:30, while as a start it would be the row from 12:00.
    const auto select = [&view](Time from, Time to) {
        view.Grid().timeSelectionActive = 1;
        view.Grid().selectionStart = view.Grid().CellOfDateTime(DateTime(kThursday, from), true);
        view.Grid().selectionEnd = view.Grid().CellOfDateTime(DateTime(kThursday, to), false);
    };
    const auto state = [&view](Time time) {
        return view.Grid().GetCellState(view.Grid().CellOfDateTime(DateTime(kThursday, time), true));
    };

    // Without a time selection nothing happens.
    view.Grid().timeSelectionActive = 0;
    // Checked before any selection is made. False means that nothing was sent and the command has
    // nothing to report.
    EXPECT_FALSE(view.MarkWorkTime(true));

    select(Time(9, 0), Time(12, 0));
    EXPECT_TRUE(view.MarkWorkTime(true));
    ASSERT_EQ(server_->sent.size(), 1u);
    const TwPropertySetUpdate& update = server_->sent[0];
    EXPECT_EQ(update.Type, 3);
    EXPECT_EQ(update.Uid, UString(u"cal"));
    ASSERT_EQ(update.Values.Count(), 1);
    EXPECT_EQ(update.Values.At(0)->PropertyName, UString(u"TimeModifiers"));
    // 9:00 to 12:00 overlaps the entry from 8:00 to 10:00, and the two become one from 8:00 to
    // 12:00. Two entries over each other would make later splits leave parts behind.
    EXPECT_EQ(WorkEntries(view.WorkTime().timeModifiers), "4 8000000-12000000");
    // The selection stays; the cells wait for the stored record.
    EXPECT_EQ(view.Grid().timeSelectionActive, 1);
    EXPECT_EQ(state(Time(11, 0)), TwDayGrid::kFreeTime);

    // Already work time, through the command: nothing stored, the selection
    // goes.
    select(Time(9, 0), Time(10, 0));
    view.Execute(UString(u".rox:tw/TwV_mark_as_worktime"));
    EXPECT_EQ(server_->sent.size(), 1u);
    EXPECT_EQ(view.Grid().timeSelectionActive, 0);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    // Free time inside the entry splits it.
    select(Time(10, 0), Time(11, 0));
    view.Execute(UString(u".rox:tw/TwV_mark_as_freetime"));
    EXPECT_EQ(server_->sent.size(), 2u);
    // Taking 10:00 to 11:00 out of 8:00 to 12:00 leaves two parts. The later one stands first in
    // the list, and the expected text keeps that order.
    EXPECT_EQ(WorkEntries(view.WorkTime().timeModifiers), "4 11000000-12000000, 4 8000000-10000000");
}

TEST_F(DayViewTest, ARefusedWorkTimeStoreRestoresTheEntriesAndTells) {
    TwDayView& view = Start(1, {kThursday});
    ASSERT_TRUE(AddThursdayWorkTime(view, Time(8, 0), Time(17, 0)));
    view.Grid().timeSelectionActive = 1;
    view.Grid().selectionStart = view.Grid().CellOfDateTime(DateTime(kThursday, Time(10, 0)), true);
    view.Grid().selectionEnd = view.Grid().CellOfDateTime(DateTime(kThursday, Time(11, 0)), false);
    (void)gui::test::TakeMessageBoxLog();

    server_->refuse = true;
    // True although the store failed: there was a selection to mark and an attempt was made. The
    // entries and the box tell how it ended.
    EXPECT_TRUE(view.MarkWorkTime(false));
    // The local list was already split when the server refused. It has to go back to 8:00 to
    // 17:00, or the view would colour hours the server does not know.
    EXPECT_EQ(WorkEntries(view.WorkTime().timeModifiers), "4 8000000-17000000");
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwDayView::kWorkTimeNotStoredText);
    EXPECT_NE(boxes[0].text.find("not allowed"), std::string::npos) << boxes[0].text;

    // The next mark starts from the restored entries.
    server_->refuse = false;
    view.Grid().selectionStart = view.Grid().CellOfDateTime(DateTime(kThursday, Time(7, 0)), true);
    view.Grid().selectionEnd = view.Grid().CellOfDateTime(DateTime(kThursday, Time(9, 0)), false);
    EXPECT_TRUE(view.MarkWorkTime(false));
    // Free time from 7:00 to 9:00 covers the entry's first hour, so it is cut to start at 9:00.
    // From the split entries of the refused attempt the text would show two parts.
    EXPECT_EQ(WorkEntries(view.WorkTime().timeModifiers), "4 9000000-17000000");
    EXPECT_EQ(server_->sent.size(), 1u);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

TEST_F(DayViewTest, TheTimeZoneRecordIsFoundByNameWithItsThreeProperties) {
    // The lookup goes by the class name, which is how forms find their records. It returns a
    // general type, so the cast is right only if that name is registered as an object class.
    auto* cls = static_cast<TwObjectClass*>(TwTypeRegistry::Find(UString(u"TwVTimeZoneDlgObject")));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls, GetTwVTimeZoneDlgObjectClass());
    EXPECT_EQ(cls->GetVersion(), 0u);
    ASSERT_EQ(cls->GetPropertyCount(), 3);
    const char16_t* names[] = {u"TimeZoneUid", u"TimeZoneUid_Add", u"AddTimeZone_Check"};
    // The index is compared as well as the presence, so the order of the properties is fixed too.
    for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(cls->FindProperty(UString(names[i])), i);

    TwVTimeZoneDlgObject from;
    from.TimeZoneUid = UString(u"CET(Europe/Berlin)");
    from.TimeZoneUid_Add = UString(u"+06(Asia/Dhaka)");
    from.AddTimeZone_Check = 1;
    TwVTimeZoneDlgObject to;
    // Copies property by property over the names and not member by member; a property left out of
    // the class description would stay at its default here.
    to.AssignByName(from);
    EXPECT_EQ(to.TimeZoneUid, from.TimeZoneUid);
    EXPECT_EQ(to.TimeZoneUid_Add, from.TimeZoneUid_Add);
    EXPECT_EQ(to.AddTimeZone_Check, 1);
}

TEST_F(DayViewTest, TheTimeZoneDialogShowsTheSecondZoneOnlyWhenConfirmed) {
    RegisterFormControlCreators();  // the form's controls, as at library start
    TwEventViewOptions& options = UseOptions();
    TwDayView& view = Start(1, {kThursday});
    options.DayRegionHeight = static_cast<uint16_t>(view.Grid().dayRegionHeight);
    TwOptions& config = TwClientSession::Get().GetOptions();
    const UString ownBefore = config.TimeZoneUid;
    ASSERT_EQ(view.Grid().columnX[1], 40);
    (void)gui::test::TakeDialogLog();

    // The first run ticks the box and cancels. The dialog works on a record of its own, so nothing
    // of it may reach the grid.
    gui::test::ScriptDialog({"AddTimeZone_Check=1", "!Cancel"});
    view.ExecuteTimeZoneDialog();
    EXPECT_EQ(view.Grid().secondZoneShown, 0);
    EXPECT_EQ(view.Grid().columnX[1], 40);

    gui::test::ScriptDialog({"AddTimeZone_Check=1", "!Ok"});
    view.ExecuteTimeZoneDialog();
    const auto log = gui::test::TakeDialogLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].outcome, "ended 0");
    EXPECT_EQ(log[1].outcome, "ended 1");
    EXPECT_EQ(view.Grid().secondZoneShown, 1);
    // The ruler takes its second half from the day columns.
    EXPECT_EQ(view.Grid().columnX[1], 79);
    // The own zone was not touched in the dialog, and confirming must not write it back in another
    // form.
    EXPECT_EQ(config.TimeZoneUid, ownBefore);
    // The options wait for the view state.
    EXPECT_EQ(options.NumberOfTimeZones, 1);
}

TEST_F(DayViewTest, AConfirmedTimeZoneChoiceTakesWhatChanged) {
    TwEventViewOptions& options = UseOptions();
    TwDayView& view = Start(1, {kThursday});
    TwOptions& config = TwClientSession::Get().GetOptions();
    const UString berlin(u"CET(Europe/Berlin)");
    const UString dhaka(u"+06(Asia/Dhaka)");
    const UString configured = config.TimeZoneUid;
    config.TimeZoneUid = berlin;

    TwVTimeZoneDlgObject chosen;
    chosen.TimeZoneUid = berlin;
    chosen.TimeZoneUid_Add = berlin;
    // The arguments after the record are the own zone, the second zone and whether it was shown,
    // all as they were before the dialog. The result has one bit for each that differs, and 0
    // means nothing needs painting.
    EXPECT_EQ(view.ApplyTimeZoneChoice(chosen, berlin, berlin, false), 0u);

    // Set by hand, so the next call can be seen to clear it. A new second zone makes the offset
    // between the two wrong.
    view.Grid().timeZones.offsetValid = 1;
    chosen.TimeZoneUid_Add = dhaka;
    EXPECT_EQ(view.ApplyTimeZoneChoice(chosen, berlin, berlin, false), TwDayView::kSecondZoneChanged);
    EXPECT_EQ(view.Grid().timeZones.secondZoneUid, dhaka);
    EXPECT_EQ(view.Grid().timeZones.offsetValid, 0);

    // An empty own zone keeps the configuration's.
    chosen.TimeZoneUid = UString();
    EXPECT_EQ(view.ApplyTimeZoneChoice(chosen, berlin, dhaka, false), 0u);
    EXPECT_EQ(config.TimeZoneUid, berlin);
    // So does an empty second zone, read from a list the server left empty.
    chosen.TimeZoneUid_Add = UString();
    EXPECT_EQ(view.ApplyTimeZoneChoice(chosen, berlin, dhaka, false), 0u);
    EXPECT_EQ(view.Grid().timeZones.secondZoneUid, dhaka);
    chosen.TimeZoneUid_Add = dhaka;

    chosen.TimeZoneUid = dhaka;
    chosen.AddTimeZone_Check = 1;
    // Two bits at once, for the own zone and for showing the second. The second zone itself is
    // unchanged and adds none.
    EXPECT_EQ(view.ApplyTimeZoneChoice(chosen, berlin, dhaka, false),
              TwDayView::kOwnZoneChanged | TwDayView::kSecondZoneShownChanged);
    EXPECT_EQ(config.TimeZoneUid, dhaka);
    EXPECT_EQ(view.Grid().secondZoneShown, 1);

    // The view options wait for the view state.
    EXPECT_EQ(options.NumberOfTimeZones, 1);
    EXPECT_TRUE(options.TimeZone2.IsEmpty());
    // The choice lives in the grid until this call. Two zones and the second one's uid then go
    // into the options together.
    view.SaveViewState();
    EXPECT_EQ(options.NumberOfTimeZones, 2);
    EXPECT_EQ(options.TimeZone2, dhaka);
    // The zone is the session's and not the test's, so the configured one is put back.
    config.TimeZoneUid = configured;
}

TEST_F(DayViewTest, ConfirmingTheTimeZoneDialogUntouchedChangesNothing) {
    RegisterFormControlCreators();
    TwEventViewOptions& options = UseOptions();
    TwDayView& view = Start(1, {kThursday});
    options.DayRegionHeight = static_cast<uint16_t>(view.Grid().dayRegionHeight);
    TwOptions& config = TwClientSession::Get().GetOptions();
    const UString configured = config.TimeZoneUid;
    config.TimeZoneUid = UString(u"CET(Europe/Berlin)");
    // The second zone starts out empty, and that is what makes the case delicate: its list still
    // has to show something, namely the own zone.
    ASSERT_TRUE(view.Grid().timeZones.secondZoneUid.IsEmpty());
    // Earlier paints are drained before the log starts; they would otherwise be taken for marks
    // made by the dialog.
    Drain();
    (void)gui::test::TakeDialogLog();
    gui::test::StartInvalidationLog();

    // The second list offers the own zone; OK without changes takes nothing.
    gui::test::ScriptDialog({"!Ok"});
    // Comparing the chosen second zone with the empty stored one would find a difference. The view
    // must compare it with what the list showed at first.
    view.ExecuteTimeZoneDialog();
    const auto log = gui::test::TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].outcome, "ended 1");
    EXPECT_TRUE(view.Grid().timeZones.secondZoneUid.IsEmpty());
    EXPECT_EQ(view.Grid().secondZoneShown, 0);
    EXPECT_EQ(config.TimeZoneUid, UString(u"CET(Europe/Berlin)"));
    // Read before the log is stopped. Nothing changed, so the window must not have been marked at
    // all.
    EXPECT_TRUE(gui::test::TakeInvalidations(view.GetWindow()).empty());
    gui::test::StopInvalidationLog();
    config.TimeZoneUid = configured;
}

TEST_F(DayViewTest, BothZoneListsOfTheDialogOfferTheServersZones) {
    RegisterFormControlCreators();
    TwEventViewOptions& options = UseOptions();
    auto zones = tools::Make<ZoneServer>();
    zones->zones = {{UString(u"+06(Asia/Dhaka)"), UString(u"Dhaka time")},
                    {UString(u"CET(Europe/Berlin)"), UString(u"Central European time")}};
    const ZoneSource source(binding::Reference<XRemoteScheduleDataView>(zones.get()));
    TwDayView& view = Start(1, {kThursday});
    options.DayRegionHeight = static_cast<uint16_t>(view.Grid().dayRegionHeight);
    // The dialog lists the zones of the window's own server.
    local_->Attach(binding::Reference<XRemoteScheduleDataView>(zones.get()), {});
    TwOptions& config = TwClientSession::Get().GetOptions();
    const UString configured = config.TimeZoneUid;
    const UString berlin(u"CET(Europe/Berlin)");
    const UString dhaka(u"+06(Asia/Dhaka)");

    // Each list is picked from by the zone's description; the stored value
    // is the zone's uid.
    struct Case {
        std::string step;
        UString own;
        UString second;
    };
    const Case cases[] = {
        {"TimeZoneUid_Add=Dhaka time", berlin, dhaka},
        {"TimeZoneUid=Dhaka time", dhaka, UString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Both zones are set back for each case, as the dialog before changed one of them.
        config.TimeZoneUid = berlin;
        view.Grid().timeZones.SetSecondZone(UString());
        (void)gui::test::TakeDialogLog();
        gui::test::ScriptDialog({c.step, "!Ok"});
        view.ExecuteTimeZoneDialog();
        const auto log = gui::test::TakeDialogLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].outcome, "ended 1");
        // A choice in one list leaves the other alone. In the second case the second zone stays
        // empty, although its list showed the own zone when the dialog opened.
        EXPECT_EQ(config.TimeZoneUid, c.own);
        EXPECT_EQ(view.Grid().timeZones.secondZoneUid, c.second);
    }
    config.TimeZoneUid = configured;
    // Attached again to the fixture's server before the end, so the fixture finishes with the
    // server it started with.
    local_->Attach(binding::Reference<XRemoteScheduleDataView>(server_.get()), {});
}

TEST_F(DayViewTest, TheTimeZoneDialogListsTheZonesOfTheViewsOwnServer) {
    // As in a schedule window: no dialog of the explorer installed a source.
    RegisterFormControlCreators();
    // Stated first, because a source left over by an earlier test would fill the lists and hide
    // what this test looks for.
    ASSERT_EQ(TwPropertyValueTexts::GetDefaultDataViewSource(), nullptr);
    auto zones = tools::Make<ZoneScheduleView>();
    zones->zones = {{UString(u"CET(Europe/Berlin)"), UString(u"Central European time")},
                    {UString(u"+06(Asia/Dhaka)"), UString(u"Dhaka time")}};
    const UString berlin(u"CET(Europe/Berlin)");
    TwVTimeZoneDlgObject record;
    record.TimeZoneUid = berlin;
    record.AddTimeZone_Check = 0;
    // The second zone starts as the own one, as the view passes it in, so the change to the other
    // zone can only come from the script.
    record.TimeZoneUid_Add = berlin;
    test_support::TempFolder pictures("tz-dialog");
    ASSERT_TRUE(pictures.IsValid());
    (void)gui::test::TakeDialogLog();
    gui::test::ScriptDialog({"AddTimeZone_Check=1", "TimeZoneUid_Add=Dhaka time", "!Grab=" + pictures.In("zones.png"),
                             "!Ok"});
    {
        // The dialog stands in a block of its own. Its destructor takes back the source it
        // installed, and the last expectation looks at that after the block.
        TwVTimeZoneDlg dialog(gui::Window(), LocalDataViewRef{binding::Reference<XScheduleDataView>(zones.get()), nullptr},
                              record);
        EXPECT_EQ(dialog.Execute(), 1);
    }
    const auto log = gui::test::TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].outcome, "ended 1");
    EXPECT_EQ(record.TimeZoneUid, berlin);
    EXPECT_EQ(record.TimeZoneUid_Add, UString(u"+06(Asia/Dhaka)"));
    EXPECT_EQ(TwPropertyValueTexts::GetDefaultDataViewSource(), nullptr);  // gone with the dialog
}

TEST_F(DayViewTest, ANewOwnZoneReachesTheSessionsDataViews) {
    TwDayView& view = Start(1, {kThursday});
    TwOptions& config = TwClientSession::Get().GetOptions();
    const UString configured = config.TimeZoneUid;
    const UString berlin(u"CET(Europe/Berlin)");
    const UString dhaka(u"+06(Asia/Dhaka)");
    config.TimeZoneUid = berlin;
    // Opened after the own zone was set, so the session's view starts with it. The handle is kept
    // and asked again later, which shows that the same view is told and not a new one made.
    std::shared_ptr<TwServerConnection> context = OpenLocalCalendar();
    ASSERT_TRUE(context);
    const LocalDataViewRef seen = context->GetDataView(false);
    ASSERT_NE(seen.object, nullptr);
    ASSERT_NE(seen.object->GetTimeZoneUid(), dhaka);

    TwVTimeZoneDlgObject chosen;
    chosen.TimeZoneUid = dhaka;
    chosen.TimeZoneUid_Add = berlin;
    // The view applies the choice to the configuration and to the open data views in one step. A
    // view left with the old zone would go on converting times by it.
    EXPECT_EQ(view.ApplyTimeZoneChoice(chosen, berlin, berlin, false), TwDayView::kOwnZoneChanged);
    EXPECT_EQ(seen.object->GetTimeZoneUid(), dhaka);

    // An empty own zone reaches no view.
    chosen.TimeZoneUid = UString();
    EXPECT_EQ(view.ApplyTimeZoneChoice(chosen, dhaka, berlin, false), 0u);
    EXPECT_EQ(seen.object->GetTimeZoneUid(), dhaka);
    config.TimeZoneUid = configured;
}

// ---- keys ----

namespace {

bool DayKey(TwDayView& view, uint16_t code, uint16_t repeat = 0, char32_t character = 0) {
    // The repeat is the count a key event carries, with 0 for a single press. The character is
    // given only for keys that type; movement keys leave it 0.
    return view.KeyInput(gui::KeyEvent{code, repeat, character});
}

}  // namespace

TEST_F(DayViewTest, UpAndDownRunIntoNeighbourDaysAndStopAtTheEnds) {
    TwDayView& view = Start(1, {kThursday});
    // 48 half hours and the heading row, so row 48 is a day's last slot, from 23:30.
    ASSERT_EQ(view.Grid().rowCount, 49);
    struct Case {
        TwDayGrid::Cell from;
        uint16_t key;
        TwDayGrid::Cell want;
    };
    const Case cases[] = {
        {{2, 48}, gui::kKeyDown, {3, 1}},
        {{2, 1}, gui::kKeyUp, {1, 48}},
        {{7, 48}, gui::kKeyDown, {7, 48}},
        {{1, 1}, gui::kKeyUp, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.column << "," << c.from.row << " key " << c.key);
        // Selection and cursor are set together, as the keys start from the cursor and move the
        // selection with it.
        view.SelectCells(c.from, c.from);
        view.Grid().cursorCell = c.from;
        EXPECT_TRUE(DayKey(view, c.key));
        EXPECT_EQ(view.Grid().selectionStart, c.want);
        EXPECT_EQ(view.Grid().selectionEnd, c.want);
        EXPECT_EQ(view.Grid().cursorCell, c.want);
        // Each step can lead from the day's end to the next day's start, far outside the window,
        // so the view has to scroll along.
        EXPECT_EQ(view.IsCellRowVisible(c.want), 0);
    }
    // Down on a range of cells only shrinks it to its end.
    view.SelectCells({3, 4}, {3, 9});
    // The range ends at row 9 and the cursor goes there, not to row 10. The first press only gives
    // up the range; the next one would move.
    DayKey(view, gui::kKeyDown);
    EXPECT_EQ(view.Grid().selectionStart, (TwDayGrid::Cell{3, 9}));
    EXPECT_EQ(view.Grid().selectionEnd, (TwDayGrid::Cell{3, 9}));
}

TEST_F(DayViewTest, LeftAndRightPageTheDatesAtTheEdge) {
    TwDayView& view = Start(1, {kThursday});
    const Date monday(20260504);
    ASSERT_EQ(view.Grid().GetFirstShownDate(), monday);
    view.SelectCells({6, 5}, {6, 5});
    view.Grid().cursorCell = {6, 5};
    // Three days on from the second-last column run past the last one.
    DayKey(view, gui::kKeyRight, 3);
    EXPECT_EQ(view.Grid().GetFirstShownDate(), monday + 3);
    EXPECT_EQ(view.Grid().selectionStart, (TwDayGrid::Cell{6, 5}));
    EXPECT_TRUE(view.Grid().timeSelectionActive);
    EXPECT_FALSE(view.IsDataLoaded());
    // With Shift from column 6 there is still a column to the right, so the selection grows and
    // the dates stay as they are.
    DayKey(view, gui::kKeyRight | gui::kModShift);
    EXPECT_EQ(view.Grid().selectionEnd, (TwDayGrid::Cell{7, 5}));
    EXPECT_EQ(view.Grid().cursorCell, (TwDayGrid::Cell{7, 5}));
    EXPECT_EQ(view.Grid().GetFirstShownDate(), monday + 3);

    DayKey(view, gui::kKeyLeft | gui::kModControl);
    // Ctrl pages by the number of shown days, so one press goes seven back from monday + 3. A
    // count of 2 goes fourteen further, to monday - 18.
    EXPECT_EQ(view.Grid().GetFirstShownDate(), monday - 4);
    DayKey(view, gui::kKeyLeft | gui::kModControl, 2);
    EXPECT_EQ(view.Grid().GetFirstShownDate(), monday - 18);
    EXPECT_EQ(view.Grid().GetShownDayCount(), 7);
}

TEST_F(DayViewTest, ShiftArrowsMoveTheCursorsEndOfTheSelection) {
    TwDayView& view = Start(1, {kThursday});
    view.SelectCells({3, 10}, {3, 10});
    view.Grid().cursorCell = {3, 10};
    // The cursor stands on both ends of a single cell, and going left makes it the start. The end
    // stays where it was.
    DayKey(view, gui::kKeyLeft | gui::kModShift);
    EXPECT_EQ(view.Grid().selectionStart, (TwDayGrid::Cell{2, 10}));
    EXPECT_EQ(view.Grid().selectionEnd, (TwDayGrid::Cell{3, 10}));
    EXPECT_EQ(view.Grid().cursorCell, (TwDayGrid::Cell{2, 10}));
    // Two presses, from column 2 to 4: the first brings the cursor back onto the fixed end, the
    // second takes it past.
    DayKey(view, gui::kKeyRight | gui::kModShift);
    DayKey(view, gui::kKeyRight | gui::kModShift);
    // The start passed the end: the ends swap and the cursor stays on it.
    EXPECT_EQ(view.Grid().selectionStart, (TwDayGrid::Cell{3, 10}));
    EXPECT_EQ(view.Grid().selectionEnd, (TwDayGrid::Cell{4, 10}));
    EXPECT_EQ(view.Grid().cursorCell, (TwDayGrid::Cell{4, 10}));
    DayKey(view, gui::kKeyUp | gui::kModShift);
    // Row 9 lies above the start's row 10, but the end is in a later column. Cells are ordered by
    // day first and by row within the day, so nothing is swapped.
    EXPECT_EQ(view.Grid().selectionEnd, (TwDayGrid::Cell{4, 9}));
    EXPECT_EQ(view.Grid().selectionStart, (TwDayGrid::Cell{3, 10}));
}

TEST_F(DayViewTest, DownLeavesADaySelectionForTheFirstVisibleSlot) {
    TwDayView& view = Start(1, {kThursday});
    view.SelectDays(3, 3);
    view.Grid().cursorCell = {3, 0};
    // Up from a day selection has nowhere to go and must leave it as it is.
    DayKey(view, gui::kKeyUp);
    EXPECT_TRUE(view.Grid().daySelectionActive);
    EXPECT_FALSE(view.Grid().timeSelectionActive);
    DayKey(view, gui::kKeyDown);
    EXPECT_FALSE(view.Grid().daySelectionActive);
    ASSERT_TRUE(view.Grid().timeSelectionActive);
    // The first visible row is worked out from the scroll position, so the cursor appears where
    // the user is looking and not at midnight.
    const TwDayGrid::Cell want{3, view.Grid().RowFromY(view.GetVisibleTop())};
    EXPECT_EQ(view.Grid().selectionStart, want);
    EXPECT_EQ(view.Grid().cursorCell, want);
    // Ctrl+Up goes back to whole days.
    DayKey(view, gui::kKeyUp | gui::kModControl);
    EXPECT_TRUE(view.Grid().daySelectionActive);
    EXPECT_EQ(view.Grid().cursorCell.row, 0);
}

TEST_F(DayViewTest, HomeEndAndPageDownAtTheEnd) {
    TwDayView& view = Start(1, {kThursday});
    view.SelectCells({2, 20}, {2, 22});
    // Home gives up the range and takes the first slot of the same day; the column does not
    // change.
    DayKey(view, gui::kKeyHome);
    EXPECT_EQ(view.Grid().selectionStart, (TwDayGrid::Cell{2, 1}));
    EXPECT_EQ(view.Grid().selectionEnd, (TwDayGrid::Cell{2, 1}));
    EXPECT_EQ(view.GetVisibleTop(), 0);
    EXPECT_EQ(view.GetTopTime(), Time(0));
    DayKey(view, gui::kKeyEnd);
    EXPECT_EQ(view.Grid().selectionStart, (TwDayGrid::Cell{2, 48}));
    EXPECT_EQ(view.Grid().cursorCell, (TwDayGrid::Cell{2, 48}));
    EXPECT_EQ(view.IsCellRowVisible({2, 48}), 0);
    const int32_t bottom = view.GetVisibleTop();
    EXPECT_GT(bottom, 0);
    // Nothing left to scroll: the cursor takes its day's last slot.
    view.SelectCells({2, 40}, {2, 40});
    // The result tells whether the view scrolled. At the end it did not, so the cursor moves
    // instead, and a further Page Down is not without effect for the user.
    EXPECT_FALSE(view.Keys().HandleScrollKey(gui::kKeyPageDown));
    EXPECT_EQ(view.GetVisibleTop(), bottom);
    EXPECT_EQ(view.Grid().cursorCell, (TwDayGrid::Cell{2, 48}));
    EXPECT_EQ(view.Grid().selectionStart, (TwDayGrid::Cell{2, 48}));
    // Page Up scrolls and keeps the cursor in view.
    EXPECT_TRUE(view.Keys().HandleScrollKey(gui::kKeyPageUp));
    EXPECT_LT(view.GetVisibleTop(), bottom);
    EXPECT_EQ(view.IsCellRowVisible(view.Grid().cursorCell), 0);
}

TEST_F(DayViewTest, TypingStartsANewEventOverTheSelectionElseBeeps) {
    TwDayView& view = Start(1, {kThursday});
    view.ClearCellSelection();
    const uint32_t beeps = gui::test::GetBeepCount();
    // The key code and the character are given separately, since the title takes the character
    // while commands go by the code. The key counts as handled even when it can only beep.
    EXPECT_TRUE(DayKey(view, gui::kKeyA + 12, 0, U'M'));
    EXPECT_EQ(gui::test::GetBeepCount(), beeps + 1);
    EXPECT_EQ(view.GetSelectedPiece(), nullptr);

    // 9:00 to 10:30 on Tuesday.
    view.SelectCells({2, 19}, {2, 21});
    EXPECT_TRUE(DayKey(view, gui::kKeyA + 12, 0, U'M'));
    EXPECT_EQ(gui::test::GetBeepCount(), beeps + 1);
    ASSERT_NE(view.GetSelectedPiece(), nullptr);
    EXPECT_TRUE(view.IsEditingTitle());
    EXPECT_EQ(view.GetSelectedPiece()->StartDate, Date(20260505));
    EXPECT_EQ(view.GetSelectedPiece()->StartTime, Time(9, 0));
    EXPECT_EQ(view.GetSelectedPiece()->EndTime, Time(10, 30));
    // Takes the editor's text into the piece. The key that opened the editor must already be in
    // it, or the first letter typed would be lost.
    view.TakeEditedTitle(view.GetSelectedPiece());
    EXPECT_EQ(view.GetSelectedPiece()->Title, UString(u"M"));
}

// A view with no server to store in yet (the client started before it):
// what is typed on the selected cells makes no event, and one box, not one
// per key, says so and why.
TEST_F(DayViewTest, TypingWhereNoEventCanBeMadeIsToldOnceWithWhy) {
    // An empty reference is a component without any data view. The old component is destroyed by
    // the assignment, so the view is started anew from this one.
    component_ = std::make_unique<TwEventViewComponent>(*frame_, hosting_, UString(u"dayview"), LocalDataViewRef{});
    TwDayView& view = Start(1, {kThursday});
    view.SelectCells({2, 19}, {2, 21});
    (void)gui::test::TakeMessageBoxLog();
    // Five keys come one after another before the box is shown, as it waits for the drain. Each is
    // consumed, and the later ones find a message already on its way.
    for (const char32_t c : std::u32string(U"Early")) EXPECT_TRUE(DayKey(view, gui::kKeyA, 0, c));
    EXPECT_EQ(view.GetSelectedPiece(), nullptr);
    EXPECT_FALSE(view.IsEditingTitle());
    Drain();
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwDayView::kNoNewEventText);
    EXPECT_NE(boxes[0].text.find("what you type is not kept"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("server cannot be reached"), std::string::npos) << boxes[0].text;
}

TEST_F(DayViewTest, TypingInAFreshWeekStartsAnEntryOnTheStartDay) {
    TwDayView& view = Start(1, {kThursday});
    Receive(view, {});
    // Nothing was clicked: the stored selection, the start day, is shown.
    EXPECT_TRUE(view.Grid().daySelectionActive);
    const uint32_t beeps = gui::test::GetBeepCount();
    // The plus binds tighter than the bar, so this is the key D with Shift added. Shift alone must
    // not make it a command.
    EXPECT_TRUE(DayKey(view, gui::kKeyA + 3 | gui::kModShift, 0, U'D'));
    EXPECT_EQ(gui::test::GetBeepCount(), beeps);
    ASSERT_NE(view.GetSelectedPiece(), nullptr);
    EXPECT_TRUE(view.IsEditingTitle());
    // A whole day is selected and no hours, so the event is all-day and starts on the day the view
    // was opened for.
    EXPECT_EQ(view.GetSelectedPiece()->DayEvent, 1);
    EXPECT_EQ(view.GetSelectedPiece()->StartDate, kThursday);
    view.TakeEditedTitle(view.GetSelectedPiece());
    EXPECT_EQ(view.GetSelectedPiece()->Title, UString(u"D"));
}

TEST_F(DayViewTest, TabWithoutEventsReturnsToTheCellSelection) {
    TwDayView& view = Start(1, {kThursday});
    view.SelectCells({4, 12}, {4, 12});
    view.Grid().cursorCell = {4, 12};
    // Clearing takes the marking away but leaves the cell's place. Tab finds no event and goes
    // back to that place.
    view.ClearCellSelection();
    EXPECT_TRUE(DayKey(view, gui::kKeyTab));
    EXPECT_TRUE(view.Grid().timeSelectionActive);
    EXPECT_EQ(view.Grid().selectionStart, (TwDayGrid::Cell{4, 12}));
    // Keys of no role here go to the window.
    EXPECT_FALSE(DayKey(view, gui::kKeyF1));
}

TEST_F(DayViewTest, DeleteLeavesAnEventTheUserMayNotDelete) {
    TwDayView& view = Start(1, {kThursday});
    Receive(view, {Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    ASSERT_EQ(view.Layout().timedEventPieces.Count(), 1);
    TwEventPiece* piece = view.Layout().timedEventPieces.At(0);
    // The piece gets some rights but not the one to delete, so the view has to check that one and
    // not just whether there are any.
    piece->AccessMode = 0x3;
    view.SelectPiece(piece, true);
    // The key counts as handled although nothing was deleted. Passed on, it could reach a command
    // of the window that deletes by other rules.
    EXPECT_TRUE(DayKey(view, gui::kKeyDelete));
    Drain();
    EXPECT_EQ(view.Layout().timedEventPieces.Count(), 1);
    EXPECT_EQ(view.GetSelectedPiece(), piece);
}

TEST_F(DayViewTest, ShiftedDatesReachTheSmallCalendar) {
    TwSmallCalendarOptions small;
    small.ShowWeekNumbers = 0;
    small.ShowEvents = 0;
    auto calendar = std::make_unique<TwCalendarControl>(*frame_, UString(u"BusyDays.Client.Rights.Events"),
                                                        UString(), &small);
    component_->SetCalendarControl(calendar.get());
    TwDayView& view = Start(1, {kThursday});
    view.SelectCells({2, 20}, {2, 20});
    view.Grid().cursorCell = {2, 20};
    // Ctrl and Right go a week on, from 4 to 11 May. The change starts in the view, the opposite
    // way from a click in the small calendar, and the control has to hear of it.
    DayKey(view, gui::kKeyRight | gui::kModControl);
    CDateList dates(0, 5);
    calendar->GetSelectedDates(dates);
    ASSERT_EQ(dates.Count(), 7);
    EXPECT_EQ(dates.At(0), Date(20260511));
    EXPECT_EQ(dates.At(6), Date(20260517));
    EXPECT_EQ(view.Grid().GetFirstShownDate(), Date(20260511));
    // The selection stays on its cells over the new dates.
    EXPECT_EQ(view.Grid().selectionStart, (TwDayGrid::Cell{2, 20}));
    EXPECT_TRUE(view.Grid().timeSelectionActive);
    component_->SetCalendarControl(nullptr);
}

TEST_F(DayViewTest, ShiftCommandsStepTheShownDaysAndKeepTheCells) {
    TwDayView& view = Start(1, {kThursday});
    Receive(view, {Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    TwEventPiece* piece = view.Layout().timedEventPieces.At(0);
    // Selected as a click does: the cells selected before are let go.
    view.SelectPiece(piece, true);
    view.ClearCellSelection();
    view.SetChainTitle(UString(u"Moved"), piece);
    struct Case {
        const char16_t* url;
        int32_t days;
    };
    const Case cases[] = {
        {u".rox:tw/TwV_Shift_WindBackWard", -7}, {u".rox:tw/TwV_Shift_ReversePlay", -1},
        {u".rox:tw/TwV_Shift_Play", 1},          {u".rox:tw/TwV_Shift_WindForward", 7},
        {u".rox:tw/TwV_Shift_Pause", 0},
    };
    // Carried from case to case, so each step starts at the dates the last one left: 27 April, 26
    // April, 27 April, 4 May and again 4 May.
    Date first(20260504);
    for (const Case& c : cases) {
        SCOPED_TRACE(binding::Narrow(UString(c.url)));
        const TwCommandState state = StateOf(view, c.url);
        EXPECT_TRUE(state.Enabled);
        EXPECT_FALSE(Checked(state));
        view.Execute(UString(c.url));
        first = first + c.days;
        EXPECT_EQ(view.Grid().GetShownDates(), Days(first, 7));
        // The stored event's cells stay the selection's over the new dates.
        EXPECT_EQ(view.Grid().selectionStart, (TwDayGrid::Cell{4, 21}));
        EXPECT_EQ(view.GetSelectedPiece(), nullptr);
    }
    // The changed event was stored once, before the first shift.
    ASSERT_EQ(server_->sent.size(), 1u);
    EXPECT_EQ(SentTitle(server_->sent[0]), "Moved");
}

TEST_F(DayViewTest, TabStepsFromEventToEventAndWrapsAround) {
    TwDayView& view = Start(1, {kThursday});
    Receive(view, {Event(u"a", At(kThursday, 8), At(kThursday, 9), false),
                   Event(u"b", At(kThursday, 10), At(kThursday, 11), false),
                   Event(u"c", At(kThursday, 0), At(kThursday, 0), true)});
    ASSERT_EQ(view.Layout().timedEventPieces.Count(), 2);
    ASSERT_EQ(view.Layout().dayEventPieces.Count(), 1);
    // 9:30, between the two timed events.
    view.SelectCells({4, 20}, {4, 20});
    view.Grid().cursorCell = {4, 20};
    struct Step {
        uint16_t key;
        const char16_t* selected;
    };
    // The all-day event comes first on its day; the ends wrap.
    const Step steps[] = {{gui::kKeyTab, u"b"},
                          {gui::kKeyTab, u"c"},
                          {gui::kKeyTab, u"a"},
                          {gui::kKeyTab | gui::kModShift, u"c"},
                          {gui::kKeyTab | gui::kModShift, u"b"}};
    for (const Step& s : steps) {
        EXPECT_TRUE(DayKey(view, s.key));
        ASSERT_NE(view.GetSelectedPiece(), nullptr);
        UString uid;
        view.GetEventUid(uid, *view.GetSelectedPiece());
        EXPECT_EQ(uid, UString(s.selected));
        EXPECT_TRUE(view.IsSelected(UString(s.selected)));
        // Going to an event lets go of the cells, or a letter typed now would start a new event
        // over them.
        EXPECT_FALSE(view.Grid().timeSelectionActive);
    }
}

TEST_F(DayViewTest, TabToABarBelowAShrunkBandGrowsTheBandAndEditsIt) {
    TwDayView& view = Start(1, {kThursday});
    Load(view, {Event(u"a", At(kThursday, 0), At(kThursday, 0), true),
                Event(u"b", At(kThursday, 0), At(kThursday, 0), true),
                Event(u"c", At(kThursday, 0), At(kThursday, 0), true),
                Event(u"d", At(kThursday, 0), At(kThursday, 0), true)});
    ASSERT_EQ(view.Layout().dayEventPieces.Count(), 4);
    // The user dragged the band's border up as far as it goes.
    view.SetAutoSizeDayRegion(false);
    int32_t up = -1000;
    ASSERT_TRUE(view.MoveDayRegionBorder(up));
    const int32_t shrunk = view.Grid().dayRegionHeight;
    view.SelectCells({4, 20}, {4, 20});
    view.Grid().cursorCell = {4, 20};
    int32_t lowest = 0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(DayKey(view, gui::kKeyTab));
        const TwEventPiece* piece = view.GetSelectedPiece();
        ASSERT_NE(piece, nullptr);
        ASSERT_TRUE(piece->DayEvent != 0);
        // The lowest bar seen is kept, so the end can prove that at least one of them really lay
        // below the shrunk band. Without that the test could pass without any growing.
        lowest = std::max(lowest, piece->Rect.bottom);
        // The whole bar lies in the band, its title in editing over it.
        const TwDayGrid& grid = view.Grid();
        // The bar must end above the splitter. Its title is edited in place, and an editor over a
        // cut bar would reach into the grid.
        EXPECT_LE(piece->Rect.bottom, grid.headerHeight - grid.splitterHeight);
        ASSERT_TRUE(view.IsEditingTitle());
        EXPECT_EQ(EditorRect(view), BoxTextRect(view, *piece));
    }
    EXPECT_GT(lowest, view.Grid().headerRowHeight + shrunk);
    // The band may grow although autosizing is off, because the user asked for a bar that it did
    // not show.
    EXPECT_GT(view.Grid().dayRegionHeight, shrunk);
}

TEST_F(DayViewTest, ShiftTabFromTheCellSelectionTakesTheEventBefore) {
    TwDayView& view = Start(1, {kThursday});
    Receive(view, {Event(u"a", At(kThursday, 8), At(kThursday, 9), false),
                   Event(u"b", At(kThursday, 10), At(kThursday, 11), false)});
    view.SelectCells({4, 20}, {4, 20});
    view.Grid().cursorCell = {4, 20};
    // From 9:30, forward finds the 10:00 event and backward the 8:00 one. The cell selection is a
    // place in the order like an event, which is why no piece is passed.
    EXPECT_EQ(view.FindPieceAfterSelection(nullptr, true, false), view.FindEventByUid(UString(u"b"))->FirstPiece);
    EXPECT_EQ(view.FindPieceAfterSelection(nullptr, false, false), view.FindEventByUid(UString(u"a"))->FirstPiece);
    // From the last event without wrapping only the selection follows.
    EXPECT_EQ(view.FindPieceAfterSelection(view.FindEventByUid(UString(u"b"))->FirstPiece, true, false), nullptr);
    EXPECT_TRUE(DayKey(view, gui::kKeyTab | gui::kModShift));
    EXPECT_TRUE(view.IsSelected(UString(u"a")));
}

TEST_F(DayViewTest, ScrollZonesCountOnlyWhereTheGridCanMove) {
    TwDayView& view = Start(1, {kThursday});
    Resize(300);
    const int32_t header = view.Grid().headerHeight;
    // The zones are measured from the window's edges and the header, so the height is read after
    // the resize.
    const int32_t h = view.GetWindow().GetOutputSize().height;
    struct Case {
        bool atEnd;
        int32_t y;
        bool narrow;
        bool inZone;
    };
    const Case cases[] = {
        // At the top: only the bottom band scrolls.
        {false, header + 2, false, false}, {false, h - 5, false, true}, {false, h - 6, false, false},
        {false, h - 1, true, false},       {false, h - 2, true, true},
        // At the end: only the top band.
        {true, h - 2, false, false},       {true, 0, false, true},       {true, header + 5, false, true},
        {true, header + 6, false, false},  {true, header + 1, true, false}, {true, header + 2, true, true},
    };
    for (const Case& c : cases) {
        if (c.atEnd) view.ScrollTopTo(5000);
        else view.ScrollToTime(Time(0));
        // The wide band takes 5 pixels at the bottom and everything down to header + 5 at the top,
        // headings included. The narrow one is smaller and leaves out the pixels right at the
        // edge. At either end of the range the band on that side is off, as nothing is left to
        // scroll.
        EXPECT_EQ(view.IsInScrollZone({100, c.y}, c.narrow), c.inZone) << c.atEnd << " y " << c.y << " " << c.narrow;
    }
}

TEST_F(DayViewTest, NewPiecesTakeTheirCellsTimesAndAlwaysAShownDate) {
    TwDayView& view = Start(1, {kThursday});
    const int32_t last = view.Grid().rowCount - 1;
    // Cells in any order; the last row ends at 24:00 of its own day.
    TwEventPiece piece = view.MakeNewPiece({4, last}, {4, 19});
    EXPECT_EQ(piece.StartDate, kThursday);
    EXPECT_EQ(piece.StartTime, Time(9, 0));
    EXPECT_EQ(piece.EndDate, kThursday);
    EXPECT_EQ(piece.EndTime, Time(24, 0));
    // Columns off the days take the nearest day.
    view.SetPieceStartFromCell(piece, {0, 1});
    view.SetPieceEndFromCell(piece, {9, 1});
    EXPECT_EQ(piece.StartDate, kThursday - 3);
    EXPECT_EQ(piece.StartTime, Time(0));
    EXPECT_EQ(piece.EndDate, kThursday + 3);
    EXPECT_EQ(piece.EndTime, Time(0, 30));
}

TEST_F(DayViewTest, ASelectedTimedEventMadeAllDayMovesToTheBand) {
    TwDayView& view = Start(1, {kThursday});
    Receive(view, {Event(u"e", At(kThursday, 10), At(kThursday, 11), false)});
    view.SelectPiece(view.Layout().timedEventPieces.At(0), true);
    server_->Send(Records({Event(u"e", At(kThursday, 0), At(kThursday, 0), true, TwClientDataView::kUpdate)}, false));
    // The number of pieces stays at one, so the wait looks at the band's list for the change.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    RunUntil([&] {
        return view.Layout().dayEventPieces.Count() == 1 || std::chrono::steady_clock::now() > deadline;
    });
    EXPECT_EQ(view.Layout().timedEventPieces.Count(), 0);
    ASSERT_EQ(view.Layout().dayEventPieces.Count(), 1);
    EXPECT_EQ(view.FindEventByUid(UString(u"e"))->FirstPiece, view.Layout().dayEventPieces.At(0));
    // Whatever stays selected is the laid-out piece; painting touches no freed one.
    if (view.GetSelectedPiece() != nullptr) {
        EXPECT_EQ(view.GetSelectedPiece(), view.Layout().dayEventPieces.At(0));
    }
    view.GetWindow().Invalidate();
    Drain();
    // Tab goes from the selected piece to the next, so it would come across a pointer to a piece
    // that is gone.
    EXPECT_TRUE(DayKey(view, gui::kKeyTab));
}

TEST_F(DayViewTest, AMoveOutsideTheScrollBandsStopsTheAutoScroll) {
    TwDayView& view = Start(1, {kThursday});
    Resize(300);
    view.ScrollToTime(Time(0));
    const int32_t h = view.GetWindow().GetOutputSize().height;
    // A timeout of a minute and an empty handler keep the timer from running or scrolling during
    // the test; just whether it is active is of interest.
    view.Tracking().AutoScrollTimer().SetTimeout(60000);
    view.Tracking().AutoScrollTimer().SetHandler([] {});
    view.Tracking().AutoScrollTimer().Start();
    // Three pixels from the bottom, with the grid at its top, is inside a band that can scroll, so
    // the timer goes on. The middle of the window is in no band and stops it.
    gui::test::SendMouse(view.GetWindow(), gui::EventKind::kMouseMove, {100, h - 3}, 0);
    EXPECT_TRUE(view.Tracking().AutoScrollTimer().IsActive());
    gui::test::SendMouse(view.GetWindow(), gui::EventKind::kMouseMove, {100, h / 2}, 0);
    EXPECT_FALSE(view.Tracking().AutoScrollTimer().IsActive());

    // Leaving from inside the band stops it too.
    view.Tracking().AutoScrollTimer().Start();
    gui::test::SendMouse(view.GetWindow(), gui::EventKind::kMouseMove, {100, h - 3}, 0);
    ASSERT_TRUE(view.Tracking().AutoScrollTimer().IsActive());
    // No move follows once the pointer is outside, so the leaving itself has to stop the timer.
    // Otherwise the view would scroll on with nobody dragging.
    gui::test::SendMouseLeave(view.GetWindow());
    EXPECT_FALSE(view.Tracking().AutoScrollTimer().IsActive());
}

// The free/busy view over the in-process server of the item form tests
// (alice's view is the form's, bob's calendar "b"): participant rows from a
// value-list participant model and what each queries, the combined list,
// re-queries for a new period, and the search that leaves the period and
// continues once every row has loaded.
#include "client/itemforms/TwBusyView.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "client/frame/TwRunningOptionsState.h"
#include "client/views/common/TimeAndDateTexts.h"
#include "client/itemforms/TwBusyRangesQuery.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwEventStyleOptions.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwValueListBrowserSource.h"
#include "core/dataview/OccurrenceId.h"
#include "core/items/TwParticipant.h"
#include "core/values/TwPropertyName.h"
#include "itemforms_test_support.h"
#include "platform/gui/image.h"
#include "platform/gui/international.h"
#include "platform/gui/invalidation_log.h"
#include "platform/gui/scroll_input.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/tracking.h"

namespace itemforms_test {
namespace {

using tools::Date;
using tools::DateTime;
using tools::Time;
using Direction = TwBusyView::Direction;

// Each test drives a shown 480 by 300 view through its public calls or through sent mouse, key and
// wheel events, and then reads the state, the axis or the painted pixels back. Events go into
// bob's calendar first, then a participant row is inserted, and the view answers the model's
// notice with a query whose result arrives while the event loop runs. Tests that need the ranges
// therefore wait for Loaded before they look. The mouse tests share a finer raster and a counter
// of the notices the owner gets. Dialogs, message boxes, popups and repaints are replaced or
// recorded by hooks, some of them global, so they are reset after use.
const Date kMonday{2024, 1, 1};

DateTime At(Date date, uint32_t hour, uint32_t minute = 0) {
    return DateTime(date, Time(hour, minute));
}

class TwBusyViewTest : public ItemFormTest {
protected:
    // The windows are shown and the loop runs briefly before the model is attached, so the rows
    // are added to a view that has its size. The period and the item's range are set last and give
    // the tests a known start: 1 January at the first slot, the item from 9:00 to 10:00.
    void SetUp() override {
        ItemFormTest::SetUp();
        model_.AddListener(&noticeSink_);
        view_ = std::make_unique<TwBusyView>(beamerArea_, TwBusyView::kOwnerStyle, root_->GetLocalDataView(),
                                             root_.get());
        view_->GetWindow().SetPosSize(0, 0, 480, 300);
        view_->GetWindow().Show();
        beamerArea_.Show();
        root_->GetWindow().Show();
        RunFor(10);
        view_->AttachParticipantModel(&model_);
        view_->ShowPeriod(kMonday, 0);
        view_->SetRange(At(kMonday, 9), At(kMonday, 10), false);
    }
    // The view goes first because it uses the session, the root frame and the area window, which
    // are taken down after it.
    void TearDown() override {
        view_.reset();
        TwClientSession::Release();
        ItemFormTest::TearDown();
    }

    // The address is built from the running server's own host and port, so it leads back to the
    // in-process server.
    UString BobUrl() {
        UString url;
        MakeScheduleUrl(url, server_->GetHostName(), server_->GetPort(), UString(u"bob"), UString());
        return url;
    }
    void AddBobEvent(const char16_t* uid, const DateTime& start, const DateTime& end,
                     uint16_t busyType = TwBusyType::kBusy) {
        TwEvent event;
        event.Uid = UString(uid);
        event.Title = UString(uid);
        event.TimeZoneUid = UString(u"UTC");
        event.StartDate = start;
        event.EndDate = end;
        event.BusyType = busyType;
        // The event is written through bob's own data view, so what the form's view reads of it
        // has passed through the server.
        Insert(*viewB_, u"b", event);
    }
    // A participant at the end of the list; without url one without calendar.
    void AddParticipant(const UString* url, const char16_t* name = u"someone") {
        TwParticipant participant;
        participant.Name = UString(name);
        if (url != nullptr) participant.ResourceUid.Set(*url);
        // The names say which properties of the participant are filled in. Inserting the row makes
        // the model notify the view, which adds its row at once. The ranges follow later.
        model_.InsertRow(participant, Names());
    }
    static TwPropertyNameList Names() {
        TwPropertyNameList names;
        for (const char16_t* name : {u"Name", u"ResourceUid", u"Notes"}) names.Append()->PropertyName = UString(name);
        return names;
    }
    // True once no row waits for data any more. Rows without a calendar or with one that cannot be
    // reached count as loaded too, so this does not say that a row has valid ranges.
    bool Loaded() {
        return RunUntil([this] { return view_->AllRowsLoaded(); });
    }
    // Writes a list as "month and day, start hour-end hour;" for a compact comparison. 20240206
    // modulo 10000 gives 206, so a range on 6 February from 10 to 12 reads "206 10-12;". Minutes
    // and the end's date are left out, so tests use whole hours within a day where they rely on
    // it.
    std::string Ranges(const TwBusyRangeList& list) const {
        std::string out;
        for (const TwBusyRange* range : list) {
            out += std::to_string(range->StartDate.GetDate().GetDate() % 10000) + " " +
                   std::to_string(range->StartDate.GetTime().GetHour()) + "-" +
                   std::to_string(range->EndDate.GetTime().GetHour()) + ";";
        }
        return out;
    }

    // A listener that ignores what it is told. It is added to the model before the view exists.
    class NoticeSink final : public TwBrowserRowModelListener {
    public:
        void RowsChanged(uint16_t, uint16_t, uint16_t) override {}
    };

    TwParticipantList participants_;
    TwValueListBrowserSource source_{&participants_};
    TwBrowserRowModel model_{&source_};
    NoticeSink noticeSink_;
    // Declared after the model so that it would be destroyed before it even without TearDown,
    // since members are destroyed in reverse order.
    std::unique_ptr<TwBusyView> view_;
};

// The item being edited must not block its own time, so its event is kept out by a term of the
// query. The uid is set before the participant is added, and thus the first query already carries
// the term. An occurrence id is given and the plain uid "mine" comes out of it, which excludes the
// event itself and not just one occurrence.
TEST_F(TwBusyViewTest, BobsRowQueriesHisRangesWithoutTheEditedItem) {
    AddBobEvent(u"mine", At(kMonday, 10), At(kMonday, 11));
    AddBobEvent(u"other", At(kMonday, 13), At(kMonday, 14), TwBusyType::kOutOfOffice);
    view_->SetItemUid(BuildOccurrenceId(UString(u"mine"), At(kMonday, 10)));
    EXPECT_EQ(view_->GetExcludedUid(), UString(u"mine"));
    const UString bob = BobUrl();
    AddParticipant(&bob, u"bob");
    ASSERT_EQ(view_->GetRowCount(), 1u);
    const TwParticipantBusyRanges& busy = view_->GetRow(0).GetBusyRanges();
    ASSERT_NE(busy.GetQuery(), nullptr);
    EXPECT_TRUE(busy.IsLoading());
    EXPECT_FALSE(busy.IsValid());  // hatched until the ranges arrive
    EXPECT_EQ(busy.GetQuery()->GetContainerPath(), UString(TwBusyRangesQuery::kContainer));
    EXPECT_EQ(busy.GetQuery()->GetContainerUid(), bob);

    // The filter looks for overlap: an event's end is compared with the start of the period and
    // its start with the end of the queried days. The third term takes the edited item out.
    const TwPropertyQueryList& terms = busy.GetQuery()->GetBaseFilter().Query;
    ASSERT_EQ(terms.Count(), 3);
    struct Term {
        const char16_t* name;
        uint16_t op;
    };
    const Term expected[] = {{u"EndDate", 1}, {u"StartDate", 0x4010}, {u"Uid", 0x4002}};
    for (uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(terms.At(i)->PropertyName, UString(expected[i].name));
        EXPECT_EQ(terms.At(i)->Operator, expected[i].op);
    }
    DateTime from, to;
    UString uid;
    ASSERT_TRUE(ExtractDateTime(terms.At(0)->Value, from));
    ASSERT_TRUE(ExtractDateTime(terms.At(1)->Value, to));
    ASSERT_TRUE(ExtractUString(terms.At(2)->Value, uid));
    EXPECT_EQ(from, At(kMonday, 0));
    // The upper bound is 24:00 on 5 February, a day after the last shown day, 4 February. It is
    // the same day that QueryEndDay gives for this period.
    EXPECT_EQ(to, At(Date(2024, 2, 5), 24));
    EXPECT_EQ(uid, UString(u"mine"));

    ASSERT_TRUE(Loaded());
    EXPECT_TRUE(busy.IsValid());
    // The 10-11 event is missing from bob's row and from the combined list, so the term has worked
    // on the server's answer.
    EXPECT_EQ(Ranges(busy.GetRanges()), "101 13-14;");
    EXPECT_EQ(Ranges(view_->GetCombinedRanges()), "101 13-14;");
    // Bob's server is not among the configured ones: no work time.
    EXPECT_EQ(view_->GetRow(0).GetWorkTimes().GetQuery(), nullptr);
}

// A row without an address opens no query and does not hold up Loaded, yet its ranges stay
// invalid, which separates "nothing known" from "nothing busy".
TEST_F(TwBusyViewTest, RowsFollowTheParticipantModel) {
    AddBobEvent(u"e1", At(kMonday, 10), At(kMonday, 11));
    const UString bob = BobUrl();
    AddParticipant(nullptr, u"nobody");
    AddParticipant(&bob, u"bob");
    ASSERT_EQ(view_->GetRowCount(), 2u);
    EXPECT_FALSE(view_->GetRow(0).HasUrl());
    EXPECT_EQ(view_->GetRow(0).GetBusyRanges().GetQuery(), nullptr);
    ASSERT_TRUE(Loaded());
    EXPECT_FALSE(view_->GetRow(0).GetBusyRanges().IsValid());
    EXPECT_EQ(Ranges(view_->GetCombinedRanges()), "101 10-11;");

    // Another note for bob: same calendar, same row, no new query.
    const TwBusyViewRow* row = &view_->GetRow(1);
    // The address of the row object and the number of queries are kept to show that a changed note
    // neither rebuilds the row nor asks the server again.
    const int queries = recording_->queries;
    TwParticipant changed = *participants_.At(1);
    changed.Notes = UString(u"late");
    model_.UpdateRow(1, changed);
    EXPECT_EQ(&view_->GetRow(1), row);
    EXPECT_EQ(recording_->queries, queries);

    model_.RemoveRow(1);
    EXPECT_EQ(view_->GetRowCount(), 1u);
    // Removing bob's row must also take his ranges out of the combined list, as that list points
    // to or repeats what the rows have loaded.
    EXPECT_TRUE(view_->GetCombinedRanges().IsEmpty());
}

// A scroll moves the pixels it keeps and marks only the strip it uncovers;
// the buttons and the scroll bar stay where they are.
TEST_F(TwBusyViewTest, AScrollRepaintsOnlyTheUncoveredStrip) {
    // Twelve rows are more than the window needs for a vertical scroll by one row.
    for (int i = 0; i < 12; ++i) AddParticipant(nullptr, i % 2 == 0 ? u"even" : u"odd");
    RunFor(10);
    const TwBusyViewAxis& axis = view_->GetAxis();
    const int32_t w = axis.slotWidth;
    const int32_t h = axis.rowHeight;
    const int32_t right = axis.windowWidth - 1;
    const int32_t bottom = axis.ContentBottom();
    // Below the bands and the summary row, plus one pixel for the line under it. This is the first
    // pixel that moves when the rows scroll.
    const int32_t rowsTop = axis.HeaderHeight() + h + 1;
    // With less room a strip of one row could cover all rows, and the test could not tell a strip
    // from a full repaint.
    ASSERT_GT(bottom - rowsTop, 2 * h);
    const gui::Point bar = view_->GetScrollBar().GetPos();
    const gui::Point button = view_->GetButton(TwBusyView::kSearchRightButton).GetPos();
    gui::test::StartInvalidationLog();
    struct Step {
        const char* name;
        std::function<void()> scroll;
        gui::Rect strip;
        bool sideways;
    };
    // The steps run one after the other on the same view and each starts where the last one
    // stopped: slot 3, then slot 1, then far right. Moving on uncovers pixels at the right, moving
    // back at the left. Rectangles include their last pixel, hence the + 1 and - 1. The final step
    // is wider than the window, so no pixel can be kept and the whole content is marked.
    const Step steps[] = {
        {"three slots on", [this] { view_->ScrollSlots(3); }, {right - 3 * w + 1, 0, right, bottom}, true},
        {"two slots back", [this] { view_->ScrollSlots(-2); }, {0, 0, 2 * w - 1, bottom}, true},
        {"a row down", [this] { view_->ScrollToRow(1); }, {0, bottom - h + 1, right, bottom}, false},
        {"a row up", [this] { view_->ScrollToRow(0); }, {0, rowsTop, right, rowsTop + h - 1}, false},
        {"past the window", [&] { view_->ScrollSlots(axis.windowWidth / w + 1); }, {0, 0, right, bottom}, true},
    };
    // A sideways scroll also writes the day headers anew: the date of the
    // day at the left edge stays in sight.
    const gui::Rect headers{0, 0, right, axis.dayHeaderHeight - 1};
    (void)gui::test::TakeInvalidations(view_->GetWindow());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.scroll();
        const std::vector<gui::Rect> marked = gui::test::TakeInvalidations(view_->GetWindow());
        // A sideways step marks the strip first and the day headers second, and the order matters
        // for the two comparisons below.
        ASSERT_EQ(marked.size(), step.sideways ? 2U : 1U);
        EXPECT_EQ(marked[0], step.strip);
        if (step.sideways) EXPECT_EQ(marked[1], headers);
        EXPECT_EQ(view_->GetScrollBar().GetPos(), bar);
        EXPECT_EQ(view_->GetButton(TwBusyView::kSearchRightButton).GetPos(), button);
    }
    gui::test::StopInvalidationLog();
}

// The queries cover the whole period, so a scroll inside it needs none, while a move by 35 days
// changes the bounds of all of them. The second event lies on 6 February, outside the first
// period, and shows up only after the move.
TEST_F(TwBusyViewTest, ANewPeriodReopensEveryRowScrollingDoesNot) {
    AddBobEvent(u"now", At(kMonday, 10), At(kMonday, 11));
    AddBobEvent(u"later", At(Date(2024, 2, 6), 10), At(Date(2024, 2, 6), 12));
    const UString bob = BobUrl();
    AddParticipant(&bob, u"bob");
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(Ranges(view_->GetCombinedRanges()), "101 10-11;");

    const int queries = recording_->queries;
    view_->ScrollSlots(3);
    EXPECT_EQ(view_->GetAxis().firstVisibleSlot, 3);
    EXPECT_EQ(recording_->queries, queries);

    view_->MovePeriod(35);
    EXPECT_GT(recording_->queries, queries);
    EXPECT_EQ(view_->GetQueriedStart(), Date(2024, 2, 5));
    // While the new query runs the row is loading and valid at once. Valid means here that the row
    // has had data, so a reload does not make it flash to the hatched look.
    EXPECT_TRUE(view_->GetRow(0).GetBusyRanges().IsLoading());
    EXPECT_TRUE(view_->GetRow(0).GetBusyRanges().IsValid());  // not hatched while it reloads
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(Ranges(view_->GetCombinedRanges()), "206 10-12;");
}

// No configured server matches the address, so the row is done without data. If it counted as
// waiting, the search below would hang after moving to the next period.
TEST_F(TwBusyViewTest, ACalendarOnAnUnknownServerGivesNoBarsAndHoldsNothingUp) {
    const UString stranger(u".schedule://carol@192.0.2.7:9/");
    AddParticipant(&stranger, u"carol");
    ASSERT_TRUE(Loaded());
    EXPECT_FALSE(view_->GetRow(0).GetBusyRanges().IsValid());
    EXPECT_TRUE(view_->GetCombinedRanges().IsEmpty());

    // 20:00 is the last start of the last shown day. Half an hour later would end after 21:00, so
    // the search has to go to the next period, where 5 February at 9:00 is free because no row has
    // ranges to object.
    view_->SetRange(At(Date(2024, 2, 4), 20), At(Date(2024, 2, 4), 21), false);
    view_->SearchFreeSlot(Direction::kRight);
    EXPECT_TRUE(RunUntil([this] { return view_->GetSearchState() == TwBusyView::kIdle; }));
    EXPECT_EQ(view_->GetAxis().firstShownDate, Date(2024, 2, 5));
    EXPECT_EQ(view_->GetItemStart(), At(Date(2024, 2, 5), 9));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

// Each direction has one event on the first time the search would try in the neighbouring period.
// If the search went on before the new ranges had arrived, it would stop on that busy time, so the
// expected results prove the wait.
TEST_F(TwBusyViewTest, SearchingPastThePeriodContinuesOnceEveryRowHasLoaded) {
    AddBobEvent(u"first", At(Date(2024, 2, 5), 9), At(Date(2024, 2, 5), 10));
    AddBobEvent(u"last", At(Date(2023, 12, 31), 20), At(Date(2023, 12, 31), 21));
    const UString bob = BobUrl();
    AddParticipant(&bob, u"bob");
    ASSERT_TRUE(Loaded());

    view_->SetRange(At(Date(2024, 2, 4), 20), At(Date(2024, 2, 4), 21), false);
    view_->SearchFreeSlot(Direction::kRight);
    // The period has moved at once, but the search is parked in this state until bob's new ranges
    // are in. Running the loop then finishes it: 9-10 is taken, so the item starts at 10:00.
    EXPECT_EQ(view_->GetSearchState(), TwBusyView::kContinueRight);
    EXPECT_EQ(view_->GetAxis().firstShownDate, Date(2024, 2, 5));
    ASSERT_TRUE(RunUntil([this] { return view_->GetSearchState() == TwBusyView::kIdle; }));
    EXPECT_EQ(view_->GetItemStart(), At(Date(2024, 2, 5), 10));

    // The view goes back to the first period and loads it before the search to the left, so that
    // both directions start from the same state.
    view_->ShowPeriod(kMonday, 0);
    ASSERT_TRUE(Loaded());
    view_->SetRange(At(kMonday, 9), At(kMonday, 10), false);
    view_->SearchFreeSlot(Direction::kLeft);
    EXPECT_EQ(view_->GetSearchState(), TwBusyView::kContinueLeft);
    // 35 days before 1 January. The search then tries the last day of that period from its evening
    // backwards: 20-21 is busy on 31 December, so the item ends at 20:00 and starts at 19:00.
    EXPECT_EQ(view_->GetAxis().firstShownDate, Date(2023, 11, 27));
    ASSERT_TRUE(RunUntil([this] { return view_->GetSearchState() == TwBusyView::kIdle; }));
    EXPECT_EQ(view_->GetItemStart(), At(Date(2023, 12, 31), 19));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

// The event covers the next period from its first to its last day and beyond. The search continues
// into one further period and gives up there instead of moving on until April.
TEST_F(TwBusyViewTest, NoFreeTimeAfterTheContinuedSearchIsToldOnce) {
    AddBobEvent(u"away", At(Date(2024, 2, 5), 0), At(Date(2024, 4, 1), 0), TwBusyType::kOutOfOffice);
    const UString bob = BobUrl();
    AddParticipant(&bob, u"bob");
    ASSERT_TRUE(Loaded());
    view_->SetRange(At(Date(2024, 2, 4), 20), At(Date(2024, 2, 4), 21), false);
    view_->SearchFreeSlot(Direction::kRight);
    ASSERT_TRUE(RunUntil([this] { return view_->GetSearchState() == TwBusyView::kIdle; }));
    // Told after the delivery that ended the search.
    RunFor(10);
    // The log is read after the loop has run a little longer, and exactly one box shows that the
    // end of the search is not reported again by a later delivery.
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwBusyView::kNoFreeTimeText);
    EXPECT_EQ(boxes[0].style, TwBusyView::kNoticeStyle);
    EXPECT_FALSE(view_->IsRangeFree());
}

// A step of zero and a week without work days would leave the axis with no slots to lay out. Both
// are refused as a whole, so no field of the refused options reaches the axis.
TEST_F(TwBusyViewTest, UnusableRunningOptionsLeaveTheDefaults) {
    for (auto [delta, weekDays] : {std::pair{Time(0, 0), uint16_t{127}}, std::pair{Time(3, 0), uint16_t{0}}}) {
        TwBusyWindowOptions options;
        options.DeltaTime = delta;
        options.WeekDays = weekDays;
        EXPECT_FALSE(view_->ApplyOptions(options));
        EXPECT_EQ(view_->GetAxis().options.DeltaTime, Time(3, 0));
        EXPECT_EQ(view_->GetAxis().options.WeekDays, 127);
    }
}

// Paints the whole window into an image; colours as 0xRRGGBB.
class Painted {
public:
    explicit Painted(TwBusyView& view) : image_(view.GetWindow().GetOutputSize()) {
        gui::OutputDevice device(image_);
        const gui::Size size = view.GetWindow().GetOutputSize();
        view.OnPaint(device, gui::Rect::FromPosSize({0, 0}, size));
    }
    // The top byte is masked out, which leaves the colour to compare.
    uint32_t At(int32_t x, int32_t y) const { return image_.GetPixel({x, y}) & 0xFFFFFF; }
    // Whether a colour shows anywhere in the rectangle.
    bool Shows(const gui::Rect& r, uint32_t colour) const {
        // Both edges are included, as in the rectangles of the axis.
        for (int32_t y = r.top; y <= r.bottom; ++y) {
            for (int32_t x = r.left; x <= r.right; ++x) {
                if (At(x, y) == colour) return true;
            }
        }
        return false;
    }

private:
    gui::Image image_;
};

// One event of each type is spread over Monday, with gaps between them. Each bar is checked at one
// pixel in its middle, in bob's row and in the summary row, so an off-by-one at an edge does not
// decide the result.
TEST_F(TwBusyViewTest, BarsTakeTheirTypesColoursAndRowsWithoutDataAreHatched) {
    AddBobEvent(u"tentative", At(kMonday, 9), At(kMonday, 11), TwBusyType::kTentative);
    AddBobEvent(u"busy", At(kMonday, 13), At(kMonday, 14), TwBusyType::kBusy);
    AddBobEvent(u"away", At(kMonday, 16), At(kMonday, 17), TwBusyType::kOutOfOffice);
    AddBobEvent(u"free", At(kMonday, 19), At(kMonday, 20), TwBusyType::kFree);
    const UString bob = BobUrl();
    AddParticipant(nullptr, u"nobody");
    AddParticipant(&bob, u"bob");
    ASSERT_TRUE(Loaded());
    const TwBusyViewAxis& axis = view_->GetAxis();
    const int32_t w = axis.slotWidth;
    const int32_t h = axis.rowHeight;
    struct Bar {
        const char* name;
        int32_t x;  // a column inside the bar
        uint32_t colour;
    };
    // A slot is three hours, so an hour is w / 3 and half an hour w / 6. The busy event begins at
    // 13:00, four hours after the raster's start, and its middle is 4 * w / 3 + w / 6, which is
    // 13:30. In the same way the last one is hit at 16:30 and the first at 10:30.
    const Bar bars[] = {
        {"tentative", w / 2, 0x008000},
        {"busy", 4 * w / 3 + w / 6, 0x0000FF},
        {"away", 7 * w / 3 + w / 6, 0xFF0000},
    };
    const uint32_t drawn[] = {0x008000, 0x0000FF, 0xFF0000};
    // RowTop gives a content position, so the scrolled rows are subtracted to get the line in the
    // image.
    auto middle = [&](int32_t row) { return axis.RowTop(row) + h / 2 - axis.firstVisibleRow * h; };
    {
        const Painted painted(*view_);
        for (const Bar& bar : bars) {
            SCOPED_TRACE(bar.name);
            EXPECT_EQ(painted.At(bar.x, middle(1)), bar.colour);
            EXPECT_EQ(painted.At(bar.x, middle(TwBusyViewAxis::kSummaryRow)), bar.colour);
        }
        // Type 1 is never drawn, in the row or the summary.
        const gui::Rect free{10 * w / 3 + 2, middle(1) - 1, 11 * w / 3 - 2, middle(1) + 1};
        // The free event runs from 19:00 to 20:00, that is from 10 * w / 3 to 11 * w / 3. Two
        // pixels are left off at either side, and row -1 is the summary row.
        const gui::Rect freeSummary{free.left, middle(-1) - 1, free.right, middle(-1) + 1};
        for (uint32_t colour : drawn) {
            EXPECT_FALSE(painted.Shows(free, colour));
            EXPECT_FALSE(painted.Shows(freeSummary, colour));
        }
        // The row without a calendar: white hatch, no bars.
        const gui::Rect nobody{0, axis.RowTop(0) + 2, 5 * w, axis.RowTop(0) + h - 2};
        // Hatching leaves gaps, so the colour is looked for in an area instead of at one pixel.
        // The area keeps 2 pixels from the row's lines.
        EXPECT_TRUE(painted.Shows(nobody, TwBusyView::kHatchColor));
        for (uint32_t colour : drawn) EXPECT_FALSE(painted.Shows(nobody, colour));
        const gui::Rect bobs{0, axis.RowTop(1) + 2, 5 * w, axis.RowTop(1) + h - 2};
        EXPECT_FALSE(painted.Shows(bobs, TwBusyView::kHatchColor));
    }
    // Rows scroll under the bands and the summary row, which stay.
    view_->ScrollToRow(1);
    // With one row scrolled out bob's row has moved directly under the summary row. RowTop of the
    // summary row has grown by h, so h is subtracted again and the bar is found where it was. The
    // last two checks hit the summary row and the first visible row below it.
    const Painted scrolled(*view_);
    EXPECT_EQ(scrolled.At(bars[0].x, axis.RowTop(TwBusyViewAxis::kSummaryRow) + h / 2 - h), 0x008000);
    EXPECT_EQ(scrolled.At(bars[1].x, axis.HeaderHeight() + h / 2), 0x0000FF);
    EXPECT_EQ(scrolled.At(bars[1].x, axis.HeaderHeight() + h + h / 2), 0x0000FF);
}

// The frame's options are read when a view is built. A zero step is refused then, so the first
// view has the default 140 slots. The second view takes the changed options: five weeks of five
// days with ten slots make 250.
TEST_F(TwBusyViewTest, TheFramesOptionsAreTakenWhenUsableAndGetTheViewsBack) {
    TwEventStyleOptions style;
    style.BusyWindowOptions.DeltaTime = Time(0, 0);
    root_->SetOptionHolder(&style);
    {
        const TwBusyView view(beamerArea_, TwBusyView::kOwnerStyle, root_->GetLocalDataView(), root_.get());
        EXPECT_EQ(view.GetAxis().options.DeltaTime, Time(3, 0));
        EXPECT_EQ(view.GetAxis().TotalSlots(), 140);
    }
    style.BusyWindowOptions.StartTime = Time(8, 0);
    style.BusyWindowOptions.DeltaTime = Time(1, 0);
    style.BusyWindowOptions.DeltaTimeCount = 10;
    style.BusyWindowOptions.WeekDays = 31;
    {
        TwBusyView view(beamerArea_, TwBusyView::kOwnerStyle, root_->GetLocalDataView(), root_.get());
        EXPECT_EQ(view.GetAxis().options.StartTime, Time(8, 0));
        EXPECT_EQ(view.GetAxis().TotalSlots(), 5 * 5 * 10);
        TwBusyWindowOptions wider = style.BusyWindowOptions;
        wider.StartTime = Time(7, 0);
        // The view keeps this change to itself at first. The frame's options are compared after
        // the inner block, when the view has been destroyed and has handed its raster back.
        EXPECT_TRUE(view.ApplyOptions(wider));
    }
    // The view's raster goes back to the frame for the next view.
    EXPECT_EQ(style.BusyWindowOptions.StartTime, Time(7, 0));
    EXPECT_EQ(style.BusyWindowOptions.WeekDays, 31);
    // The holder is a local variable, so the frame must let go of it before the test returns.
    root_->SetOptionHolder(nullptr);
}

// A window of its own with its own running options, as a main window has.
class RunningRoot final : public TwFrame {
public:
    RunningRoot(LocalDataViewRef view, TwEnvironmentOptions& environment)
        : TwFrame(nullptr, std::move(view)), window_(gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0)) {
        state_ = std::make_unique<TwRunningOptionsState>(nullptr, environment);
    }
    // DestroyComponent is called here and not left to the base class, because in the base
    // destructor the overrides of this class are no longer reached. The options state and the
    // window are still there while the component shuts down and go after it.
    ~RunningRoot() override {
        DestroyComponent();
        state_.reset();
        window_.Destroy();
    }
    gui::Window GetWindow() const override { return window_; }
    TwRunningOptionsState* GetRunningOptionsState() override { return state_.get(); }

private:
    gui::Window window_;
    std::unique_ptr<TwRunningOptionsState> state_;
};

// The change comes from outside while the view is open: a style is chosen by its uid, and the view
// takes over the raster of that template without being built anew.
TEST_F(TwBusyViewTest, ARunningOptionsChangeReachesAnOpenView) {
    TwEnvironmentOptions environment;
    environment.Type = UString(TwEnvironmentOptions::kEventType);
    TwEventStyleOptions* hourly = environment.Templates.EventStyleOptionsTemplates.Append();
    hourly->BusyWindowOptions.StartTime = Time(8, 0);
    hourly->BusyWindowOptions.DeltaTime = Time(1, 0);
    hourly->BusyWindowOptions.DeltaTimeCount = 10;
    hourly->BusyWindowOptions.WeekDays = 31;
    // The environment with its template is filled before the frame is built from it, and the
    // prefix is set before the view, which looks up its options in its constructor.
    RunningRoot frame(root_->GetLocalDataView(), environment);
    // As an event form's frame: its style options are the running ones.
    frame.SetOptionsPrefix(UString(u"Event"));
    // A reference, not a copy: the checks at the end read the live running options through it.
    TwBusyWindowOptions& running = frame.GetRunningOptionsState()->GetRunningOptions().EventStyleOptions.BusyWindowOptions;
    {
        TwBusyView view(beamerArea_, TwBusyView::kOwnerStyle, root_->GetLocalDataView(), &frame);
        // Makes sure that the view did not start with the template's raster, otherwise the checks
        // after SetValue would prove nothing.
        ASSERT_NE(view.GetAxis().options.DeltaTime, Time(1, 0));
        frame.GetRunningOptionsState()->SetValue(UString(u"EventStyle"), hourly->Uid);
        EXPECT_EQ(view.GetAxis().options.StartTime, Time(8, 0));
        EXPECT_EQ(view.GetAxis().options.DeltaTime, Time(1, 0));
        EXPECT_EQ(view.GetAxis().TotalSlots(), 5 * 5 * 10);
        // The view's own change reaches the running options at a commit.
        TwBusyWindowOptions later = running;
        later.StartTime = Time(7, 0);
        ASSERT_TRUE(view.ApplyOptions(later));
        // ApplyOptions changes the view alone. The running options still have 8:00 until
        // OptionsCommitting writes the view's 7:00 into them.
        EXPECT_EQ(running.StartTime, Time(8, 0));
        view.OptionsCommitting();
        EXPECT_EQ(running.StartTime, Time(7, 0));
    }
}

// With true as its last argument SetRange has to bring the range into sight and may change the
// options and the period for it. With false, as in most other tests, both stay as they are.
TEST_F(TwBusyViewTest, ARangeMadeShownWidensTheRasterAndWeekOrMovesThePeriod) {
    TwBusyWindowOptions weekdays;
    weekdays.WeekDays = 31;
    ASSERT_TRUE(view_->ApplyOptions(weekdays));
    const TwBusyViewAxis& axis = view_->GetAxis();
    // The raster grows by whole steps of three hours. 7:00 lies before 9:00, so the start goes
    // back one step to 6:00, and 22:00 lies between 21:00 and 24:00, so the end goes to 24:00.
    view_->SetRange(At(kMonday + 1, 7), At(kMonday + 1, 22), true);
    EXPECT_EQ(axis.options.StartTime, Time(6, 0));
    EXPECT_EQ(axis.RasterEndSeconds(), 24 * 3600);
    EXPECT_TRUE(axis.IsVisible(At(kMonday + 1, 7)));
    // Saturday is inside the period but no work day. Its bit, 32, is added to the mask 31, and the
    // period stays.
    view_->SetRange(At(Date(2024, 1, 6), 10), At(Date(2024, 1, 6), 11), true);
    EXPECT_EQ(axis.options.WeekDays, 31 | 32);
    EXPECT_EQ(axis.firstShownDate, kMonday);
    EXPECT_TRUE(axis.IsVisible(At(Date(2024, 1, 6), 10)));
    // Sunday 4 February comes after the last shown work day, Saturday the 3rd, so the period moves
    // and begins on that Sunday.
    view_->SetRange(At(Date(2024, 2, 4), 10), At(Date(2024, 2, 4), 11), true);
    EXPECT_EQ(axis.firstShownDate, Date(2024, 2, 4));
    EXPECT_EQ(view_->GetItemStart(), At(Date(2024, 2, 4), 10));
}

// Sizes come from the font, so the test measures the same texts as it expects the view to do and
// does not use fixed pixels. The width of a slot follows from the label "12 pm" and 5 pixels of
// room.
TEST_F(TwBusyViewTest, GeometryOfTheWindow) {
    gui::OutputDevice device(view_->GetWindow());
    const TwBusyViewAxis& axis = view_->GetAxis();
    int32_t text = device.GetTextSize("").height;
    // The height of an empty text may be reported as zero, and then a space is measured instead.
    if (text <= 0) text = device.GetTextSize(" ").height;
    EXPECT_EQ(axis.rowHeight, text + 5);
    EXPECT_EQ(axis.dayHeaderHeight, text + 5);
    EXPECT_EQ(axis.slotWidth, device.GetTextSize("12 pm").width + 5);
    EXPECT_EQ(axis.TotalSlots(), 140);
    EXPECT_EQ(axis.windowWidth, 480);
    const int32_t b = axis.bottomBarHeight;
    ASSERT_GT(b, 0);
    EXPECT_EQ(view_->GetButton(TwBusyView::kRestoreButton).GetPos(), (gui::Point{0, 300 - b}));
    EXPECT_EQ(view_->GetButton(TwBusyView::kSearchLeftButton).GetPos(), (gui::Point{b, 300 - b}));
    EXPECT_EQ(view_->GetButton(TwBusyView::kSearchRightButton).GetPos(), (gui::Point{2 * b, 300 - b}));
    EXPECT_EQ(view_->GetScrollBar().GetPos(), (gui::Point{3 * b, 300 - b}));
    // The present range becomes the state that Restore returns to, so the button has nothing to do
    // and is disabled. The search moves the item by half an hour to 9:30, which enables it, and
    // the click takes the item back to 9:00.
    view_->KeepAsBaseline();
    EXPECT_FALSE(view_->GetButton(TwBusyView::kRestoreButton).IsEnabled());
    view_->SearchFreeSlot(Direction::kRight);
    EXPECT_EQ(view_->GetItemStart(), At(kMonday, 9, 30));
    EXPECT_TRUE(view_->GetButton(TwBusyView::kRestoreButton).IsEnabled());
    view_->GetButton(TwBusyView::kRestoreButton).Click();
    EXPECT_EQ(view_->GetItemStart(), At(kMonday, 9));
    EXPECT_FALSE(view_->GetButton(TwBusyView::kRestoreButton).IsEnabled());
    // An end at midnight reads as 24:00 of the day before.
    view_->SetRange(At(kMonday, 22), At(kMonday + 1, 0), false);
    EXPECT_EQ(view_->GetEnd(), At(kMonday, 24));
}

// Every hour label, in 24-hour and in am/pm form, fits the part of its slot
// right of the separator: none is cut.
TEST_F(TwBusyViewTest, EveryHourLabelFitsRightOfItsSlotsSeparator) {
    gui::OutputDevice device(view_->GetWindow());
    // The room of the first slot stands for the others, as the slots have the same width.
    const int32_t room = view_->GetAxis().HourLabelRect(0, 0).GetWidth();
    for (const char* locale : {"de_DE", "en_US"}) {
        const gui::International international = gui::International::OfLocale(locale);
        for (uint32_t hour = 0; hour < 24; ++hour) {
            const std::string label = FormatHourLabel(Time(hour, 0), international);
            EXPECT_LE(device.GetTextSize(label).width, room) << label;
        }
    }
}

// The values fit 250 less 25 for each full six pixels of distance: 59 / 6 is 9, which leaves 250 -
// 225 = 25. From 60 on nothing would remain, and 1 is used so that the timer keeps a valid
// interval.
TEST(TwBusyViewAutoScrollTest, TheIntervalShrinksWithTheDistance) {
    struct Case {
        int32_t distance;
        uint32_t interval;
    };
    for (const Case& c : {Case{0, 250}, Case{6, 225}, Case{59, 25}, Case{60, 1}, Case{600, 1}}) {
        EXPECT_EQ(TwBusyView::AutoScrollInterval(c.distance, 500), c.interval) << c.distance;
    }
}

// The raster 09:00 in 24 steps of 30 minutes, Tuesday 10:00 at the left
// edge; the owner's range Tuesday 10:00-11:00.
class TwBusyViewMouseTest : public TwBusyViewTest {
protected:
    const Date kTuesday = kMonday + 1;

    void SetUp() override {
        TwBusyViewTest::SetUp();
        TwBusyWindowOptions options;
        options.StartTime = Time(9, 0);
        options.DeltaTime = Time(0, 30);
        options.DeltaTimeCount = 24;
        options.WeekDays = 31;
        ASSERT_TRUE(view_->ApplyOptions(options));
        // SlotOf depends on the raster, so the options have to be applied first. Tuesday 10:00 is
        // slot 24 + 2 = 26. The handler is installed after the range has been set, and the counter
        // starts at zero for the test itself.
        view_->ShowPeriod(kMonday, view_->GetAxis().SlotOf(At(kTuesday, 10)));
        view_->SetRange(At(kTuesday, 10), At(kTuesday, 11), false);
        view_->SetChangeHandler([this](TwBusyView&) { ++changes_; });
        changes_ = 0;
    }
    // Mouse tracking, auto-scroll and the dialog hook are global. A test that stops in the middle
    // of a drag would otherwise leave them to the next one, and the hook would still refer to
    // local variables of a finished test.
    void TearDown() override {
        if (gui::IsTracking()) gui::EndTracking();
        gui::EndAutoScroll();
        TwHookRegistry::Get().SetBusyWindowOptionsDialog(nullptr);
        TwBusyViewTest::TearDown();
    }
    // XFromDateTime counts from the start of the period. Mouse events need window positions, so
    // the part scrolled out at the left is subtracted.
    int32_t XOf(const DateTime& at) const {
        return view_->GetAxis().XFromDateTime(at, true) - view_->GetAxis().VisibleLeft();
    }
    // A point in the participant rows.
    int32_t RowY() const { return view_->GetAxis().HeaderHeight() + 2 * view_->GetAxis().rowHeight + 2; }
    // The code holds the button and the modifier keys combined. The point is placed in a
    // participant row, so tests that need the header band call SendMouse themselves.
    void Send(gui::EventKind kind, int32_t x, uint16_t code = gui::kMouseLeft) {
        gui::test::SendMouse(view_->GetWindow(), kind, {x, RowY()}, code);
    }
    std::pair<DateTime, DateTime> Range() const { return {view_->GetItemStart(), view_->GetEnd()}; }

    // Counts the calls of the owner's change handler. Tests set it back to zero to count from a
    // chosen moment.
    int changes_ = 0;
};

// A press away from both edges starts a new range at the pressed time and drags its end. Times are
// cut down to the grid: 10:40 becomes 10:30 and 13:10 becomes 13:00. On the five-minute grid 10:42
// becomes 10:40.
TEST_F(TwBusyViewMouseTest, PressingInTheRowsStartsARangeWhoseEndTheDragSets) {
    struct Case {
        DateTime press;
        uint16_t modifiers;
        DateTime release;
        DateTime start;
        DateTime end;
    };
    const Case cases[] = {
        {At(kTuesday, 10, 40), 0, At(kTuesday, 13, 10), At(kTuesday, 10, 30), At(kTuesday, 13)},
        // Alt alone snaps to five minutes; with Shift too it is the coarse grid.
        {At(kTuesday, 10, 42), gui::kModAlt, At(kTuesday, 13, 12), At(kTuesday, 10, 40), At(kTuesday, 13, 10)},
        {At(kTuesday, 10, 42), gui::kModAlt | gui::kModShift, At(kTuesday, 13, 12), At(kTuesday, 10, 30),
         At(kTuesday, 13)},
    };
    for (const Case& c : cases) {
        // Each case begins with the same range, as the drag before has replaced it.
        view_->SetRange(At(kTuesday, 10), At(kTuesday, 11), false);
        const uint16_t code = gui::kMouseLeft | c.modifiers;
        Send(gui::EventKind::kMouseButtonDown, XOf(c.press), code);
        EXPECT_TRUE(gui::IsTracking());
        EXPECT_EQ(view_->GetDragState(), TwBusyView::kDragEnd);
        Send(gui::EventKind::kMouseMove, XOf(c.release), code);
        // The labels accompany the drag and are hidden again by the release, which also gives up
        // the mouse.
        EXPECT_TRUE(view_->GetStartLabel().GetWindow().IsVisible());
        Send(gui::EventKind::kMouseButtonUp, XOf(c.release), code);
        EXPECT_FALSE(gui::IsTracking());
        EXPECT_EQ(view_->GetDragState(), TwBusyView::kNoDrag);
        EXPECT_FALSE(view_->GetStartLabel().GetWindow().IsVisible());
        EXPECT_EQ(Range(), std::make_pair(c.start, c.end)) << c.modifiers;
    }
}

// Start and end must not change places, so when the pointer crosses the far edge the drag changes
// the edge it holds. The old end, 11:00, becomes the start, and the pointer at 12:10 gives the end
// 12:00. The pointer's shape follows the edge.
TEST_F(TwBusyViewMouseTest, TheStartDraggedPastTheEndDragsTheEndFromTheOldEnd) {
    Send(gui::EventKind::kMouseButtonDown, XOf(At(kTuesday, 10)));
    ASSERT_EQ(view_->GetDragState(), TwBusyView::kDragStart);
    EXPECT_EQ(view_->GetWindow().GetPointer(), gui::kPointerLeftEnd);
    Send(gui::EventKind::kMouseMove, XOf(At(kTuesday, 12, 10)));
    EXPECT_EQ(view_->GetDragState(), TwBusyView::kDragEnd);
    EXPECT_EQ(view_->GetWindow().GetPointer(), gui::kPointerRightEnd);
    EXPECT_EQ(Range(), std::make_pair(At(kTuesday, 11), At(kTuesday, 12)));
    // Back before the start: the start is dragged again.
    Send(gui::EventKind::kMouseMove, XOf(At(kTuesday, 10, 40)));
    EXPECT_EQ(view_->GetDragState(), TwBusyView::kDragStart);
    EXPECT_EQ(Range(), std::make_pair(At(kTuesday, 10, 30), At(kTuesday, 11)));
    Send(gui::EventKind::kMouseButtonUp, XOf(At(kTuesday, 10, 40)));
    EXPECT_GE(changes_, 4);
}

// The period is moved during the drag, as auto-scroll would do it, so that Escape has all three to
// give back: range, period and first slot. The counter is cleared just before the key, and one
// notice is expected for the whole restoration.
TEST_F(TwBusyViewMouseTest, EscapeGivesBackRangePeriodAndScrollAndTellsTheOwner) {
    const TwBusyViewAxis& axis = view_->GetAxis();
    const int32_t slot = axis.firstVisibleSlot;
    Send(gui::EventKind::kMouseButtonDown, XOf(At(kTuesday, 12, 10)));
    Send(gui::EventKind::kMouseMove, XOf(At(kTuesday, 13, 10)));
    view_->MovePeriod(35);
    ASSERT_NE(axis.firstShownDate, kMonday);
    changes_ = 0;
    gui::test::SendKey(view_->GetWindow(), gui::kKeyEscape);
    EXPECT_FALSE(gui::IsTracking());
    EXPECT_EQ(view_->GetDragState(), TwBusyView::kNoDrag);
    EXPECT_EQ(Range(), std::make_pair(At(kTuesday, 10), At(kTuesday, 11)));
    EXPECT_EQ(axis.firstShownDate, kMonday);
    EXPECT_EQ(axis.firstVisibleSlot, slot);
    EXPECT_EQ(changes_, 1);
}

TEST_F(TwBusyViewMouseTest, HeldRightOfTheViewItScrollsASlotATickThenAWholePeriod) {
    const TwBusyViewAxis& axis = view_->GetAxis();
    Send(gui::EventKind::kMouseButtonDown, XOf(At(kTuesday, 11)));
    ASSERT_EQ(view_->GetDragState(), TwBusyView::kDragEnd);
    // The pointer is outside the window at the right. This starts the timer, whose handler is then
    // called directly, so the test does not depend on real time.
    Send(gui::EventKind::kMouseMove, axis.windowWidth + 20);
    EXPECT_TRUE(view_->GetAutoScrollTimer().IsActive());
    const int32_t slot = axis.firstVisibleSlot;
    const DateTime right = axis.EdgeDateTime(false);
    view_->AutoScroll();
    EXPECT_EQ(axis.firstVisibleSlot, slot + 1);
    // The end follows the right edge: one tick uncovers one slot of 1800 seconds, and the end lies
    // that much after the edge before the tick.
    EXPECT_EQ(view_->GetEnd(), AddDurationToDateTime(right, 1800));
    // 21 pixels out: the interval of distance 21.
    EXPECT_EQ(view_->GetAutoScrollTimer().GetTimeout(), TwBusyView::AutoScrollInterval(21, 500));
    // At the last scroll position no slot is left to uncover, so the next tick moves to the
    // following period and begins at its first slot.
    view_->ShowPeriod(kMonday, axis.TotalSlots() - axis.VisibleSlots());
    view_->AutoScroll();
    EXPECT_EQ(axis.firstShownDate, kMonday + 35);
    EXPECT_EQ(axis.firstVisibleSlot, 0);
    Send(gui::EventKind::kMouseButtonUp, axis.windowWidth + 20);
    EXPECT_FALSE(view_->GetAutoScrollTimer().IsActive());
}

// None of these may change the range or notify the owner. Escape in particular has nothing to give
// back without a drag, and a release without a press must not be taken for the end of one.
TEST_F(TwBusyViewMouseTest, KeysAndAReleaseWithoutADragDoNothing) {
    const auto before = Range();
    gui::test::SendKey(view_->GetWindow(), gui::kKeyRight);
    gui::test::SendKey(view_->GetWindow(), gui::kKeyEscape);
    Send(gui::EventKind::kMouseButtonUp, XOf(At(kTuesday, 13)));
    // A press in the header band beside the item starts nothing.
    gui::test::SendMouse(view_->GetWindow(), gui::EventKind::kMouseButtonDown, {XOf(At(kTuesday, 13)), 2},
                         gui::kMouseLeft);
    EXPECT_FALSE(gui::IsTracking());
    EXPECT_EQ(Range(), before);
    EXPECT_EQ(changes_, 0);
}

TEST_F(TwBusyViewMouseTest, HoverShowsThePointersAndTheTimeLabels) {
    struct Case {
        gui::Point at;
        uint16_t pointer;
        bool labels;
    };
    const int32_t header = 2;
    // An edge of the item offers to drag that edge, the header above the item to move it whole.
    // Beside the item the header still shows the labels, although the pointer is a plain arrow
    // there.
    const Case cases[] = {
        {{XOf(At(kTuesday, 10)), RowY()}, gui::kPointerLeftEnd, true},
        {{XOf(At(kTuesday, 11)), RowY()}, gui::kPointerRightEnd, true},
        {{XOf(At(kTuesday, 10, 30)), header}, gui::kPointerMovePiece, true},
        {{XOf(At(kTuesday, 13)), header}, gui::kPointerArrow, true},
        {{XOf(At(kTuesday, 13)), RowY()}, gui::kPointerArrow, false},
    };
    // The moves follow each other in one window, so the last case also shows that labels already
    // visible are hidden once the pointer is in the rows away from the item.
    for (const Case& c : cases) {
        gui::test::SendMouse(view_->GetWindow(), gui::EventKind::kMouseMove, c.at, 0);
        EXPECT_EQ(view_->GetWindow().GetPointer(), c.pointer) << c.at.x << "," << c.at.y;
        EXPECT_EQ(view_->GetEndLabel().GetWindow().IsVisible(), c.labels) << c.at.x << "," << c.at.y;
    }
}

// The labels shown over an edge go once the pointer leaves the window from
// there; they would stay over the hour labels.
TEST_F(TwBusyViewMouseTest, TheTimeLabelsGoWhenThePointerLeaves) {
    const gui::Window window = view_->GetWindow();
    gui::test::SendMouse(window, gui::EventKind::kMouseMove, {XOf(At(kTuesday, 11)), RowY()}, 0);
    ASSERT_TRUE(view_->GetEndLabel().GetWindow().IsVisible());
    // The leave event comes without a move to a free place before it, so the view has to react to
    // the leaving itself.
    gui::test::SendMouseLeave(window);
    EXPECT_FALSE(view_->GetStartLabel().GetWindow().IsVisible());
    EXPECT_FALSE(view_->GetEndLabel().GetWindow().IsVisible());
}

// The grabbed point keeps its place within the item. From 10:30 to 12:40 are 2:10 hours, cut to
// 2:00, so the range goes from 10-11 to 12-13 and keeps its length.
TEST_F(TwBusyViewMouseTest, TheHeaderBandMovesTheWholeRange) {
    gui::test::SendMouse(view_->GetWindow(), gui::EventKind::kMouseButtonDown, {XOf(At(kTuesday, 10, 30)), 2},
                         gui::kMouseLeft);
    ASSERT_EQ(view_->GetDragState(), TwBusyView::kDragRange);
    Send(gui::EventKind::kMouseMove, XOf(At(kTuesday, 12, 40)));
    Send(gui::EventKind::kMouseButtonUp, XOf(At(kTuesday, 12, 40)));
    EXPECT_EQ(Range(), std::make_pair(At(kTuesday, 12), At(kTuesday, 13)));
}

TEST_F(TwBusyViewMouseTest, TheOptionsCommandRunsTheDialogAndKeepsTheLeftEdge) {
    int runs = 0;
    int answer = 1;
    // The replacement dialog changes the options whether it is confirmed or cancelled, and the
    // answer alone decides. On the second run it finds a step of 30 minutes again, so the
    // cancelled change has not leaked into the view.
    TwHookRegistry::Get().SetBusyWindowOptionsDialog(
        [&](const gui::Window&, const LocalDataViewRef&, TwBusyWindowOptions& options) {
            ++runs;
            EXPECT_EQ(options.DeltaTime, Time(0, 30));
            options.DeltaTime = Time(1, 0);
            options.DeltaTimeCount = 12;
            return answer;
        });
    const UString url(TwBusyView::kOptionsCommand);
    EXPECT_EQ(view_->QueryDispatch(TwDispatchRequest(url)), view_.get());
    EXPECT_EQ(view_->QueryDispatch(TwDispatchRequest(UString(u".rox:tw/other"))), nullptr);
    TwCommandState state;
    state.URL = url;
    view_->GetState(state);
    // Starts as true so that the false below must have come from the state's value.
    bool checked = true;
    EXPECT_TRUE(state.Enabled);
    EXPECT_TRUE(ExtractBool(state.Value, checked));
    EXPECT_FALSE(checked);

    const DateTime left = view_->GetAxis().EdgeDateTime(true);
    answer = 0;  // "!Cancel"
    view_->Execute(url);
    EXPECT_EQ(view_->GetAxis().options.DeltaTime, Time(0, 30));
    // Chosen from the context menu.
    answer = 1;
    (void)gui::test::TakePopupLog();
    // Chooses the first entry in advance, since the popup runs inside the Command call.
    gui::test::AnswerPopup(1);
    gui::CommandEvent menu;
    menu.code = gui::kCommandContextMenu;
    view_->Command(menu);
    const std::vector<gui::test::PopupRecord> shown = gui::test::TakePopupLog();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].items.size(), 1u);
    EXPECT_EQ(shown[0].items[0].command, ".rox:tw/TwV_BusyWindowOptions");
    EXPECT_TRUE(shown[0].items[0].enabled);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(view_->GetAxis().options.DeltaTime, Time(1, 0));
    // The half-hour raster had slot 26 at the left edge. With hourly steps the same Tuesday 10:00
    // is slot 13, so the view keeps the time and not the slot number. New options are no change of
    // the item, hence no notice to the owner.
    EXPECT_EQ(view_->GetAxis().EdgeDateTime(true), left);
    EXPECT_EQ(changes_, 0);
}

TEST_F(TwBusyViewMouseTest, TheWheelTurnsTheRowsTarget) {
    // Adds up the wheel steps it receives, in place of the participant list beside the view.
    struct WheelCounter final : gui::WindowHandler {
        bool OnEvent(const gui::Event& event) override {
            if (event.kind == gui::EventKind::kCommand && event.command.code == gui::kCommandWheel) {
                steps += event.command.delta;
            }
            return true;
        }
        int32_t steps = 0;
    } counter;
    const int32_t slot = view_->GetAxis().firstVisibleSlot;
    // Without a target the wheel is dropped.
    gui::test::SendWheel(view_->GetWindow(), {20, RowY()}, -2);
    gui::Window target = gui::Window::Create(gui::WindowKind::kChild, beamerArea_, 0);
    target.SetHandler(&counter);
    view_->SetVerticalScrollTarget(target);
    gui::test::SendWheel(view_->GetWindow(), {20, RowY()}, -2);
    // The sum is -2, not -4, so the first wheel event was dropped and not saved up for the target.
    EXPECT_EQ(counter.steps, -2);
    EXPECT_EQ(view_->GetAxis().firstVisibleSlot, slot);
    // The view forgets the target first and the target its handler before the window is destroyed:
    // the counter is a local variable and must not be called after the test.
    view_->SetVerticalScrollTarget(gui::Window());
    target.SetHandler(nullptr);
    target.Destroy();
}

// A negative side wheel step goes forward in time: -2 adds two slots and 1 takes one back. The
// target is there to show that sideways steps are not passed on to the rows.
TEST_F(TwBusyViewMouseTest, ASidewaysWheelScrollsTheSlotsWhileThePeriodIsWiderThanTheWindow) {
    struct WheelCounter final : gui::WindowHandler {
        bool OnEvent(const gui::Event& event) override {
            heard += event.kind == gui::EventKind::kCommand ? 1 : 0;
            return true;
        }
        int heard = 0;
    } counter;
    gui::Window target = gui::Window::Create(gui::WindowKind::kChild, beamerArea_, 0);
    target.SetHandler(&counter);
    view_->SetVerticalScrollTarget(target);
    const TwBusyViewAxis& axis = view_->GetAxis();
    const int32_t slot = axis.firstVisibleSlot;
    gui::test::SendSideWheel(view_->GetWindow(), {20, RowY()}, -2);
    EXPECT_EQ(axis.firstVisibleSlot, slot + 2);
    gui::test::SendSideWheel(view_->GetWindow(), {20, RowY()}, 1);
    EXPECT_EQ(axis.firstVisibleSlot, slot + 1);
    // A whole period in the window: the sideways wheel is dropped.
    TwBusyWindowOptions narrow = axis.options;
    // One slot on one day in each of five weeks makes five slots, fewer than the window shows, so
    // the scroll position can only be 0.
    narrow.DeltaTimeCount = 1;
    narrow.WeekDays = 1;
    ASSERT_TRUE(view_->ApplyOptions(narrow));
    ASSERT_LE(axis.TotalSlots(), axis.VisibleSlots());
    gui::test::SendSideWheel(view_->GetWindow(), {20, RowY()}, -2);
    EXPECT_EQ(axis.firstVisibleSlot, 0);
    EXPECT_EQ(counter.heard, 0);
    view_->SetVerticalScrollTarget(gui::Window());
    target.SetHandler(nullptr);
    target.Destroy();
}

// The same press is tried three times with different directions open to scrolling. Which are open
// is decided at the press, from the slots and rows that do not fit: first sideways only, then
// none, then up and down only.
TEST_F(TwBusyViewMouseTest, TheMiddleButtonAutoScrollsTheSlotsAndHandsTheRowsToTheTarget) {
    struct StepRecorder final : gui::WindowHandler {
        bool OnEvent(const gui::Event& event) override {
            if (event.kind == gui::EventKind::kCommand && event.command.code == gui::kCommandAutoScroll) {
                steps.push_back(event.command);
            }
            return true;
        }
        std::vector<gui::CommandEvent> steps;
    } recorder;
    gui::Window target = gui::Window::Create(gui::WindowKind::kChild, beamerArea_, 0);
    target.SetHandler(&recorder);
    view_->SetVerticalScrollTarget(target);
    const TwBusyViewAxis& axis = view_->GetAxis();
    const int32_t slot = axis.firstVisibleSlot;
    const gui::Point press{200, RowY()};
    const gui::Point rightAndDown{press.x + 25, press.y + 25};

    // All rows fit: sideways only.
    gui::test::SendMouse(view_->GetWindow(), gui::EventKind::kMouseButtonDown, press, gui::kMouseMiddle);
    ASSERT_TRUE(gui::IsAutoScrolling());
    // One step with the pointer 25 pixels right and down of the press scrolls by two. The pointer
    // is moved both ways each time, so a closed direction is seen to do nothing.
    ASSERT_TRUE(gui::test::StepAutoScroll(rightAndDown));
    EXPECT_EQ(axis.firstVisibleSlot, slot + 2);
    EXPECT_TRUE(recorder.steps.empty());
    gui::EndAutoScroll();

    // A whole period in the window and the rows fitting: no auto-scroll.
    TwBusyWindowOptions narrow = axis.options;
    narrow.DeltaTimeCount = 1;
    narrow.WeekDays = 1;
    ASSERT_TRUE(view_->ApplyOptions(narrow));
    gui::test::SendMouse(view_->GetWindow(), gui::EventKind::kMouseButtonDown, press, gui::kMouseMiddle);
    EXPECT_FALSE(gui::IsAutoScrolling());

    // Rows below the bottom bar: up and down only, handed to the target.
    for (int i = 0; i < 20; ++i) AddParticipant(nullptr);
    gui::test::SendMouse(view_->GetWindow(), gui::EventKind::kMouseButtonDown, press, gui::kMouseMiddle);
    ASSERT_TRUE(gui::test::StepAutoScroll(rightAndDown));
    EXPECT_EQ(axis.firstVisibleSlot, 0);
    // The row step is handed on as a command with its own values: two down, nothing sideways and
    // the vertical flag alone. The view's own slots stay at 0.
    ASSERT_EQ(recorder.steps.size(), 1u);
    EXPECT_EQ(recorder.steps[0].deltaY, 2);
    EXPECT_EQ(recorder.steps[0].deltaX, 0);
    EXPECT_EQ(recorder.steps[0].flags, gui::kAutoScrollVertical);
    gui::EndAutoScroll();
    // Nothing was dragged on the way.
    EXPECT_EQ(view_->GetDragState(), TwBusyView::kNoDrag);
    EXPECT_EQ(changes_, 0);
    view_->SetVerticalScrollTarget(gui::Window());
    target.SetHandler(nullptr);
    target.Destroy();
}

// At the end of the bar an arrow would have nowhere to go, so it changes the period by 35 days.
// The view then opens at the side it came from: forward at the first slot, backward at the last
// full window of slots.
TEST_F(TwBusyViewMouseTest, AScrollBarArrowAtEitherEndMovesAWholePeriod) {
    const TwBusyViewAxis& axis = view_->GetAxis();
    struct Case {
        gui::ScrollStep step;
        bool atEnd;
        int32_t days;
    };
    for (const Case& c : {Case{gui::ScrollStep::kLineDown, true, 35}, Case{gui::ScrollStep::kLineUp, false, -35}}) {
        view_->ShowPeriod(kMonday, c.atEnd ? axis.TotalSlots() - axis.VisibleSlots() : 0);
        ASSERT_TRUE(view_->GetScrollBar().Step(c.step));
        EXPECT_EQ(axis.firstShownDate, kMonday + c.days) << c.days;
        EXPECT_EQ(axis.firstVisibleSlot, c.atEnd ? 0 : axis.TotalSlots() - axis.VisibleSlots()) << c.days;
    }
    // Inside the period an arrow moves one slot.
    view_->ShowPeriod(kMonday, 10);
    ASSERT_TRUE(view_->GetScrollBar().Step(gui::ScrollStep::kLineDown));
    EXPECT_EQ(axis.firstShownDate, kMonday);
    EXPECT_EQ(axis.firstVisibleSlot, 11);
}

// The drag is a press and a release at one place, which is enough to change the range. With the
// period moved and the raster changed as well, the click has four things to take back.
TEST_F(TwBusyViewMouseTest, RestoreGivesBackRangePeriodScrollAndOptions) {
    const TwBusyViewAxis& axis = view_->GetAxis();
    view_->KeepAsBaseline();
    const int32_t slot = axis.firstVisibleSlot;
    // A drag, then a period further and wider options.
    Send(gui::EventKind::kMouseButtonDown, XOf(At(kTuesday, 12, 10)));
    Send(gui::EventKind::kMouseButtonUp, XOf(At(kTuesday, 12, 10)));
    view_->MovePeriod(35);
    TwBusyWindowOptions hourly = axis.options;
    hourly.DeltaTime = Time(1, 0);
    hourly.DeltaTimeCount = 12;
    ASSERT_TRUE(view_->ApplyOptions(hourly));
    EXPECT_TRUE(view_->GetButton(TwBusyView::kRestoreButton).IsEnabled());
    changes_ = 0;
    view_->GetButton(TwBusyView::kRestoreButton).Click();
    EXPECT_EQ(Range(), std::make_pair(At(kTuesday, 10), At(kTuesday, 11)));
    EXPECT_EQ(axis.firstShownDate, kMonday);
    // A slot number has a meaning only for its raster. 26 is Tuesday 10:00 with half-hour steps,
    // so it fits the restored period only together with the old options checked below.
    EXPECT_EQ(axis.firstVisibleSlot, slot);
    EXPECT_EQ(axis.options.DeltaTime, Time(0, 30));
    EXPECT_EQ(axis.options.DeltaTimeCount, 24);
    EXPECT_FALSE(view_->GetButton(TwBusyView::kRestoreButton).IsEnabled());
    // The owner hears of the restoration once, not once for each part.
    EXPECT_EQ(changes_, 1);
}

}  // namespace
}  // namespace itemforms_test

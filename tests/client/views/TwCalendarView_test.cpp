// The calendar view base over a test view of fixed pieces: access tests,
// shown dates, adjacent pieces, the search through a locate query the fake
// server answers, and the search and dialog commands.
#include "client/views/common/TwCalendarView.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/frame/CDateList.h"
#include "client/options/TwRunningOptions.h"
#include "client/views/common/TwEventPiece.h"
#include "client/views/common/TwVEvent.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/message_box.h"
#include "tests/client/browsers/item_browser_support.h"
#include "tests/platform/gui/gui_loop.h"

namespace {

using binding::UString;
using item_browser_test::FakeComponent;
using item_browser_test::ItemBrowserTest;
using item_browser_test::Record;
using item_browser_test::Records;
using tools::Date;
using tools::DateTime;
using tools::Time;

// A view of events laid out as one piece each, showing the dates
// [first, last].
class TestView final : public TwCalendarView {
public:
    TestView(TwFrame& frame, LocalDataViewRef dataView) : TwCalendarView(frame, std::move(dataView), UString(u"cal")) {}
    ~TestView() override = default;

    // Adds an event that starts and ends at the same moment, with one piece owned by its entry. A
    // map keeps its elements in place, so record and piece pointers stay valid while further
    // events are added. Adding the same uid again replaces the piece and frees the old one.
    void AddEvent(const char16_t* uid, DateTime start) {
        Entry& entry = events_[binding::Narrow(UString(uid))];
        entry.record.Uid = UString(uid);
        entry.record.StartDate = start;
        entry.record.EndDate = start;
        entry.piece = std::make_unique<TwEventPiece>();
        entry.piece->StartDate = entry.piece->EndDate = start.GetDate();
        entry.piece->StartTime = start.GetTime();
        entry.record.FirstPiece = entry.piece.get();
    }

    bool IsDataLoaded() override { return loaded; }
    void GetCursorDateTime(DateTime& out) override { out = cursor; }
    // Returns a pointer into the map, valid as long as the view keeps the entry, or null for an
    // unknown uid.
    TwVEvent* FindEventByUid(const UString& uid) override {
        const auto it = events_.find(binding::Narrow(uid));
        return it != events_.end() ? &it->second.record : nullptr;
    }
    // Finds the piece by its address, not by its contents. For a piece that is not one of this
    // view's, out keeps its old value.
    void GetEventUid(UString& out, const TwEventPiece& piece) override {
        for (auto& [uid, entry] : events_)
            if (entry.piece.get() == &piece) out = entry.record.Uid;
    }
    void GetFirstShownDate(Date& out) override { out = first; }
    void GetLastShownDate(Date& out) override { out = last; }
    bool IsDateShown(Date date) override { return date >= first && date <= last; }
    void SaveViewState() override { log.push_back("save"); }
    gui::Window GetWindow() override { return GetFrame().GetWindow(); }
    void ClearSelection(bool) override { TwEventViewInterface::ClearSelection(); }
    // A piece counts as shown when its days overlap the range at all, with both end dates
    // included; it need not lie wholly inside.
    bool IsPieceShown(const TwEventPiece& piece) override { return piece.EndDate >= first && piece.StartDate <= last; }
    void GetPiecesInOrder(std::vector<TwEventPiece*>& out) override {
        out.clear();
        // The map runs in uid order, which is not time order: with "b" on the day after "d", it
        // yields b before d. The sort by start puts the pieces in the order the searches and the
        // walk expect.
        for (auto& [uid, entry] : events_) out.push_back(entry.piece.get());
        std::sort(out.begin(), out.end(),
                  [](const TwEventPiece* a, const TwEventPiece* b) { return a->GetStart() < b->GetStart(); });
    }
    void ShowSelection(bool, bool) override { log.push_back("show"); }
    void GotoDate(Date) override {}
    // Narrows the shown range to the one day asked for, so the date really is shown afterwards.
    // The log entry holds the date as a number, for example "bring 20260520".
    void BringDateIntoView(const DateTime& dateTime, bool) override {
        log.push_back("bring " + std::to_string(dateTime.GetDate().GetDate()));
        first = last = dateTime.GetDate();
    }

    bool loaded = true;
    // The default cursor lies at noon on 9 May, after event "a" at 9:00 and before "b" on the next
    // day, so searches from it have a match on either side.
    DateTime cursor{Date(2026, 5, 9), Time(12, 0)};
    Date first{2026, 5, 1};
    Date last{2026, 5, 31};
    // Calls are noted in the order they arrive, which lets a test check the sequence as well as
    // the fact of a call.
    std::vector<std::string> log;

private:
    struct Entry {
        TwVEvent record;
        std::unique_ptr<TwEventPiece> piece;
    };
    std::map<std::string, Entry> events_;
};

class CalendarViewTest : public ItemBrowserTest {
protected:
    void SetUp() override {
        ItemBrowserTest::SetUp();
        options_ = TwRunningOptionsOf();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // options_ without checking it again. The cast also gives null if the frame holds options
        // of another type.
        ASSERT_NE(options_, nullptr);
        view_ = std::make_unique<TestView>(*frame_, frame_->GetLocalDataView());
        view_->SetOwner(&component_);
        // Three events on 9, 10 and 20 May, all inside the default shown range of 1 to 31 May.
        // Several tests move the end of the range to 15 May to hide the third.
        view_->AddEvent(u"a", DateTime(Date(2026, 5, 9), Time(9, 0)));
        view_->AddEvent(u"b", DateTime(Date(2026, 5, 10), Time(9, 0)));
        view_->AddEvent(u"c", DateTime(Date(2026, 5, 20), Time(9, 0)));
    }
    void TearDown() override {
        // The view was built on the frame, so it is destroyed before the base fixture takes its
        // own objects down.
        view_.reset();
        ItemBrowserTest::TearDown();
    }
    TwFilterOptions* TwRunningOptionsOf() {
        return dynamic_cast<TwFilterOptions*>(
            frame_->FindOptions(UString(TwCalendarView::kSearchOptionsName), TwFrame::OptionSlot::kHolder));
    }
    // Search criteria that the options turn into a term.
    void SetCriteria(const char16_t* title) {
        // A search needs both parts: the switch alone leaves nothing to search for, and a title
        // alone is ignored while the switch is off.
        options_->SearchOn = 1;
        options_->Title = UString(title);
    }
    // The StartDate term of the last locate query.
    const TwPropertyQuery* StartTerm() {
        // Call this only after a query has gone out, since back() on an empty list is undefined.
        // Fetch the term anew after each search, because it belongs to whichever query is last at
        // that moment.
        const item_browser_test::Query& query = server_->queries.back();
        for (uint16_t i = 0; i < query.filter.Query.Count(); ++i)
            if (query.filter.Query.At(i)->PropertyName == UString(u"StartDate")) return query.filter.Query.At(i);
        return nullptr;
    }
    void Answer(std::initializer_list<Record> records) {
        server_->Send(Records(records));
        // Delivery needs the event loop, so the loop runs until the locate has ended. Use this for
        // an answer that finishes the search; one that leads to a further query is waited for
        // differently below.
        RunUntil([&] { return !view_->IsLocateRunning(); });
    }
    static Record Hit(const char16_t* uid, DateTime start) { return Record(uid, u"x", 3).Start(start); }

    TwFilterOptions* options_ = nullptr;
    FakeComponent component_;
    // Declared after the component that owns it, so the component still exists if the view is
    // destroyed along with the fixture.
    std::unique_ptr<TestView> view_;
};

TEST_F(CalendarViewTest, AccessModesDecideChangesAndDeletion) {
    struct Case {
        uint16_t access;
        bool modify;
        bool remove;
    };
    // The two rights are independent: 0x2 goes with changing and 0x100 with deleting. So 0x101 may
    // be deleted but not changed, and 3 the other way round.
    for (const Case& c :
         {Case{1, false, false}, Case{3, true, false}, Case{0x103, true, true}, Case{0x101, false, true}}) {
        TwEventPiece piece;
        piece.AccessMode = c.access;
        EXPECT_EQ(view_->MayModify(&piece), c.modify) << c.access;
        EXPECT_EQ(view_->MayDelete(&piece), c.remove) << c.access;
    }
    // Without a piece there is nothing to delete, whereas the change test below takes null as a
    // question about the calendar itself.
    EXPECT_FALSE(view_->MayDelete(nullptr));
    // The server answered access 1 for the calendar: items may be created.
    EXPECT_TRUE(view_->MayModify(nullptr));
}

TEST_F(CalendarViewTest, FirstWeekdayOutsideOneToSevenCountsAsMonday) {
    for (const uint16_t stored : {uint16_t{0xFFFF}, uint16_t{0}, uint16_t{8}, uint16_t{1}}) {
        // Each round starts from Sunday, stored as 7 and reported as 6. Without that reset, the
        // second stored value that counts as Monday would be no change, and the update would not
        // return true.
        TwClientSession::Get().GetOptions().FirstWeekDay = 7;
        (void)view_->UpdateFirstWeekday();
        EXPECT_EQ(view_->GetFirstWeekday(), 6);
        TwClientSession::Get().GetOptions().FirstWeekDay = stored;
        EXPECT_TRUE(view_->UpdateFirstWeekday()) << stored;
        EXPECT_EQ(view_->GetFirstWeekday(), 0) << stored;
        // The update reports a change, not success: a second call with the same stored value
        // returns false.
        EXPECT_FALSE(view_->UpdateFirstWeekday());
    }
}

TEST_F(CalendarViewTest, ShownDatesAreTheSelectedStartsOrTheCursorDate) {
    CDateList dates(0, 5);
    // Nothing is selected yet, so the cursor's date is the single date given.
    view_->GetShownDates(dates);
    ASSERT_EQ(dates.Count(), 1);
    EXPECT_EQ(dates.At(0), Date(2026, 5, 9));

    // The selection is made in the order c, a on purpose. Dates and uids must still come out with
    // a first, so their order does not depend on how the user picked the events.
    component_.selection = {UString(u"c"), UString(u"a")};
    CDateList selected(0, 5);
    view_->GetShownDates(selected);
    ASSERT_EQ(selected.Count(), 2);
    EXPECT_EQ(selected.At(0), Date(2026, 5, 9));
    EXPECT_EQ(selected.At(1), Date(2026, 5, 20));
    Date focus;
    view_->GetFocusDate(focus);
    EXPECT_EQ(focus, Date(2026, 5, 9));

    std::vector<UString> uids;
    UString path;
    view_->GetSelectedItems(uids, path);
    EXPECT_EQ(uids, (std::vector<UString>{UString(u"a"), UString(u"c")}));
    EXPECT_EQ(path, UString(u"Recurring.Client.Rights.Events"));
}

TEST_F(CalendarViewTest, AdjacentPieceWalksWrapsAndSkipsHiddenChains) {
    std::vector<TwEventPiece*> pieces;
    view_->GetPiecesInOrder(pieces);
    ASSERT_EQ(pieces.size(), 3u);
    // The three flags mean, in order: walk forward, consider shown pieces only, and wrap round at
    // the ends.
    EXPECT_EQ(view_->FindAdjacentPiece(pieces, pieces[0], true, false, false), pieces[1]);
    EXPECT_EQ(view_->FindAdjacentPiece(pieces, pieces[0], false, false, false), nullptr);
    EXPECT_EQ(view_->FindAdjacentPiece(pieces, pieces[0], false, false, true), pieces[2]);
    view_->last = Date(2026, 5, 15);  // the third is not shown
    // From 10 May the next piece is on 20 May, past the new last date, so it is skipped and the
    // walk wraps to the first. Without wrapping the same walk finds nothing.
    EXPECT_EQ(view_->FindAdjacentPiece(pieces, pieces[1], true, true, true), pieces[0]);
    EXPECT_EQ(view_->FindAdjacentPiece(pieces, pieces[1], true, true, false), nullptr);

    const std::vector<TwEventPiece*> alone{pieces[1]};
    // A list of one piece wraps round to that piece itself.
    EXPECT_EQ(view_->FindAdjacentPiece(alone, pieces[1], true, false, true), pieces[1]);
    EXPECT_EQ(view_->FindAdjacentPiece(alone, pieces[1], false, false, false), nullptr);
    // A starting piece that is not in the list gives null, even when wrapping is allowed.
    EXPECT_EQ(view_->FindAdjacentPiece(alone, pieces[0], true, false, true), nullptr);
}

TEST_F(CalendarViewTest, SearchStartsAtTheEarlierOrLaterSelectedStart) {
    component_.selection = {UString(u"b"), UString(u"c")};
    DateTime start;
    // With several events selected, true asks for the earliest start and false for the latest;
    // without a selection both fall back to the cursor.
    view_->GetSearchStart(start, true);
    EXPECT_EQ(start, DateTime(Date(2026, 5, 10), Time(9, 0)));
    view_->GetSearchStart(start, false);
    EXPECT_EQ(start, DateTime(Date(2026, 5, 20), Time(9, 0)));
    component_.selection.clear();
    view_->GetSearchStart(start, false);
    EXPECT_EQ(start, view_->cursor);
}

TEST_F(CalendarViewTest, ForwardAndBackwardSearchesSelectTheNearestMatch) {
    SetCriteria(u"x");
    // Forward from 9 May 12:00: the server's next match is 10 May.
    view_->Execute(UString(TwCalendarView::kSearchForward));
    ASSERT_TRUE(view_->IsLocateRunning());
    EXPECT_EQ(server_->queries.back().filter.Type, TwCalendarView::kLocateForward);
    ASSERT_NE(StartTerm(), nullptr);
    EXPECT_EQ(StartTerm()->Operator, TwCalendarView::kNotEarlier);
    // The answer holds two matches, and the one nearest to the starting point is selected: 10 May
    // rather than 20 May.
    Answer({Hit(u"b", DateTime(Date(2026, 5, 10), Time(9, 0))), Hit(u"c", DateTime(Date(2026, 5, 20), Time(9, 0)))});
    EXPECT_EQ(component_.selection, std::vector<UString>{UString(u"b")});
    EXPECT_FALSE(view_->IsSearchBusy());

    // Backward from 20 May 0:00 with nothing selected.
    component_.selection.clear();
    // The selection left by the first search would take precedence over the cursor, so it is
    // cleared above. From midnight on 20 May, "c" at 9:00 is still ahead and cannot be a match
    // backwards.
    view_->cursor = DateTime(Date(2026, 5, 20), Time(0, 0));
    view_->Execute(UString(TwCalendarView::kSearchBackward));
    EXPECT_EQ(server_->queries.back().filter.Type, TwCalendarView::kLocateBackward);
    EXPECT_EQ(StartTerm()->Operator, TwCalendarView::kNotLater);
    // Going backward the nearer match is the later one, so 10 May comes before 9 May in the
    // answer.
    Answer({Hit(u"b", DateTime(Date(2026, 5, 10), Time(9, 0))), Hit(u"a", DateTime(Date(2026, 5, 9), Time(9, 0)))});
    EXPECT_EQ(component_.selection, std::vector<UString>{UString(u"b")});
}

// Find Next and Find Previous start where the user stands: the selected
// event, else the cursor, so an event later on the same day is found from a
// cell before it. Today is 9 May: "a" at 9:00 and "d" at 15:00, "b" tomorrow.
// Each case runs in a fresh view, as the first search of a window.
TEST_F(CalendarViewTest, SearchesStartWhereTheUserStands) {
    const DateTime nine(Date(2026, 5, 9), Time(9, 0));
    const DateTime three(Date(2026, 5, 9), Time(15, 0));
    const DateTime tomorrow(Date(2026, 5, 10), Time(9, 0));
    const DateTime eight(Date(2026, 5, 9), Time(8, 0));
    const DateTime midnight(Date(2026, 5, 9), Time(0, 0));
    const DateTime noon(Date(2026, 5, 9), Time(12, 0));
    // One round trip of a search: the operator and start time the query must carry, then the match
    // the server returns for it.
    struct Step {
        uint16_t op;
        DateTime from;
        const char16_t* hit;  // the server's answer
        DateTime hitStart;
    };
    struct Case {
        const char* name;
        const char16_t* selected;  // or null: the cursor stands at cursor
        DateTime cursor;
        bool forward;
        std::vector<Step> queries;
        const char16_t* found;
    };
    // A selected event shows up in its own search, because the first query includes the starting
    // time. Starting from "a" at 9:00, the query for not earlier than 9:00 returns "a" itself, so
    // a second one asks for later than 9:00 and finds "d" at 15:00. Starting from the cursor, one
    // query is enough.
    const Case cases[] = {
        {"next from a cell before today's event", nullptr, eight, true,
         {{TwCalendarView::kNotEarlier, eight, u"a", nine}}, u"a"},
        {"next from today's day cell", nullptr, midnight, true, {{TwCalendarView::kNotEarlier, midnight, u"a", nine}},
         u"a"},
        {"next from a cell between today's events", nullptr, noon, true,
         {{TwCalendarView::kNotEarlier, noon, u"d", three}}, u"d"},
        {"next from today's selected event: later today", u"a", DateTime(), true,
         {{TwCalendarView::kNotEarlier, nine, u"a", nine}, {TwCalendarView::kLater, nine, u"d", three}}, u"d"},
        {"next from today's last event: tomorrow", u"d", DateTime(), true,
         {{TwCalendarView::kNotEarlier, three, u"d", three}, {TwCalendarView::kLater, three, u"b", tomorrow}}, u"b"},
        {"previous from a cell after today's event", nullptr, noon, false,
         {{TwCalendarView::kNotLater, noon, u"a", nine}}, u"a"},
        {"previous from tomorrow's selected event: today's later one", u"b", DateTime(), false,
         {{TwCalendarView::kNotLater, tomorrow, u"b", tomorrow}, {TwCalendarView::kEarlier, tomorrow, u"d", three}},
         u"d"},
    };
    // The criteria are kept in the frame's options, not in the view, so setting them once serves
    // the new view of each case.
    SetCriteria(u"x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view_ = std::make_unique<TestView>(*frame_, frame_->GetLocalDataView());
        view_->SetOwner(&component_);
        view_->AddEvent(u"a", nine);
        view_->AddEvent(u"d", three);
        view_->AddEvent(u"b", tomorrow);
        component_.selection.clear();
        // A selection takes precedence over the cursor, so the cursor is set only for the cases
        // without one.
        if (c.selected != nullptr) component_.selection = {UString(c.selected)};
        else view_->cursor = c.cursor;
        view_->Execute(UString(c.forward ? TwCalendarView::kSearchForward : TwCalendarView::kSearchBackward));
        for (const Step& step : c.queries) {
            ASSERT_TRUE(view_->IsLocateRunning());
            ASSERT_NE(StartTerm(), nullptr);
            EXPECT_EQ(StartTerm()->Operator, step.op);
            DateTime from;
            EXPECT_TRUE(ExtractDateTime(StartTerm()->Value, from));
            EXPECT_EQ(from, step.from);
            // Answered: the search ends, or looks further with a query of its own.
            const size_t asked = server_->queries.size();
            server_->Send(Records({Hit(step.hit, step.hitStart)}));
            RunUntil([&] { return !view_->IsLocateRunning() || server_->queries.size() > asked; });
        }
        EXPECT_FALSE(view_->IsSearchBusy());
        EXPECT_EQ(component_.selection, std::vector<UString>{UString(c.found)});
    }
    // Messages appear after the search has ended, so the loop runs a little longer before the log
    // is checked. Since every case finds an event, none may have appeared.
    test_support::RunGuiFor(10);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

TEST_F(CalendarViewTest, RepeatAfterAHitIsStrictUntilTheOptionsChange) {
    SetCriteria(u"x");
    view_->Execute(UString(TwCalendarView::kSearchForward));
    Answer({Hit(u"b", DateTime(Date(2026, 5, 10), Time(9, 0)))});
    ASSERT_EQ(component_.selection, std::vector<UString>{UString(u"b")});

    // The start is now the hit itself, 10 May 9:00. An inclusive query would return the same event
    // again, so the repeat asks for strictly later ones.
    view_->Execute(UString(TwCalendarView::kSearchForward));
    EXPECT_EQ(StartTerm()->Operator, TwCalendarView::kLater);
    Answer({Hit(u"c", DateTime(Date(2026, 5, 20), Time(9, 0)))});
    EXPECT_EQ(component_.selection, std::vector<UString>{UString(u"c")});

    // Changed criteria make it a new search, and the selected event may itself match them, so the
    // query includes its start again.
    options_->Title = UString(u"other");
    view_->Execute(UString(TwCalendarView::kSearchForward));
    EXPECT_EQ(StartTerm()->Operator, TwCalendarView::kNotEarlier);
}

TEST_F(CalendarViewTest, HitOutsideTheShownDatesIsBroughtIntoViewFirst) {
    SetCriteria(u"x");
    view_->last = Date(2026, 5, 15);
    component_.selection = {UString(u"b")};
    view_->Execute(UString(TwCalendarView::kSearchForward));
    // Cleared after the search has begun, so the log compared below holds just what handling the
    // hit adds.
    view_->log.clear();
    Answer({Hit(u"c", DateTime(Date(2026, 5, 20), Time(9, 0)))});
    // The day has to be brought into view before the selection is shown, because "c" lies outside
    // the range until then.
    EXPECT_EQ(view_->log, (std::vector<std::string>{"bring 20260520", "show"}));
    EXPECT_EQ(component_.selection, std::vector<UString>{UString(u"c")});
}

TEST_F(CalendarViewTest, MissingCriteriaAndMissingMatchesAreTold) {
    (void)gui::test::TakeMessageBoxLog();
    // The number of queries is compared afterwards to show that a search without criteria never
    // reaches the server.
    const size_t queries = server_->queries.size();
    options_->SearchOn = 1;  // but nothing to search for
    view_->Execute(UString(TwCalendarView::kSearchForward));
    EXPECT_EQ(server_->queries.size(), queries);
    test_support::RunGuiFor(10);
    std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwCalendarView::kNoCriteriaText);
    EXPECT_NE(boxes[0].text.find("criteria"), std::string::npos);
    EXPECT_NE(boxes[0].style & gui::kMessageInfo, 0u);
    EXPECT_FALSE(view_->IsSearchBusy());

    SetCriteria(u"x");
    view_->Execute(UString(TwCalendarView::kSearchForward));
    // An empty answer still ends the locate, so the wait inside returns although nothing was
    // found.
    Answer({});
    // Told after the query's delivery, not inside it.
    test_support::RunGuiFor(10);
    boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwCalendarView::kNoFurtherMatchText);
    EXPECT_NE(boxes[0].text.find("No further event"), std::string::npos);
    EXPECT_FALSE(view_->IsSearchBusy());
    // The view of the finished query is gone too, not merely idle.
    EXPECT_EQ(view_->GetLocateView(), nullptr);
}

TEST_F(CalendarViewTest, SearchCommandsNeedSearchOn) {
    for (const uint8_t on : {uint8_t{0}, uint8_t{1}}) {
        options_->SearchOn = on;
        for (const char16_t* url : {TwCalendarView::kSearchForward, TwCalendarView::kSearchBackward}) {
            // The view claims the command even while searching is switched off; only the state
            // reported for it is disabled.
            TwCommandDispatcher* dispatcher = DispatchCommand(&frame_->GetSharedDispatchChain(), UString(url));
            ASSERT_EQ(dispatcher, view_.get());
            TwCommandState state;
            state.URL = UString(url);
            view_->GetState(state);
            EXPECT_EQ(state.Enabled, on != 0);
        }
    }
    const size_t queries = server_->queries.size();
    // A title is set this time, so the switch alone holds the search back. Execute checks it too
    // and does not rely on the caller having asked for the state.
    options_->SearchOn = 0;
    options_->Title = UString(u"x");
    view_->Execute(UString(TwCalendarView::kSearchForward));
    EXPECT_EQ(server_->queries.size(), queries);
}

TEST_F(CalendarViewTest, EditFiltersSavesTheStateAndRunsTheHook) {
    std::vector<std::string> calls;
    TwHookRegistry::Get().SetFilterDialog([&](const gui::Window&, const UString& kind, TwRunningOptionsState* state,
                                              const LocalDataViewRef& dataView, const UString& calendar) {
        calls.push_back("filter " + binding::Narrow(kind) + " " + binding::Narrow(calendar));
        EXPECT_EQ(state, frame_->GetRunningOptionsState());
        EXPECT_EQ(dataView.object, local_.get());
        // Checked inside the hook, so it proves that the view state was saved before the dialog
        // opens and not just at some point.
        EXPECT_EQ(view_->log, std::vector<std::string>{"save"});
        return 1;
    });
    // The view claims the filter command for events and returns null for a command it does not
    // know, which leaves that one to others.
    EXPECT_EQ(view_->QueryDispatch(TwDispatchRequest(UString(u".rox:tw/editfilters:event"))), view_.get());
    EXPECT_EQ(view_->QueryDispatch(TwDispatchRequest(UString(u".rox:tw/other"))), nullptr);
    view_->Execute(UString(u".rox:tw/editfilters:event"));
    EXPECT_EQ(calls, std::vector<std::string>{"filter Event cal"});
}

}  // namespace

namespace {

gui::DropEvent VCalendarDrop(const std::string& text) {
    auto data = std::make_shared<gui::DropData>();
    data->entries.push_back({gui::RegisterFormat(gui::kVCalendarFormat), text, std::nullopt});
    return gui::DropEvent(data, gui::kDropCopy, false, gui::kDropCopy);
}

TEST_F(CalendarViewTest, VCalendarDataIsReadOnlyWithWriteAccess) {
    // Set before the new view is made; view_ was set up under the earlier answer and would still
    // allow inserting. For a calendar 3 refuses new items, although the same number on a piece
    // permits changes.
    server_->accessMode = 3;
    TestView reader(*frame_, frame_->GetLocalDataView());
    reader.SetOwner(&component_);
    component_.selection = {UString(u"a")};
    const gui::DropEvent drop = VCalendarDrop("BEGIN:VCALENDAR\r\nVERSION:1.0\r\nEND:VCALENDAR\r\n");
    EXPECT_FALSE(reader.InsertVCalendarData(drop));
    // The refusal comes before the data is touched: the drop is not read at all. The selection is
    // cleared nevertheless.
    EXPECT_EQ(drop.GetReadCount(), 0u);
    EXPECT_TRUE(component_.selection.empty());
}

TEST_F(CalendarViewTest, MalformedOrForeignVCalendarDataInsertsNothing) {
    // The last is well formed but this window shows another calendar.
    for (const char* text : {"not a calendar", "",
                             "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nUID:n\r\n"
                             "DTSTART:20260510T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"}) {
        const gui::DropEvent drop = VCalendarDrop(text);
        EXPECT_FALSE(view_->InsertVCalendarData(drop));
        // Here the data has to be read to be judged, and it is read exactly once even when it
        // turns out to be useless.
        EXPECT_EQ(drop.GetReadCount(), 1u);
        EXPECT_TRUE(component_.selection.empty());
        EXPECT_TRUE(view_->log.empty());
    }
}

// Data dropped on a view whose window was switched to another calendar is
// not taken, and the user is told why.
TEST_F(CalendarViewTest, VCalendarDataForAnotherCalendarIsToldNotTaken) {
    // The test depends on this mismatch: the frame shows one calendar while the view was built for
    // "cal".
    ASSERT_NE(frame_->GetCalendarUid(), view_->GetCalendarUid());
    (void)gui::test::TakeMessageBoxLog();
    const gui::DropEvent drop = VCalendarDrop(
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nUID:n\r\n"
        "DTSTART:20260510T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    EXPECT_FALSE(view_->InsertVCalendarData(drop));
    std::vector<gui::test::MessageBoxRecord> told;
    // The message arrives later through the event loop, so the log is polled. Records are gathered
    // in told because each poll takes what the log holds at that moment.
    EXPECT_TRUE(test_support::Settle([&told] {
        for (gui::test::MessageBoxRecord& record : gui::test::TakeMessageBoxLog()) told.push_back(record);
        return !told.empty();
    }));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].resId, TwCalendarView::kInsertFailedText);
    EXPECT_NE(told[0].text.find("another calendar"), std::string::npos) << told[0].text;
}

}  // namespace

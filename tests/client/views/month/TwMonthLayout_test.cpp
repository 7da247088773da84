// The month layout over a test view showing March 2021 (Monday first):
// cutting events into pieces as the server delivers them, changes between
// timed and all-day, storing new and changed events through the fake
// server, a failing store, category colours and the month's sort order.
#include "client/views/month/TwMonthLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/views/month/TwMonthGrid.h"
#include "client/views/month/TwMonthViewBase.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/browsers/item_browser_support.h"

namespace {

using binding::UString;
using item_browser_test::FakeComponent;
using item_browser_test::ItemBrowserTest;
using item_browser_test::Record;
using item_browser_test::Records;
using tools::Date;
using tools::DateTime;
using tools::Time;

// A view without painting that joins a real grid and a real layout, so the tests exercise the code
// that cuts, sorts and stores. Questions about dates go to the grid and questions about events to
// the layout; what concerns only the screen is empty or counted.
class MonthTestView final : public TwMonthViewBase {
public:
    MonthTestView(TwFrame& frame, LocalDataViewRef dataView)
        : TwMonthViewBase(frame, std::move(dataView), UString(u"cal")) {}
    ~MonthTestView() override = default;

    TwMonthGrid& GetGrid() override { return grid; }
    TwMonthLayout& GetLayout() override { return layout; }
    void InvalidatePiece(const TwEventPiece&, bool) override { ++invalidated; }
    gui::Size GetGridAreaSize() override { return {700, 400}; }
    // Counting before the base class is called lets a test compare the number of failures with the
    // number of message boxes that come of them.
    void StoreFailed(const std::string& reason) override {
        ++failures;
        TwMonthViewBase::StoreFailed(reason);
    }

    bool IsDataLoaded() override { return !layout.isLoading; }
    void GetCursorDateTime(DateTime& out) override { out = grid.GetCursorDateTime(); }
    TwVEvent* FindEventByUid(const UString& uid) override { return layout.FindEventByUid(uid); }
    void GetEventUid(UString& out, const TwEventPiece& piece) override {
        out = layout.GetCache()->GetEventUid(&piece);
    }
    void GetFirstShownDate(Date& out) override { out = grid.GetFirstShownDate(); }
    void GetLastShownDate(Date& out) override { out = grid.GetLastShownDate(); }
    bool IsDateShown(Date date) override { return grid.IsDateShown(date); }
    void SaveViewState() override {}
    gui::Window GetWindow() override { return GetFrame().GetWindow(); }
    // The qualified name calls the base version without arguments; the flag plays no part here.
    void ClearSelection(bool) override { TwEventViewInterface::ClearSelection(); }
    // Only the start date decides, so a piece that begins before the first shown date counts as
    // not shown even if it reaches into the view.
    bool IsPieceShown(const TwEventPiece& piece) override { return grid.IsDateShown(piece.StartDate); }
    void GetPiecesInOrder(std::vector<TwEventPiece*>& out) override {
        MergeEventPiecesByStart(out, layout.dayPieces, layout.timedPieces);
    }
    void ShowSelection(bool, bool) override {}
    void GotoDate(Date) override {}

    TwMonthGrid grid;
    // Declared after the grid and therefore destroyed before it, so the grid the layout was
    // started with outlives it.
    TwMonthLayout layout{*this};
    int invalidated = 0;
    int failures = 0;
};

using Span = std::pair<DateTime, DateTime>;

class MonthLayoutTest : public ItemBrowserTest {
protected:
    // The order matters: the base class provides the frame the view is built on, and the month
    // must be chosen before Start, which is handed the shown dates. Starting first would cut
    // events for other dates.
    void SetUp() override {
        ItemBrowserTest::SetUp();
        view_ = std::make_unique<MonthTestView>(*frame_, frame_->GetLocalDataView());
        view_->SetOwner(&component_);
        view_->grid.ShowMonthOf(Date(20210310));
        view_->layout.Start(view_->grid, view_->grid.GetShownDates(), frame_->GetLocalDataView(), UString(u"cal"));
    }
    void TearDown() override {
        // The view holds a reference to the frame, so it has to go before the base class takes its
        // own things down.
        view_.reset();
        ItemBrowserTest::TearDown();
    }

    // The end is exclusive: an all-day event up to the 11th at 0:00 covers the 10th as its last
    // day. The type is that of the change sent, so passing kUpdate makes the same record an
    // update.
    static Record Event(const char16_t* uid, DateTime start, DateTime end, bool allDay, uint16_t type = 2) {
        Record record(uid, u"title", 3, type);
        record.Start(start);
        TwValueHolder value;
        InsertDateTime(value, end);
        record.Add(u"EndDate", value);
        InsertBool(value, allDay);
        record.Add(u"DayEvent", value);
        return record;
    }
    void Load(std::initializer_list<Record> records) {
        server_->Send(Records(records));
        // Nothing may be checked before this returns, since the records reach the layout through
        // the GUI loop. An empty load also ends here, which the tests for new events rely on.
        RunUntil([&] { return !layout().isLoading; });
    }
    // Sends a change and runs the GUI loop until done holds (or a minute).
    void Change(Record record, const std::function<bool()>& done) {
        server_->Send(Records({std::move(record)}, false));
        // The limit turns a change that never takes effect into a failed check in the test instead
        // of an endless wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        RunUntil([&] { return done() || std::chrono::steady_clock::now() > deadline; });
    }
    TwMonthLayout& layout() { return view_->layout; }

    // Each piece of a chain: start and end.
    static std::vector<Span> Chain(const TwEventPiece* piece) {
        // Follows Next from the given piece to the end of the event. A null piece gives an empty
        // list, so an event that was not found fails the comparison and does not crash.
        std::vector<Span> out;
        for (; piece != nullptr; piece = piece->Next)
            out.emplace_back(DateTime(piece->StartDate, piece->StartTime), DateTime(piece->EndDate, piece->EndTime));
        return out;
    }
    // Looks the event up anew on each call. Pieces are replaced when an event is changed or cut
    // again, so a pointer from before such a step must not be used after it.
    TwEventPiece* PieceOf(const char16_t* uid) {
        TwVEvent* record = layout().FindEventByUid(UString(uid));
        return record != nullptr ? record->FirstPiece : nullptr;
    }
    // Hour 24 is allowed and differs from 0:00 of the next day. Pieces that fill their last day
    // end at 24, which keeps their end date on that day.
    static DateTime At(uint32_t date, int32_t hour = 0) { return DateTime(Date(date), Time(hour, 0)); }

    FakeComponent component_;
    std::unique_ptr<MonthTestView> view_;
};

// Timed events are cut at each midnight, all-day events only where a row of the grid ends. An end
// at 0:00 adds no piece for that day, so night, ending on the 9th at 0:00, has its last piece on
// the 8th.
TEST_F(MonthLayoutTest, EventsAreCutAsTheyArrive) {
    Load({Event(u"night", At(20210305, 22), At(20210309), false),
          Event(u"bar", At(20210304), At(20210311), true),
          Event(u"long", At(20200101, 10), At(20211231, 10), false)});
    EXPECT_EQ(Chain(PieceOf(u"night")),
              (std::vector<Span>{{At(20210305, 22), At(20210305, 24)},
                                 {At(20210306), At(20210306, 24)},
                                 {At(20210307), At(20210307, 24)},
                                 {At(20210308), At(20210308, 24)}}));
    // 7 March 2021 is a Sunday and ends the row, so the bar breaks there and goes on from Monday
    // the 8th. Its stored end, the 11th at 0:00, becomes the 10th at 24:00.
    EXPECT_EQ(Chain(PieceOf(u"bar")),
              (std::vector<Span>{{At(20210304), At(20210307, 24)}, {At(20210308), At(20210310, 24)}}));
    // A piece per shown day, one for the run before and one for the run after.
    const std::vector<Span> long_ = Chain(PieceOf(u"long"));
    ASSERT_EQ(long_.size(), 35u + 2u);  // five weeks to Sunday 4 April
    EXPECT_EQ(long_.front(), (Span{At(20200101, 10), At(20210228, 24)}));
    EXPECT_EQ(long_.back(), (Span{At(20210405), At(20211231, 10)}));
    // The lists hold pieces, not events: four for night and 37 for long, with the two outside the
    // shown dates included. The bar's two are in the other list.
    EXPECT_EQ(layout().timedPieces.Count(), 4 + 37);
    EXPECT_EQ(layout().dayPieces.Count(), 2);
}

// DayEvent decides which list holds an event, so an update that flips it must take the old piece
// out of one list and put a new one into the other. Comparing with At(0) also checks that the
// event's record points to the new piece.
TEST_F(MonthLayoutTest, TimedTurnedAllDayMovesLists) {
    Load({Event(u"a", At(20210303, 9), At(20210303, 10), false)});
    ASSERT_EQ(layout().timedPieces.Count(), 1);
    Change(Event(u"a", At(20210303), At(20210304), true, TwClientDataView::kUpdate),
           [&] { return layout().dayPieces.Count() != 0; });
    EXPECT_EQ(layout().timedPieces.Count(), 0);
    ASSERT_EQ(layout().dayPieces.Count(), 1);
    EXPECT_EQ(PieceOf(u"a"), layout().dayPieces.At(0));
}

TEST_F(MonthLayoutTest, ChainsAreCutAnewForANewLayout) {
    Load({Event(u"bar", At(20210304), At(20210311), true)});
    ASSERT_EQ(Chain(PieceOf(u"bar")).size(), 2u);
    // Saturday and Sunday stacked: bars end on Saturdays too.
    view_->grid.SetCompression(false, true, true);
    // The grid must be recomputed before the pieces are added again, because the cuts depend on
    // where its rows end. The other way round the bar would be cut for the old rows.
    view_->grid.Recompute();
    layout().ReAddPieces();
    EXPECT_EQ(Chain(PieceOf(u"bar")),
              (std::vector<Span>{{At(20210304), At(20210306, 24)},
                                 {At(20210307), At(20210307, 24)},
                                 {At(20210308), At(20210310, 24)}}));
    // Three and not five: the two pieces of the old layout have to leave the list before the new
    // ones go in.
    EXPECT_EQ(layout().dayPieces.Count(), 3);
}

// An edit still open when all events go must not be lost. The layout first sends the update for
// the selected piece and only then empties its lists and drops the selection, since the title to
// be stored lives in the piece itself.
TEST_F(MonthLayoutTest, AllRemovedStoresTheChangedSelectedPiece) {
    Load({Event(u"a", At(20210303, 9), At(20210303, 10), false), Event(u"b", At(20210304), At(20210305), true)});
    TwEventPiece* a = PieceOf(u"a");
    ASSERT_NE(a, nullptr);
    layout().SelectPiece(a, false, false);
    a->Title = UString(u"renamed");
    // Set by hand, as no edit field is involved here; it marks the new title as something to
    // store.
    layout().titleChanged = 1;
    layout().DataViewChanged(nullptr, nullptr, 64);
    ASSERT_EQ(server_->sent.size(), 1u);
    EXPECT_EQ(server_->sent[0].Type, TwClientDataView::kUpdate);
    EXPECT_EQ(server_->sent[0].Uid, UString(u"a"));
    EXPECT_EQ(layout().timedPieces.Count() + layout().dayPieces.Count(), 0);
    EXPECT_EQ(layout().hasSelectedPiece, 0);
}

// After a store the cursor is put on the event's days. This one starts on 15 February, which is
// not shown, so the cursor starts at index 0, 1 March, and still ends with the event on the 3rd at
// 24:00.
TEST_F(MonthLayoutTest, StoringAnEventBegunEarlierPutsTheCursorFromTheFirstShownDate) {
    Load({Event(u"early", At(20210215), At(20210303, 24), true)});
    TwEventPiece* early = PieceOf(u"early");
    ASSERT_NE(early, nullptr);
    layout().SelectPiece(early, true, false);
    early->Title = UString(u"renamed");
    layout().titleChanged = 1;
    layout().CommitSelected(early);
    ASSERT_EQ(server_->sent.size(), 1u);
    DateTime start;
    EXPECT_EQ(view_->grid.GetCursorStartDate(start), 0);
    EXPECT_EQ(start.GetDate(), Date(20210301));
    EXPECT_EQ(view_->grid.GetCursorDateTime(), At(20210303, 24));
}

TEST_F(MonthLayoutTest, NewEventsNeedATitleToBeStored) {
    Load({});
    // The new piece also becomes the selected one, which is why the commit below can take it from
    // selectedPiece. Without a title the commit discards it and sends nothing to the server.
    TwEventPiece* untitled = layout().NewPiece(At(20210303), At(20210303, 24), true);
    ASSERT_NE(untitled, nullptr);
    EXPECT_EQ(untitled->BusyType, 1);
    layout().CommitSelected(layout().selectedPiece);
    EXPECT_EQ(layout().dayPieces.Count(), 0);
    EXPECT_TRUE(server_->sent.empty());

    TwEventPiece* timed = layout().NewPiece(At(20210305, 22), At(20210306, 2), false);
    ASSERT_NE(timed, nullptr);
    EXPECT_EQ(timed->BusyType, 3);
    // From 22:00 to 2:00 crosses midnight, so even an unsaved event is a chain of two pieces.
    // Title and commit go through the first of them.
    EXPECT_EQ(layout().timedPieces.Count(), 2);
    timed->Title = UString(u"Party");
    layout().CommitSelected(layout().selectedPiece);
    ASSERT_EQ(server_->sent.size(), 1u);
    const TwPropertySetUpdate& insert = server_->sent[0];
    EXPECT_EQ(insert.Type, TwClientDataView::kInsert);
    std::vector<std::string> names;
    UString uid;
    for (uint16_t i = 0; i < insert.Values.Count(); ++i) {
        names.push_back(binding::Narrow(insert.Values.At(i)->PropertyName));
        if (names.back() == "Uid") {
            // The Uid is made on the client, so the test can only learn it from the insert that
            // was sent. It is needed below to check that the owner was told to select this very
            // event.
            ASSERT_TRUE(ExtractUString(insert.Values.At(i)->Value, uid));
        }
    }
    // The writer decides the order the values travel in.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"BusyType", "Categories", "DayEvent", "EndDate", "Links",
                                               "Participants", "StartDate", "Title", "Uid"}));
    EXPECT_EQ(component_.selection, std::vector<UString>{uid});
    // The event comes back from the server; its unsaved pieces are gone.
    EXPECT_EQ(layout().timedPieces.Count(), 0);
    EXPECT_EQ(layout().hasSelectedPiece, 0);
}

// A refused insert must leave everything as it was, so that the user can try again: the piece
// stays selected, new and in two parts. Both commits report a failure, but only one message box
// may appear.
TEST_F(MonthLayoutTest, AFailingInsertKeepsThePieceNew) {
    Load({});
    TwEventPiece* piece = layout().NewPiece(At(20210305, 22), At(20210306, 2), false);
    piece->Title = UString(u"Party");
    server_->refuse = true;
    layout().CommitSelected(piece);
    layout().CommitSelected(piece);
    EXPECT_EQ(layout().isNewPiece, 1);
    EXPECT_EQ(layout().selectedPiece, piece);
    EXPECT_EQ(Chain(piece).size(), 2u);
    EXPECT_EQ(view_->failures, 2);
    // Runs what is still waiting in the GUI loop, so that a second box would be in the log before
    // it is read.
    Drain();
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("could not be saved"), std::string::npos) << boxes[0].text;
}

// The rank of the word decides, not its place in the text: "Sport, Work" has the colour of Work
// although Sport comes first. No category and an unknown one both fall back to the shadow colour
// of the current style.
TEST(TwMonthLayoutColors, CategoryWordsPickTheColour) {
    struct Case {
        const char16_t* categories;
        uint32_t color;
    } const cases[] = {
        {u"Work", 0x000080},  {u"Leisure", 0x008000},        {u"Hobby", 0xFFFF00},
        {u"Social", 0x800000}, {u"Sport", 0x00FF00},         {u"Sport, Work", 0x000080},
        {u"", gui::Settings::GetStyle().shadow}, {u"Travel", gui::Settings::GetStyle().shadow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TwMonthLayout::GetCategoryColor(UString(c.categories)), c.color) << binding::Narrow(UString(c.categories));
}

// Pieces equal in dates, times and title still need a fixed order, so the highlight breaks the
// tie. Swapping the arguments must swap the sign and a piece must equal itself, otherwise sorting
// and searching the lists would be unreliable.
TEST(TwMonthLayoutOrder, TheHighlightedTwinSortsSecond) {
    TwEventPiece plain;
    TwEventPiece lit;
    plain.StartDate = lit.StartDate = plain.EndDate = lit.EndDate = Date(20210303);
    plain.StartTime = lit.StartTime = Time(0);
    plain.EndTime = lit.EndTime = Time(24, 0);
    plain.Title = lit.Title = UString(u"same");
    lit.Highlighted = 1;
    for (auto compare : {TwMonthLayout::CompareDay, TwMonthLayout::CompareTimed}) {
        EXPECT_EQ(compare(lit, plain), 1);
        EXPECT_EQ(compare(plain, lit), -1);
        EXPECT_EQ(compare(plain, plain), 0);
    }
}

TEST(TwMonthLayoutLines, EntriesShareALineOnlyOneAfterTheOther) {
    // Hides the Span of the surrounding namespace within this test; hours are given as plain
    // numbers here.
    struct Span {
        uint32_t start, end;
        int32_t startHour, endHour;
    };
    struct Case {
        const char* name;
        bool withTimes;
        std::vector<Span> pieces;  // sorted by start
        std::vector<uint16_t> lanes;
    };
    const std::vector<Case> cases = {
        {"two on one day", false, {{20210301, 20210301, 0, 24}, {20210301, 20210301, 0, 24}}, {0, 1}},
        {"the day after the first ends", false, {{20210301, 20210301, 0, 24}, {20210302, 20210302, 0, 24}}, {0, 0}},
        {"a gap keeps the lower line", false,
         {{20210301, 20210305, 0, 24}, {20210302, 20210302, 0, 24}, {20210303, 20210304, 0, 24}},
         {0, 1, 1}},
        {"a third over both", false,
         {{20210301, 20210303, 0, 24}, {20210301, 20210303, 0, 24}, {20210302, 20210302, 0, 24}},
         {0, 1, 2}},
        {"the freed lowest line first", false,
         {{20210301, 20210301, 0, 24}, {20210301, 20210304, 0, 24}, {20210302, 20210302, 0, 24}},
         {0, 1, 0}},
        // Ending at noon, a piece starting at noon follows on the same line
        // when times count; by dates alone both start at 0:00.
        {"times count", true, {{20210301, 20210301, 9, 12}, {20210301, 20210301, 12, 13}}, {0, 0}},
        {"dates only", false, {{20210301, 20210301, 9, 12}, {20210301, 20210301, 12, 13}}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwEventPieceList list;
        for (const Span& span : c.pieces) {
            auto piece = std::make_unique<TwEventPiece>();
            piece->StartDate = Date(span.start);
            piece->EndDate = Date(span.end);
            piece->StartTime = Time(span.startHour, 0);
            piece->EndTime = Time(span.endHour, 0);
            // A value no case expects, so a piece that AssignLines leaves out shows up in the
            // comparison.
            piece->Lane = 99;
            // The list takes over the piece, and appending keeps the order of the table.
            // AssignLines walks the list in that order, which is why the cases have to be sorted
            // by start.
            ASSERT_NE(list.Append(std::move(piece)), nullptr);
        }
        TwMonthLayout::AssignLines(list, c.withTimes);
        std::vector<uint16_t> lanes;
        for (uint16_t i = 0; i < list.Count(); ++i) lanes.push_back(list.At(i)->Lane);
        EXPECT_EQ(lanes, c.lanes);
    }
}

}  // namespace

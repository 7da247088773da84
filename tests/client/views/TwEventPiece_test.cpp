// Layout pieces: loading a record (ends at 0:00 shown as 24:00 of the day
// before) and storing a chain back, chain ends, tool tips, the merge by
// start, and the owning list with its cap.
#include "client/views/common/TwEventPiece.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/views/common/TwEventPieceList.h"
#include "client/views/common/TwVEvent.h"

namespace {

using tools::Date;
using tools::DateTime;
using tools::Time;

// A piece that was never loaded stands for a new event: its access mode of 3 lets it be edited,
// but there is nothing to delete yet.
TEST(TwEventPiece, NewPieceMayBeModifiedNotDeleted) {
    const TwEventPiece piece;
    EXPECT_EQ(piece.AccessMode, 3);
    EXPECT_TRUE(piece.MayModify());
    EXPECT_FALSE(piece.MayDelete());
    EXPECT_EQ(piece.BusyType, 3);
    EXPECT_EQ(piece.LaneCount, 1);
    EXPECT_TRUE(piece.Rect.IsEmpty());
    // The empty rectangle has -32767 in its last two values, so a rectangle of four zeros is not
    // equal to it.
    EXPECT_EQ(piece.Rect, (gui::Rect{0, 0, -32767, -32767}));
}

// The shift of a midnight end is undone on storing: 22:00 on 1 May to 0:00 on 2 May is shown as
// ending at 24:00 on 1 May, and goes back as 0:00 on 2 May. Without that, each load and store
// would change the record.
TEST(TwEventPiece, LoadAndStoreKeepMidnightEnds) {
    struct Case {
        const char* name;
        DateTime start, end;          // of the record
        DateTime shownEnd;            // the piece's end
    };
    // An event that starts and ends at the same midnight is the exception. Shifted, its end would
    // be 24:00 on 30 April, on a day before its start, so it stays as it is.
    const Case cases[] = {
        {"to midnight", {Date(20260501), Time(22, 0)}, {Date(20260502), Time(0)}, {Date(20260501), Time(24, 0)}},
        {"empty at midnight", {Date(20260501), Time(0)}, {Date(20260501), Time(0)}, {Date(20260501), Time(0)}},
        {"two whole days", {Date(20260501), Time(0)}, {Date(20260503), Time(0)}, {Date(20260502), Time(24, 0)}},
        {"across a month end", {Date(20260430), Time(9, 0)}, {Date(20260501), Time(0)}, {Date(20260430), Time(24, 0)}},
        {"plain", {Date(20260501), Time(9, 0)}, {Date(20260501), Time(10, 0)}, {Date(20260501), Time(10, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwVEvent record;
        record.StartDate = c.start;
        record.EndDate = c.end;
        TwEventPiece piece;
        piece.LoadFrom(record);
        EXPECT_EQ(piece.GetStart(), c.start);
        EXPECT_EQ(piece.GetEnd(), c.shownEnd);
        // A fresh record, so both dates can only have come from the piece.
        TwVEvent back;
        piece.StoreTo(back);
        EXPECT_EQ(back.StartDate, c.start);
        EXPECT_EQ(back.EndDate, c.end);
    }
}

// A piece carries only part of a record. Reminders shrink to a flag on loading, so storing cannot
// rebuild them and has to leave the target's own alone, as it does the uid.
TEST(TwEventPiece, LoadCopiesTheShownFieldsAndStoreLeavesTheRest) {
    TwVEvent record;
    record.Uid = binding::UString(u"u1");
    record.Title = binding::UString(u"Lunch");
    record.BusyType = 4;
    record.AccessMode = 0x103;
    record.DayEvent = 1;
    record.Participating = 1;
    record.Categories = binding::UString(u"A,B");
    record.Reminders.Append();
    record.Links.Append()->Name = binding::UString(u"link");
    TwEventPiece piece;
    piece.LoadFrom(record);
    EXPECT_EQ(piece.Title, record.Title);
    EXPECT_EQ(piece.BusyType, 4);
    EXPECT_EQ(piece.AccessMode, 0x103);
    EXPECT_EQ(piece.DayEvent, 1);
    EXPECT_EQ(piece.Categories, record.Categories);
    EXPECT_EQ(piece.HasReminders, 1);
    EXPECT_EQ(piece.IsRecurring, 0);
    EXPECT_EQ(piece.Links.Count(), 1);

    piece.Title = binding::UString(u"Dinner");
    // The target differs from the loaded record in uid and in the number of reminders, 2 against
    // 1, so anything overwritten by mistake would show.
    TwVEvent target;
    target.Uid = binding::UString(u"kept");
    target.Reminders.Append();
    target.Reminders.Append();
    target.Participating = 1;
    piece.StoreTo(target);
    EXPECT_EQ(target.Title, binding::UString(u"Dinner"));
    EXPECT_EQ(target.AccessMode, 0x103);
    EXPECT_EQ(target.Uid, binding::UString(u"kept"));
    EXPECT_EQ(target.Reminders.Count(), 2);
    EXPECT_EQ(target.Participating, 1);
}

// Three pieces of one event over 1..3 May.
struct Chain {
    // The pieces point to one another inside this struct, so a copied Chain would still point into
    // the original; use it in place.
    TwEventPiece a, b, c;
    // Only the first piece gets a start and only the last an end. The middle one has neither, so a
    // right answer from it must have come through the links.
    Chain() {
        a.Next = &b;
        b.Previous = &a;
        b.Next = &c;
        c.Previous = &b;
        a.StartDate = Date(20260501);
        a.StartTime = Time(22, 0);
        c.EndDate = Date(20260503);
        c.EndTime = Time(24, 0);
    }
};

TEST(TwEventPiece, ChainSharesStartAndEnd) {
    Chain chain;
    for (TwEventPiece* piece : {&chain.a, &chain.b, &chain.c}) {
        EXPECT_EQ(piece->GetFirstPiece(), &chain.a);
        EXPECT_EQ(piece->GetLastPiece(), &chain.c);
        EXPECT_EQ(piece->GetStart(), DateTime(Date(20260501), Time(22, 0)));
        EXPECT_EQ(piece->GetEnd(), DateTime(Date(20260503), Time(24, 0)));
    }
    TwVEvent record;
    // Storing from the middle piece writes the end of the whole event: 24:00 on 3 May becomes 0:00
    // on 4 May.
    chain.b.StoreTo(record);
    EXPECT_EQ(record.EndDate, DateTime(Date(20260504), Time(0)));
}

TEST(TwEventPiece, ToolTips) {
    // The locales are named outright, so the clock format does not depend on the machine running
    // the test.
    const gui::International gb = gui::International::OfLocale("en_GB");
    const gui::International us = gui::International::OfLocale("en_US");
    TwEventPiece piece;
    piece.Title = binding::UString(u"Lunch");
    piece.StartDate = piece.EndDate = Date(20260501);
    piece.StartTime = Time(12, 30);
    piece.EndTime = Time(13, 30);
    // The first flag adds the times, the second the dates next to them; without either, only the
    // title is left, with a space on each side.
    EXPECT_EQ(binding::Narrow(piece.FormatToolTip(false, false, gb)), " Lunch ");
    EXPECT_EQ(binding::Narrow(piece.FormatToolTip(true, false, gb)), " Lunch 12:30 - 13:30 ");
    EXPECT_EQ(binding::Narrow(piece.FormatToolTip(true, false, us)), " Lunch 12:30pm - 1:30pm ");
    // Taken from the same formatter, so the test fixes where the date stands and not how the
    // locale writes it.
    const std::string day = gb.FormatDate(Date(20260501), false);
    EXPECT_EQ(binding::Narrow(piece.FormatToolTip(true, true, gb)),
              " Lunch 12:30 " + day + " - 13:30 " + day + " ");

    // Midnight at the end: 24:00 of the day on a 24-hour clock, 12:00am of
    // the next day on a 12-hour one.
    piece.EndTime = Time(24, 0);
    EXPECT_EQ(binding::Narrow(piece.FormatToolTip(true, true, gb)),
              " Lunch 12:30 " + day + " - 24:00 " + day + " ");
    EXPECT_EQ(binding::Narrow(piece.FormatToolTip(true, true, us)),
              " Lunch 12:30pm " + us.FormatDate(Date(20260501), false) + " - 12:00am " +
                  us.FormatDate(Date(20260502), false) + " ");
}

// Returns an owning pointer because Append takes the piece over; the raw pointer Append hands back
// is what tests keep for linking.
std::unique_ptr<TwEventPiece> PieceOn(uint32_t date, const char16_t* title) {
    auto piece = std::make_unique<TwEventPiece>();
    piece->StartDate = Date(date);
    piece->Title = binding::UString(title);
    return piece;
}

// "B second" has a previous piece and is left out, although its 4 May would fit between the
// others. On equal dates the first list wins: A3 comes before B3.
TEST(TwEventPieceList, MergeTakesFirstPiecesByStartDate) {
    TwEventPieceList a;
    TwEventPieceList b;
    a.Append(PieceOn(20260503, u"A3"));
    a.Append(PieceOn(20260505, u"A5"));
    TwEventPiece* b3 = b.Append(PieceOn(20260503, u"B3"));
    TwEventPiece* second = b.Append(PieceOn(20260504, u"B second"));
    b3->Next = second;
    second->Previous = b3;
    b.Append(PieceOn(20260506, u"B6"));

    // Holds plain pointers to pieces the two lists own, so it is usable only as long as the lists
    // keep them.
    std::vector<TwEventPiece*> out;
    MergeEventPiecesByStart(out, a, b);
    std::vector<std::string> titles;
    for (const TwEventPiece* piece : out) titles.push_back(binding::Narrow(piece->Title));
    EXPECT_EQ(titles, (std::vector<std::string>{"A3", "B3", "A5", "B6"}));

    out.clear();
    MergeEventPiecesByStart(out, TwEventPieceList(), b);
    // B3 and B6 remain; an empty list on one side does not cut the merge short.
    EXPECT_EQ(out.size(), 2u);
}

TEST(TwEventPieceList, RemoveDeletesSlotsAndTheCapHolds) {
    TwEventPieceList list;
    // Slot i holds day i + 1, which the removals below count on.
    for (uint32_t day = 1; day <= 5; ++day) list.Append(PieceOn(20260500 + day, u"p"));
    TwEventPiece* third = list.At(2);
    list.Remove(1, 0);
    EXPECT_EQ(list.Count(), 5);
    // Deletes slots 1 and 2, that is 2 and 3 May, and the rest moves up: slot 1 now holds 4 May.
    list.Remove(1, 2);
    EXPECT_EQ(list.Count(), 3);
    // The third piece is deleted by now. Its pointer serves only as an address to search for and
    // must not be followed.
    EXPECT_EQ(list.GetPos(third), TwEventPieceList::kNotFound);
    EXPECT_EQ(list.At(1)->StartDate, Date(20260504));
    list.Remove(2, 100);  // past the end: up to the end
    EXPECT_EQ(list.Count(), 2);

    TwEventPieceList full;
    for (uint32_t i = 0; i < TwEventPieceList::kMaxCount; ++i) {
        ASSERT_NE(full.Append(std::make_unique<TwEventPiece>()), nullptr);
    }
    // A full list refuses the piece and returns null, so callers have to check the result before
    // using it.
    EXPECT_EQ(full.Append(std::make_unique<TwEventPiece>()), nullptr);
    EXPECT_EQ(full.Count(), TwEventPieceList::kMaxCount);
}

}  // namespace

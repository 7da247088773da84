// The piece orders: which of two pieces comes first by each rule, and the
// quicksort over a list.
#include "client/views/common/PieceOrders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using tools::Date;
using tools::Time;

struct Shape {
    uint32_t startDate;
    int32_t startHour, startMinute;
    uint32_t endDate;
    int32_t endHour, endMinute;
    const char* title = "";
};

TwEventPiece Make(const Shape& s) {
    TwEventPiece p;
    p.StartDate = Date(s.startDate);
    p.StartTime = Time(s.startHour, s.startMinute);
    p.EndDate = Date(s.endDate);
    p.EndTime = Time(s.endHour, s.endMinute);
    p.Title = binding::Wide(s.title);
    return p;
}

// Chains: head (a piece of an earlier day) -> p -> tail (a later day).
void Link(TwEventPiece& first, TwEventPiece& second) {
    first.Next = &second;
    second.Previous = &first;
}

// Each case builds a and b (with their chain neighbours) and names which
// comes first; both orders are checked, so the answer must be antisymmetric.
struct OrderCase {
    const char* name;
    bool allDay;
    Shape a, b;
    Shape aHead = {}, bHead = {};  // a startDate of 0: no previous piece
    Shape aTail = {}, bTail = {};  // likewise for the next piece
    int32_t expected;
};

TEST(PieceOrders, WhichComesFirst) {
    const OrderCase cases[] = {
        {"same times, title A first", false, {20260601, 9, 0, 20260601, 10, 0, "A"},
         {20260601, 9, 0, 20260601, 10, 0, "B"}, {}, {}, {}, {}, -1},
        {"same start, longer first", false, {20260601, 9, 0, 20260601, 10, 0}, {20260601, 9, 0, 20260601, 11, 0},
         {}, {}, {}, {}, 1},
        {"earlier date first", false, {20260602, 8, 0, 20260602, 9, 0}, {20260601, 9, 0, 20260601, 10, 0},
         {}, {}, {}, {}, 1},
        {"continued before a new 0:00 event", false, {20260602, 0, 0, 20260602, 1, 0, "Z"},
         {20260602, 0, 0, 20260602, 1, 0, "A"}, {}, {20260601, 23, 0, 20260601, 24, 0}, {}, {}, 1},
        {"two continued: the earlier time of day, not date", false, {20260603, 0, 0, 20260603, 2, 0},
         {20260603, 0, 0, 20260603, 2, 0}, {20260602, 22, 0, 20260602, 24, 0},
         {20260530, 23, 0, 20260530, 24, 0}, {}, {}, -1},
        {"both to 24:00 continuing: the later total end", false, {20260601, 20, 0, 20260601, 24, 0},
         {20260601, 20, 0, 20260601, 24, 0}, {}, {}, {20260602, 0, 0, 20260602, 3, 0},
         {20260602, 0, 0, 20260602, 5, 0}, 1},
        {"both to 24:00 continuing: the later end date", false, {20260601, 20, 0, 20260601, 24, 0, "A"},
         {20260601, 20, 0, 20260601, 24, 0, "B"}, {}, {}, {20260603, 0, 0, 20260603, 1, 0},
         {20260602, 0, 0, 20260602, 5, 0}, -1},
        {"to 24:00 continuing before to 24:00 ending there", false, {20260601, 20, 0, 20260601, 24, 0, "Z"},
         {20260601, 20, 0, 20260601, 24, 0, "A"}, {}, {}, {20260602, 0, 0, 20260602, 1, 0}, {}, -1},
        {"equal", false, {20260601, 9, 0, 20260601, 10, 0, "A"}, {20260601, 9, 0, 20260601, 10, 0, "A"},
         {}, {}, {}, {}, 0},
        {"all-day: three days before one", true, {20260601, 0, 0, 20260601, 24, 0},
         {20260601, 0, 0, 20260603, 24, 0}, {}, {}, {}, {}, 1},
        {"all-day: end date before start time", true, {20260601, 9, 0, 20260602, 10, 0},
         {20260601, 8, 0, 20260601, 24, 0}, {}, {}, {}, {}, -1},
        {"all-day: continued first", true, {20260602, 0, 0, 20260602, 24, 0},
         {20260602, 0, 0, 20260605, 24, 0}, {20260601, 0, 0, 20260601, 24, 0}, {}, {}, {}, -1},
        {"all-day: titles last", true, {20260601, 0, 0, 20260601, 24, 0, "b"},
         {20260601, 0, 0, 20260601, 24, 0, "a"}, {}, {}, {}, {}, 1},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TwEventPiece a = Make(c.a), b = Make(c.b);
        TwEventPiece aHead = Make(c.aHead), bHead = Make(c.bHead);
        TwEventPiece aTail = Make(c.aTail), bTail = Make(c.bTail);
        if (c.aHead.startDate != 0) Link(aHead, a);
        if (c.bHead.startDate != 0) Link(bHead, b);
        if (c.aTail.startDate != 0) Link(a, aTail);
        if (c.bTail.startDate != 0) Link(b, bTail);
        const auto compare = c.allDay ? CompareDayPieces : CompareTimedPieces;
        EXPECT_EQ(compare(a, b), c.expected);
        EXPECT_EQ(compare(b, a), -c.expected);
    }
}

std::string Titles(const TwEventPieceList& list) {
    std::string out;
    for (uint16_t i = 0; i < list.Count(); ++i) out += binding::Narrow(list.At(i)->Title);
    return out;
}

TEST(PieceOrders, SortsARangeInPlace) {
    TwEventPieceList list;
    const Shape shapes[] = {
        {20260602, 9, 0, 20260602, 10, 0, "e"}, {20260601, 11, 0, 20260601, 12, 0, "c"},
        {20260601, 9, 0, 20260601, 10, 0, "b"}, {20260601, 9, 0, 20260601, 11, 0, "a"},
        {20260601, 13, 0, 20260601, 14, 0, "d"}, {20260601, 9, 0, 20260601, 10, 0, "b"},
    };
    for (const Shape& s : shapes) ASSERT_NE(list.Append(std::make_unique<TwEventPiece>(Make(s))), nullptr);
    SortTimedPieces(list, 1, 4);  // the first and last slot stay
    EXPECT_EQ(Titles(list), "eabcdb");
    SortTimedPieces(list, 0, static_cast<uint16_t>(list.Count() - 1));
    EXPECT_EQ(Titles(list), "abbcde");
    SortTimedPieces(list, 0, 9);  // past the list: nothing
    SwapPieces(list, 0, 5);
    EXPECT_EQ(Titles(list), "ebbcda");
}

TEST(PieceOrders, GivesOneOrderWhateverTheInputOrder) {
    // Two events run over midnight, one ends at midnight: all three pieces
    // end at 24:00. Compared pairwise by the titles alone, they would form a
    // cycle and the sort would follow the order they were loaded in.
    const Shape heads[] = {{20260601, 20, 0, 20260601, 24, 0, "Z"},
                           {20260601, 20, 0, 20260601, 24, 0, "A"},
                           {20260601, 20, 0, 20260601, 24, 0, "M"}};
    TwEventPiece zTail = Make({20260602, 0, 0, 20260602, 5, 0});
    TwEventPiece aTail = Make({20260602, 0, 0, 20260602, 1, 0});
    TwEventPiece* tails[] = {&zTail, &aTail, nullptr};
    int input[] = {0, 1, 2};
    do {
        TwEventPieceList list;
        for (const int i : input) {
            TwEventPiece* p = list.Append(std::make_unique<TwEventPiece>(Make(heads[i])));
            ASSERT_NE(p, nullptr);
            if (tails[i] != nullptr) Link(*p, *tails[i]);
        }
        SortTimedPieces(list, 0, 2);
        EXPECT_EQ(Titles(list), "ZAM") << input[0] << input[1] << input[2];
    } while (std::next_permutation(std::begin(input), std::end(input)));
}

TEST(PieceOrders, SortsALongListWithoutDeepRecursion) {
    // Descending starts, a worst case for the middle pivot on many inputs.
    TwEventPieceList list;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        TwEventPiece p = Make({20260601, 0, 0, 20260601, 1, 0});
        p.StartDate = Date(20260601) + (n - i) / 4;
        p.StartTime = Time(i % 4, 0);
        ASSERT_NE(list.Append(std::make_unique<TwEventPiece>(p)), nullptr);
    }
    SortDayPieces(list, 0, static_cast<uint16_t>(n - 1));
    for (uint16_t i = 1; i < n; ++i) ASSERT_LE(CompareDayPieces(*list.At(i - 1), *list.At(i)), 0) << i;
}

}  // namespace

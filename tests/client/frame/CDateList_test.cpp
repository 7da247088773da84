// Date lists: growth and shrinking in steps, inserts, removals and
// replacements, sorted inserts, visiting and moving a list to another week.
#include "client/frame/CDateList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using tools::Date;

// Turns each date into its yyyymmdd number, so a list can be compared with plain literals and a
// mismatch prints readably: 1 March 2027 is 20270301.
std::vector<uint32_t> Values(const CDateList& list) {
    std::vector<uint32_t> out;
    for (const Date date : list.Dates()) out.push_back(date.GetDate());
    return out;
}

// Days 1, 2, ... of March 2027.
Date March(uint16_t day) {
    return Date(2027, 3, day);
}

// Appends one date at a time, so a capacity smaller than the number of days also takes the list
// through its growth. EXPECT is used because the ASSERT macros need a function that returns void.
CDateList ListOf(std::initializer_list<uint16_t> days, uint8_t capacity, uint8_t step) {
    CDateList list(capacity, step);
    for (const uint16_t day : days) EXPECT_TRUE(list.Insert(March(day), list.Count()));
    return list;
}

TEST(CDateList, GrowsAndShrinksInWholeSteps) {
    CDateList list(0, 5);
    EXPECT_EQ(list.Capacity(), 0u);
    ASSERT_TRUE(list.Insert(March(1), 0));
    EXPECT_EQ(list.Capacity(), 5u);
    EXPECT_EQ(list.Free(), 4u);
    // With a step of 5 the capacity goes 5, 10, 15: the sixth and the eleventh date each add a
    // step.
    for (uint16_t day = 2; day <= 12; ++day) ASSERT_TRUE(list.Insert(March(day), list.Count()));
    EXPECT_EQ(list.Count(), 12);
    EXPECT_EQ(list.Capacity(), 15u);

    // Emptying the list gives back two of the three steps. One step stays allocated, so the
    // capacity ends at 5 and not at 0.
    list.Remove(0, 12);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 5u);

    // Many at once grow by whole steps too: 3 + 9 dates need 15 slots.
    CDateList many = ListOf({1, 2, 3}, 0, 5);
    const Date more[] = {March(4), March(5), March(6), March(7), March(8), March(9), March(10), March(11), March(12)};
    // The three dates sit in 5 slots with 2 free. Twelve dates round up to 15 slots, which leaves
    // 3 free.
    ASSERT_TRUE(many.InsertMany(more, 9, 3));
    EXPECT_EQ(many.Capacity(), 15u);
    EXPECT_EQ(many.Free(), 3u);
}

TEST(CDateList, AStepOfZeroTakesTheCapacityAndStillGrows) {
    CDateList sized(3, 0);
    // A step of 0 is replaced by the starting capacity, here 3. When that is 0 as well the step
    // becomes 1, since growing by nothing would leave no slot for the first insert.
    EXPECT_EQ(sized.Step(), 3);
    EXPECT_EQ(sized.Capacity(), 3u);
    CDateList empty(0, 0);
    EXPECT_EQ(empty.Step(), 1);
    ASSERT_TRUE(empty.Insert(March(1), 0));
    ASSERT_TRUE(empty.Insert(March(2), 1));
    EXPECT_EQ(Values(empty), (std::vector<uint32_t>{20270301, 20270302}));
}

TEST(CDateList, InsertsAndRemovesAtAnIndex) {
    CDateList list = ListOf({1, 2, 3}, 2, 2);
    ASSERT_TRUE(list.Insert(March(9), 1));
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{20270301, 20270309, 20270302, 20270303}));
    const Date pair[] = {March(7), March(8)};
    ASSERT_TRUE(list.InsertMany(pair, 2, 0));
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{20270307, 20270308, 20270301, 20270309, 20270302, 20270303}));
    // The index comes first, then the count: this drops the three dates at indexes 1 to 3, which
    // are 8, 1 and 9 March.
    list.Remove(1, 3);
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{20270307, 20270302, 20270303}));
    list.Remove(2, 0);
    EXPECT_EQ(list.Count(), 3);

    // Slots made without a source keep the array's values: here the tail's.
    ASSERT_TRUE(list.InsertMany(nullptr, 1, 3));
    EXPECT_EQ(list.Count(), 4);

    // Out of range: refused or nothing, never a write past the array.
    EXPECT_FALSE(list.Insert(March(1), 5));
    list.Remove(4, 1);
    // The count is cut to what is there: from index 3 only one date is left, so asking for nine
    // removes that one. The call before it starts at the count and removes nothing.
    list.Remove(3, 9);
    EXPECT_EQ(list.Count(), 3);

    // Dates taken from the list itself survive the array moving.
    CDateList self = ListOf({1, 2, 3, 4}, 4, 4);
    // All four slots are taken, so this insert needs a new array while the source still points
    // into the old one. The dates have to be copied before the old array is released.
    ASSERT_TRUE(self.InsertMany(self.Dates().data(), 4, 4));
    EXPECT_EQ(Values(self), (std::vector<uint32_t>{20270301, 20270302, 20270303, 20270304, 20270301, 20270302,
                                                   20270303, 20270304}));
}

TEST(CDateList, InsertSortedKeepsAscendingOrder) {
    CDateList list(0, 4);
    // Equal dates are kept: 1, 5 and 9 March each go in twice and come out side by side.
    for (const uint16_t day : {5, 1, 9, 5, 3, 9, 1}) ASSERT_TRUE(list.InsertSorted(March(day)));
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{20270301, 20270301, 20270303, 20270305, 20270305, 20270309,
                                                   20270309}));
    // Goes after the last date not later than it, even in a list out of order.
    CDateList unordered = ListOf({5, 3}, 2, 2);
    // 3 March at index 1 is the last date not later than the 4th, so the new date goes to the end.
    // Stopping at the first later date would have put it before the 5th. For the 2nd no such date
    // exists, and it goes to the front.
    ASSERT_TRUE(unordered.InsertSorted(March(4)));
    EXPECT_EQ(Values(unordered), (std::vector<uint32_t>{20270305, 20270303, 20270304}));
    ASSERT_TRUE(unordered.InsertSorted(March(2)));
    EXPECT_EQ(Values(unordered), (std::vector<uint32_t>{20270302, 20270305, 20270303, 20270304}));
}

TEST(CDateList, Replace) {
    const Date source[] = {March(20), March(21), March(22), March(23)};
    // Each case starts from three dates in four slots. Replacing overwrites from the index on and
    // lengthens the list where the source runs past its end: four dates at index 2 make six, which
    // need 8 slots. An index equal to the count reports success but changes nothing, so Replace
    // cannot be used to append.
    const struct {
        const char* what;
        uint16_t n, index;
        std::vector<uint32_t> result;
        uint32_t capacity;
    } cases[] = {
        {"in place", 2, 1, {20270301, 20270320, 20270321}, 4},
        {"past the count, within the capacity", 2, 2, {20270301, 20270302, 20270320, 20270321}, 4},
        {"past the capacity", 4, 2, {20270301, 20270302, 20270320, 20270321, 20270322, 20270323}, 8},
        {"index at the count", 2, 3, {20270301, 20270302, 20270303}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CDateList list = ListOf({1, 2, 3}, 4, 4);
        EXPECT_TRUE(list.Replace(source, c.n, c.index));
        EXPECT_EQ(Values(list), c.result);
        EXPECT_EQ(list.Capacity(), c.capacity);
    }
    CDateList list = ListOf({1, 2, 3}, 4, 4);
    // A null source also reports success and leaves the dates as they were.
    EXPECT_TRUE(list.Replace(nullptr, 2, 0));
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{20270301, 20270302, 20270303}));
}

TEST(CDateList, SetAtAndAttach) {
    CDateList list = ListOf({1, 2}, 0, 3);
    list.SetAt(March(9), 1);
    // Index 2 equals the count. SetAt ignores it and does not append.
    list.SetAt(March(9), 2);
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{20270301, 20270309}));

    auto taken = std::make_unique<Date[]>(2);
    taken[0] = March(4);
    taken[1] = March(5);
    // The list takes over the array, and its old dates are gone. The given count is also the new
    // capacity, so nothing is free, while the step of 3 stays.
    list.Attach(std::move(taken), 2);
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{20270304, 20270305}));
    EXPECT_EQ(list.Free(), 0u);
    EXPECT_EQ(list.Step(), 3);
    // Growth rounds the needed size up to a multiple of the step: three dates give 3 slots, not
    // the old 2 plus 3.
    ASSERT_TRUE(list.Insert(March(6), 2));
    EXPECT_EQ(list.Capacity(), 3u);
}

TEST(CDateList, RefusesMoreThanTheCountHolds) {
    CDateList list(0, 16);
    // Attaching a full array reaches the limit at once, without an insert for each date.
    list.Attach(std::make_unique<Date[]>(CDateList::kMaxCount), CDateList::kMaxCount);
    EXPECT_FALSE(list.Insert(March(1), 0));
    EXPECT_FALSE(list.InsertSorted(March(1)));
    const Date two[] = {March(1), March(2)};
    // Two dates from the last index on would make kMaxCount + 1, so the whole call is refused and
    // the count stays.
    EXPECT_FALSE(list.Replace(two, 2, CDateList::kMaxCount - 1));
    EXPECT_EQ(list.Count(), CDateList::kMaxCount);
    list.Remove(0, 1);
    EXPECT_TRUE(list.Insert(March(1), 0));
    EXPECT_EQ(list.At(0), March(1));
}

// The list for the results travels through the untyped user pointer. The date is recorded before
// the answer is given, so 3 March, which asks to stop, still shows up among the visited dates.
uint8_t Collect(const Date& date, void* user) {
    auto* seen = static_cast<std::vector<uint32_t>*>(user);
    seen->push_back(date.GetDate());
    return date != March(3);
}

TEST(CDateList, ForEachVisitsUntilTheCallbackSaysStop) {
    const CDateList list = ListOf({1, 2, 3, 4}, 4, 4);
    // The start is included and the end is not. The result is 1 when the range was walked to its
    // end, and 0 when the callback stopped it, the range was empty or the end lay past the count.
    const struct {
        uint16_t start, end;
        std::vector<uint32_t> seen;
        uint8_t result;
    } cases[] = {
        {0, 2, {20270301, 20270302}, 1},
        {3, 4, {20270304}, 1},                        // end = count visits the last date
        {1, 4, {20270302, 20270303}, 0},              // stops at the first false
        {2, 5, {}, 0},                                // end past the count: none
        {2, 2, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        std::vector<uint32_t> seen;
        EXPECT_EQ(list.ForEach(c.start, c.end, Collect, &seen), c.result);
        EXPECT_EQ(seen, c.seen);
    }
}

TEST(CDateList, MoveToWeekOfShiftsTheWholeList) {
    // Wednesday 10 and Friday 12 March 2027 to the week of 19 April.
    CDateList list = ListOf({10, 12}, 2, 2);
    Date target(20270419);
    // The first date keeps its weekday in the target's week: Wednesday 10 March becomes Wednesday
    // 21 April. The other dates move by the same 42 days, and the target comes back holding the
    // new first date.
    list.MoveToWeekOf(target, 0);
    EXPECT_EQ(target, Date(20270421));
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{20270421, 20270423}));
    // Weeks from Sunday: the Wednesday of 14 to 20 March.
    target = Date(20270314);
    // 14 March 2027 is a Sunday. Counted from Monday it would close the week of the 8th and give
    // the 10th; with 6 as the first weekday it opens its own week and gives the 17th. The list
    // moves back 35 days here.
    list.MoveToWeekOf(target, 6);
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{20270317, 20270319}));
}

}  // namespace

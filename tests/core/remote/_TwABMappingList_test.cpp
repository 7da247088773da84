/*
 * Exercises a growable list of field and column text pairs through insertion, removal, iteration
 * and adoption of a ready-made array. Entries are built from a number, so the column texts alone
 * show the order after each change. Capacity is checked along the way, because it must move in
 * multiples of the growth step given to the constructor.
 */
#include "core/remote/_TwABMappingList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using binding::UString;

TwABMapping Entry(int i) {
    // Long texts live outside the string object, so a byte-wise move would show.
    return {binding::Wide("field number " + std::to_string(i) + " with a text too long to fit inline"),
            binding::Wide("C" + std::to_string(i))};
}

// Reduces the list to its column texts, "C0", "C1" and so on; an entry left empty shows as "".
std::vector<std::string> Columns(const _TwABMappingList& list) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(binding::Narrow(list.GetAt(i)->column));
    return out;
}

TEST(TwABMappingList, GrowsAndShrinksInWholeSteps) {
    _TwABMappingList list(4, 4);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(list.Insert(Entry(i), list.Count()));
    EXPECT_EQ(list.Capacity(), 4u);
    ASSERT_TRUE(list.Insert(Entry(4), 0));  // the fifth grows the array to 8
    EXPECT_EQ(list.Capacity(), 8u);
    EXPECT_EQ(Columns(list), (std::vector<std::string>{"C4", "C0", "C1", "C2", "C3"}));
    EXPECT_EQ(list.GetAt(1)->field, binding::Wide("field number 0 with a text too long to fit inline"));

    // Five entries in 8 slots become four, leaving 4 free. That equals the step, and only more
    // than a step of free slots makes the array shrink.
    list.Remove(1, 1);  // 4 free: still within a step
    EXPECT_EQ(list.Capacity(), 8u);
    list.Remove(0, 2);  // 6 free would pass the step: back to the next multiple above 2
    EXPECT_EQ(Columns(list), (std::vector<std::string>{"C2", "C3"}));
    EXPECT_EQ(list.Capacity(), 4u);
    EXPECT_LE(list.Free(), 4);

    ASSERT_TRUE(list.InsertRange(nullptr, 3, 1));  // counted, left empty
    EXPECT_EQ(Columns(list), (std::vector<std::string>{"C2", "", "", "", "C3"}));
    EXPECT_EQ(list.Capacity(), 8u);
    // A range from inside the list itself.
    ASSERT_TRUE(list.InsertRange(list.GetAt(0), 1, 5));
    EXPECT_EQ(Columns(list), (std::vector<std::string>{"C2", "", "", "", "C3", "C2"}));
    // With six entries, index 6 would append; 7 would leave a gap and is refused without changing
    // the list.
    EXPECT_FALSE(list.Insert(Entry(9), 7));  // past the count
    EXPECT_EQ(list.Count(), 6);
}

TEST(TwABMappingList, ForEachStopsEarlyAndSkipsRangesPastTheCount) {
    _TwABMappingList list(0, 4);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(list.Insert(Entry(i), list.Count()));
    std::vector<std::string> seen;
    // Returning false ends the iteration, here as soon as two entries have been collected.
    const auto collect = [](TwABMapping& e, void* user) {
        auto& out = *static_cast<std::vector<std::string>*>(user);
        out.push_back(binding::Narrow(e.column));
        return out.size() < 2;
    };
    list.ForEach(1, 3, collect, &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"C1", "C2"}));
    seen.clear();
    // The end index is exclusive and may equal the count: 2 to 4 visits entries 2 and 3.
    list.ForEach(2, 4, collect, &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"C2", "C3"}));
    seen.clear();
    // An end past the count is not clipped to it; the whole range is skipped.
    list.ForEach(1, 5, collect, &seen);
    list.ForEach(2, 2, collect, &seen);
    EXPECT_TRUE(seen.empty());

    auto adopted = std::make_unique<TwABMapping[]>(2);
    adopted[0] = Entry(7);
    adopted[1] = Entry(8);
    // The list takes over the array in place of its four entries. Count and capacity are both 2,
    // so the next insertion has to grow, to 4.
    list.SetData(std::move(adopted), 2);
    EXPECT_EQ(Columns(list), (std::vector<std::string>{"C7", "C8"}));
    EXPECT_EQ(list.Free(), 0);
    ASSERT_TRUE(list.Insert(Entry(9), 2));
    EXPECT_EQ(list.Capacity(), 4u);
}

}  // namespace

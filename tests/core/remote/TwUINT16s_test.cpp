#include "core/remote/TwUINT16s.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint16_t> Values(const TwUINT16s& a) {
    return std::vector<uint16_t>(a.Data(), a.Data() + a.Count());
}

// count values 1..count in an array of the given capacity and growth.
TwUINT16s Filled(uint16_t count, uint8_t capacity, uint8_t growth) {
    TwUINT16s a(capacity, growth);
    for (uint16_t i = 0; i < count; ++i) EXPECT_TRUE(a.Insert(static_cast<uint16_t>(i + 1), i));
    EXPECT_EQ(a.Capacity(), capacity);
    return a;
}

TEST(TwUINT16s, RemovalShrinksToWholeStepsWhenFreeSlotsPassTheStep) {
    const struct {
        uint8_t capacity;
        uint16_t index, n;
        size_t capacityAfter;
        std::vector<uint16_t> after;
    } kCases[] = {
        {10, 2, 2, 10, {1, 2, 5, 6, 7}},  // count 7, free 3: free 5, nothing moves
        {11, 2, 2, 10, {1, 2, 5, 6, 7}},  // count 7, free 4: shrinks to 10
        {11, 5, 2, 10, {1, 2, 3, 4, 5}},  // from the end
        {10, 0, 7, 5, {}},                // all of them
        {10, 6, 5, 10, {1, 2, 3, 4, 5, 6}},  // n past the count removes what is there
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "capacity " << int(c.capacity) << " remove " << c.index << "/" << c.n);
        TwUINT16s a = Filled(7, c.capacity, 5);
        a.Remove(c.index, c.n);
        EXPECT_EQ(Values(a), c.after);
        EXPECT_EQ(a.Capacity(), c.capacityAfter);
        EXPECT_LE(a.Free(), a.Growth());
    }
}

TEST(TwUINT16s, InsertsGrowToTheNextMultipleOfTheStep) {
    TwUINT16s a(0, 5);
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_TRUE(a.Insert(7, 0));
    EXPECT_EQ(a.Capacity(), 5u);
    const uint16_t many[] = {1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(a.InsertMany(many, 6, 0));
    EXPECT_EQ(Values(a), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(a.Capacity(), 10u);
    EXPECT_TRUE(a.InsertMany(nullptr, 2, 1));  // counted, left 0
    EXPECT_EQ(Values(a), (std::vector<uint16_t>{1, 0, 0, 2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(a.Insert(9, 10));  // past the count
    EXPECT_EQ(a.Count(), 9);

    // Both sizes 0: grows one at a time instead of dividing by zero.
    TwUINT16s b(0, 0);
    EXPECT_TRUE(b.Insert(1, 0));
    EXPECT_TRUE(b.Insert(2, 1));
    EXPECT_EQ(b.Capacity(), 2u);

    // Free slots beyond the step from the initial size are kept on removal.
    TwUINT16s c(250, 5);
    for (uint16_t i = 0; i < 20; ++i) EXPECT_TRUE(c.Insert(i, i));
    c.Remove(0, 20);
    EXPECT_EQ(c.Count(), 0);
    EXPECT_EQ(c.Capacity(), 250u);
}

TEST(TwUINT16s, ReplaceOverwritesExtendsAndAppends) {
    const uint16_t v[] = {10, 11, 12, 13, 14, 15, 16, 17};
    TwUINT16s a = Filled(4, 5, 5);
    a.Replace(v, 2, 1);  // inside
    EXPECT_EQ(Values(a), (std::vector<uint16_t>{1, 10, 11, 4}));
    a.Replace(v, 2, 3);  // into the free slot
    EXPECT_EQ(Values(a), (std::vector<uint16_t>{1, 10, 11, 10, 11}));
    EXPECT_EQ(a.Free(), 0);
    a.Replace(v, 8, 2);  // past the capacity: the rest appended
    EXPECT_EQ(Values(a), (std::vector<uint16_t>{1, 10, 10, 11, 12, 13, 14, 15, 16, 17}));
    a.Replace(v, 1, 10);  // at the count: nothing
    a.Replace(nullptr, 1, 0);
    EXPECT_EQ(a.Count(), 10);
}

TEST(TwUINT16s, ForEachStopsAtFalseAndSkipsRangesPastTheCount) {
    TwUINT16s a = Filled(5, 5, 5);
    std::vector<uint16_t> seen;
    const auto collect = [](uint16_t v, void* user) {
        static_cast<std::vector<uint16_t>*>(user)->push_back(v);
        return v != 3;
    };
    a.ForEach(1, 5, collect, &seen);
    EXPECT_EQ(seen, (std::vector<uint16_t>{2, 3}));
    seen.clear();
    a.ForEach(0, 6, collect, &seen);  // end past the count: nothing at all
    a.ForEach(3, 3, collect, &seen);
    EXPECT_TRUE(seen.empty());

    a.SetAt(99, 4);
    a.SetAt(98, 5);
    EXPECT_EQ(Values(a), (std::vector<uint16_t>{1, 2, 3, 4, 99}));
    auto buffer = std::make_unique<uint16_t[]>(2);
    buffer[0] = 8;
    buffer[1] = 9;
    a.Attach(std::move(buffer), 2);
    EXPECT_EQ(Values(a), (std::vector<uint16_t>{8, 9}));
    EXPECT_EQ(a.Free(), 0);
}

}  // namespace

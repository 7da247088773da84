// The growable date-time array: growth in steps, the 8- and 16-bit limits,
// out-of-range indexes, and a random run against a std::vector model.
#include "core/items/DateTimeList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Distinct n give distinct values because the time part holds n itself; the day only cycles
// through 1 to 28 January 2024. Dt(30) is 3 January with time 30, and ForEach below reads n back
// from the time.
tools::DateTime Dt(uint32_t n) { return tools::DateTime(tools::Date(20240101 + n % 28), tools::Time(int32_t(n))); }

// Consecutive values in ascending order: Values(10, 3) is Dt(10), Dt(11), Dt(12). With k 0 the
// vector is empty and its data() may be null.
std::vector<tools::DateTime> Values(uint32_t first, uint32_t k) {
    std::vector<tools::DateTime> v;
    for (uint32_t i = 0; i < k; ++i) v.push_back(Dt(first + i));
    return v;
}

// A copy, so it stays valid after the list reallocates. A list without a buffer gives an empty
// range from null to null.
std::vector<tools::DateTime> Contents(const DateTimeList& list) {
    return std::vector<tools::DateTime>(list.GetData(), list.GetData() + list.Count());
}

// Also holds the list to its basic rule that used and free slots add up to the capacity.
void ExpectShape(const DateTimeList& list, uint16_t count, uint32_t capacity) {
    EXPECT_EQ(list.Count(), count);
    EXPECT_EQ(list.GetCapacity(), capacity);
    EXPECT_EQ(uint32_t{list.Count()} + list.GetFreeSlots(), list.GetCapacity());
}

TEST(DateTimeListTest, Construction) {
    struct Case {
        uint8_t initial, step;
        uint32_t capacity;
        uint8_t expectedStep;
    };
    // A step of 0 takes over the initial capacity, or becomes 1 when that is 0 too, so the list
    // can still grow: {4, 0} steps by 4, {0, 0} by 1.
    const Case cases[] = {{0, 0, 0, 1}, {4, 0, 4, 4}, {0, 3, 0, 3}, {5, 2, 5, 2}, {255, 255, 255, 255}};
    for (const Case& c : cases) {
        DateTimeList list(c.initial, c.step);
        ExpectShape(list, 0, c.capacity);
        EXPECT_EQ(list.GetStep(), c.expectedStep);
        // Without an initial capacity no buffer exists until something is inserted.
        EXPECT_EQ(list.GetData() == nullptr, c.initial == 0);
    }
}

TEST(DateTimeListTest, GrowsAndShrinksInWholeSteps) {
    DateTimeList list(0, 4);
    ASSERT_TRUE(list.Insert(Dt(0), 0));
    ExpectShape(list, 1, 4);
    const auto five = Values(1, 5);
    ASSERT_TRUE(list.InsertRange(five.data(), 5, 0));  // 3 free, 5 needed: two steps
    ExpectShape(list, 6, 8);
    ASSERT_TRUE(list.InsertRange(nullptr, 2, 6));  // fits the free slots
    ExpectShape(list, 8, 8);
    ASSERT_TRUE(list.Insert(Dt(9), 8));  // full: one more step
    ExpectShape(list, 9, 12);
    list.RemoveRange(0, 3);  // 3 + 3 free is more than a step: back to two steps
    ExpectShape(list, 6, 8);
    list.RemoveRange(0, 1);  // 3 free, within a step
    ExpectShape(list, 5, 8);
    // Emptying would leave 8 free, more than a step, so the capacity falls to 4: one step is kept
    // rather than the whole buffer given up.
    list.RemoveRange(0, 5);
    ExpectShape(list, 0, 4);
}

TEST(DateTimeListTest, InsertAndRemoveKeepOrder) {
    DateTimeList list(2, 2);
    const auto abc = Values(0, 3);
    ASSERT_TRUE(list.InsertRange(abc.data(), 3, 0));
    ASSERT_TRUE(list.Insert(Dt(9), 1));
    // An index equal to the count appends, and a null source inserts default-constructed values.
    ASSERT_TRUE(list.InsertRange(nullptr, 1, 4));  // appended empty value
    EXPECT_EQ(Contents(list), (std::vector{Dt(0), Dt(9), Dt(1), Dt(2), tools::DateTime()}));
    list.RemoveRange(1, 2);
    EXPECT_EQ(Contents(list), (std::vector{Dt(0), Dt(2), tools::DateTime()}));
}

// The count itself is a valid index for inserting but not for reading, replacing or removing. With
// three values, the inserts therefore have to use 4 and 5 to be out of range, while 3 is enough
// for the others.
TEST(DateTimeListTest, OutOfRangeIndexesChangeNothing) {
    DateTimeList list(4, 4);
    const auto three = Values(0, 3);
    ASSERT_TRUE(list.InsertRange(three.data(), 3, 0));
    EXPECT_FALSE(list.Insert(Dt(7), 4));
    EXPECT_FALSE(list.InsertRange(three.data(), 3, 5));
    EXPECT_FALSE(list.Replace(Dt(7), 3));
    EXPECT_FALSE(list.ReplaceRange(three.data(), 3, 3));
    // Unlike InsertRange, ReplaceRange refuses a null source, even at a valid index.
    EXPECT_FALSE(list.ReplaceRange(nullptr, 1, 0));
    list.RemoveRange(3, 1);
    // A marker value that shows a failed Get leaves its output untouched.
    tools::DateTime out = Dt(99);
    EXPECT_FALSE(list.Get(3, out));
    EXPECT_EQ(out, Dt(99));
    EXPECT_EQ(Contents(list), three);
    ExpectShape(list, 3, 4);

    list.RemoveRange(1, 1000);  // a range past the end stops there
    EXPECT_EQ(Contents(list), (std::vector{Dt(0)}));
}

// Replacing overwrites from the given index and appends what runs past the end. At 2 with three
// values, 10 and 11 replace 2 and 3, 12 is appended, and the count goes from 4 to 5.
TEST(DateTimeListTest, ReplaceRange) {
    struct Case {
        uint16_t at;
        uint32_t k;
        std::vector<tools::DateTime> expected;
    };
    // Over the list 0 1 2 3, with replacements 10 11 12.
    const Case cases[] = {
        {3, 3, {Dt(0), Dt(1), Dt(2), Dt(10), Dt(11), Dt(12)}},  // last value overwritten, two appended
        {1, 2, {Dt(0), Dt(10), Dt(11), Dt(3)}},  // inside the list: the count stays
        {0, 0, {Dt(0), Dt(1), Dt(2), Dt(3)}},
        {2, 3, {Dt(0), Dt(1), Dt(10), Dt(11), Dt(12)}},
    };
    const auto replacements = Values(10, 3);
    for (const Case& c : cases) {
        DateTimeList list(4, 2);
        const auto four = Values(0, 4);
        ASSERT_TRUE(list.InsertRange(four.data(), 4, 0));
        EXPECT_TRUE(list.ReplaceRange(replacements.data(), c.k, c.at));
        EXPECT_EQ(Contents(list), c.expected) << c.at << "+" << c.k;
        // Appending through a replace must obey the same limit on spare room as inserting.
        EXPECT_LE(list.GetFreeSlots(), list.GetStep());
    }
}

// The range is half open, from included and to excluded. A to beyond the count visits nothing
// instead of being cut to the end, as {0, 6} over five values shows.
TEST(DateTimeListTest, ForEach) {
    DateTimeList list;
    const auto five = Values(0, 5);
    ASSERT_TRUE(list.InsertRange(five.data(), 5, 0));
    struct Case {
        uint16_t from, to;
        uint32_t stopAfter;  // the call that returns false
        std::vector<int32_t> visited;
    };
    const Case cases[] = {
        {0, 5, 99, {0, 1, 2, 3, 4}}, {1, 3, 99, {1, 2}}, {0, 5, 2, {0, 1}}, {2, 2, 99, {}},
        {3, 2, 99, {}},              {0, 6, 99, {}},     {5, 5, 99, {}},
    };
    for (const Case& c : cases) {
        struct Walk {
            uint32_t stopAfter;
            std::vector<int32_t> seen;
        } walk{c.stopAfter, {}};
        // The callback captures nothing, so its state travels through the data pointer.
        list.ForEach(
            c.from, c.to,
            [](const tools::DateTime& v, void* data) {
                auto* w = static_cast<Walk*>(data);
                w->seen.push_back(v.GetTime().GetTime());
                // The value that stops the walk has already been recorded: with stopAfter 2 the
                // second call returns false and 0 and 1 are seen.
                return w->seen.size() < w->stopAfter;
            },
            &walk);
        EXPECT_EQ(walk.seen, c.visited) << c.from << ".." << c.to;
    }
    // No result to check: a null callback only has to be tolerated.
    list.ForEach(0, 5, nullptr, nullptr);
}

TEST(DateTimeListTest, FreeSlotsNeverPass255) {
    DateTimeList list(0, 255);
    ASSERT_TRUE(list.Insert(Dt(0), 0));
    ExpectShape(list, 1, 255);
    // grow takes the total capacity, not an increase. With one value, 257 would leave 256 slots
    // free, one too many, while 256 below leaves exactly 255.
    EXPECT_FALSE(list.grow(1 + 256));
    EXPECT_FALSE(list.grow(0));  // below the count
    ExpectShape(list, 1, 255);
    EXPECT_TRUE(list.grow(1 + 255));
    ExpectShape(list, 1, 256);
    // A smaller capacity is accepted down to the count, so grow can also trim the list to fit.
    EXPECT_TRUE(list.grow(1));
    ExpectShape(list, 1, 1);
    EXPECT_EQ(Contents(list), (std::vector{Dt(0)}));

    // Removing more than 255 values at once still leaves at most a step free.
    ASSERT_TRUE(list.InsertRange(nullptr, 1000, 1));
    list.RemoveRange(0, 900);
    EXPECT_EQ(list.Count(), 101);
    EXPECT_LE(list.GetFreeSlots(), 255);
    // 101 values rounded up to whole steps of 255, even though grow had left the capacity at 1,
    // which is no multiple of the step.
    EXPECT_EQ(list.GetCapacity(), 255u);
}

TEST(DateTimeListTest, CountNeverPasses65535) {
    // The smallest and largest steps. 65535 is exactly 257 steps of 255, so rounding up to whole
    // steps still ends on the limit.
    for (uint8_t step : {uint8_t{1}, uint8_t{255}}) {
        DateTimeList list(0, step);
        EXPECT_FALSE(list.InsertRange(nullptr, 65536, 0));
        ExpectShape(list, 0, 0);
        ASSERT_TRUE(list.InsertRange(nullptr, 65534, 0));
        ASSERT_TRUE(list.Insert(Dt(1), 65534));
        EXPECT_EQ(list.Count(), 65535);
        EXPECT_FALSE(list.Insert(Dt(2), 0));
        EXPECT_FALSE(list.InsertRange(nullptr, 1, 65535));
        // Added to 65535 in 32 bits this would wrap to 65534 and seem to fit, so the limit check
        // must not overflow.
        EXPECT_FALSE(list.InsertRange(nullptr, 0xFFFFFFFFu, 0));
        const auto two = Values(5, 2);
        // Only the part past the end counts against the limit: two values from 65534 would end at
        // 65536, while one merely overwrites the last.
        EXPECT_FALSE(list.ReplaceRange(two.data(), 2, 65534));
        EXPECT_TRUE(list.ReplaceRange(two.data(), 1, 65534));
        EXPECT_EQ(list.Count(), 65535);
        tools::DateTime last;
        ASSERT_TRUE(list.Get(65534, last));
        EXPECT_EQ(last, Dt(5));
        list.RemoveRange(0, 65535);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_LE(list.GetFreeSlots(), step);
    }
}

TEST(DateTimeListTest, ValuesFromTheListItself) {
    DateTimeList list(0, 2);
    const auto three = Values(0, 3);
    ASSERT_TRUE(list.InsertRange(three.data(), 3, 0));  // capacity 4: the next insert reallocates
    // The source lies in the buffer that is being replaced and shifted, so its values must be read
    // as they were before the insert.
    ASSERT_TRUE(list.InsertRange(list.GetData(), 3, 1));
    EXPECT_EQ(Contents(list), (std::vector{Dt(0), Dt(0), Dt(1), Dt(2), Dt(1), Dt(2)}));
    // Source indexes 2 to 5 overlap target indexes 4 to 7, and the count grows from 6 to 8. The
    // result must match a copy taken beforehand.
    ASSERT_TRUE(list.ReplaceRange(list.GetData() + 2, 4, 4));  // grows while reading its own values
    EXPECT_EQ(Contents(list), (std::vector{Dt(0), Dt(0), Dt(1), Dt(2), Dt(1), Dt(2), Dt(1), Dt(2)}));
}

TEST(DateTimeListTest, MoveLeavesAnEmptyList) {
    DateTimeList a(2, 2);
    ASSERT_TRUE(a.Insert(Dt(1), 0));
    DateTimeList b(std::move(a));
    EXPECT_EQ(Contents(b), (std::vector{Dt(1)}));
    ExpectShape(a, 0, 0);  // the moved-from state is defined
    EXPECT_TRUE(a.Insert(Dt(2), 0));
}

// The documented behaviour of each operation, over a std::vector.
class Model {
public:
    // The index is checked before k, so an empty range still fails past the end but succeeds at
    // the end.
    bool InsertRange(const tools::DateTime* values, uint32_t k, uint16_t at) {
        if (at > v_.size()) return false;
        if (k == 0) return true;
        if (v_.size() + k > DateTimeList::kMaxCount) return false;
        std::vector<tools::DateTime> added(k);
        if (values) added.assign(values, values + k);
        v_.insert(v_.begin() + at, added.begin(), added.end());
        return true;
    }
    void RemoveRange(uint16_t at, uint32_t k) {
        if (at >= v_.size()) return;
        // Cuts the range at the end: with 5 values, at 3 and k 10 removes 2.
        k = std::min<uint32_t>(k, static_cast<uint32_t>(v_.size() - at));
        v_.erase(v_.begin() + at, v_.begin() + at + k);
    }
    bool Replace(const tools::DateTime& value, uint16_t at) {
        if (at >= v_.size()) return false;
        v_[at] = value;
        return true;
    }
    bool ReplaceRange(const tools::DateTime* values, uint32_t k, uint16_t at) {
        // The sum is taken in 64 bits so that a huge k cannot wrap below the limit.
        if (!values || at >= v_.size() || uint64_t{at} + k > DateTimeList::kMaxCount) return false;
        // Room is made before copying, since std::copy does not extend the vector. A range ending
        // inside leaves the size alone.
        if (at + k > v_.size()) v_.resize(at + k);
        std::copy(values, values + k, v_.begin() + at);
        return true;
    }
    const std::vector<tools::DateTime>& Get() const { return v_; }

private:
    std::vector<tools::DateTime> v_;
};

TEST(DateTimeListTest, RandomOperationsMatchAVectorModel) {
    // The fixed seed repeats the same operations on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(20240305);
    auto pick = [&rng](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    for (int run = 0; run < 6; ++run) {
        const uint8_t initial = static_cast<uint8_t>(pick(0, 255));
        // About half the runs pass 0, which makes the list derive its step from the initial
        // capacity.
        const uint8_t step = static_cast<uint8_t>(pick(0, 1) ? pick(1, 255) : 0);
        DateTimeList list(initial, step);
        Model model;
        uint32_t next = 0;
        for (int i = 0; i < 1500; ++i) {
            const uint32_t count = list.Count();
            // Reaches up to two past the count, so appending and out-of-range indexes both come up
            // often.
            const uint16_t at = static_cast<uint16_t>(pick(0, count + 2));
            // Mostly short ranges, with about one in five drawn from up to 400, enough to cross
            // several steps or the 255 free slots at once.
            const uint32_t k = pick(0, 4) == 0 ? pick(0, 400) : pick(0, 6);
            const auto values = Values(next, k);
            // Advances even when the chosen operation ignores the range, so later ranges carry new
            // numbers and misplaced values show up.
            next += k;
            const tools::DateTime* given = pick(0, 5) == 0 ? nullptr : values.data();
            std::string op;
            switch (pick(0, 5)) {
            case 0:
                op = "InsertRange";
                EXPECT_EQ(list.InsertRange(given, k, at), model.InsertRange(given, k, at));
                break;
            case 1: {
                op = "Insert";
                const tools::DateTime one = Dt(next);
                EXPECT_EQ(list.Insert(one, at), model.InsertRange(&one, 1, at));
                break;
            }
            case 2:
                op = "RemoveRange";
                list.RemoveRange(at, k);
                model.RemoveRange(at, k);
                break;
            case 3:
                op = "Replace";
                EXPECT_EQ(list.Replace(Dt(next), at), model.Replace(Dt(next), at));
                break;
            case 4:
                op = "ReplaceRange";
                EXPECT_EQ(list.ReplaceRange(given, k, at), model.ReplaceRange(given, k, at));
                break;
            default: {
                op = "grow";
                const uint32_t capacity = pick(0, count + 300);
                // The model has no capacity, so the expected result is worked out here; the check
                // after the switch then proves that grow kept the values.
                EXPECT_EQ(list.grow(capacity), capacity >= count && capacity - count <= 255);
                break;
            }
            }
            // Stops at the first difference, because every later comparison would only repeat it.
            ASSERT_EQ(Contents(list), model.Get()) << op << " at " << at << " k " << k << " step " << int{step};
            ASSERT_EQ(uint32_t{list.Count()} + list.GetFreeSlots(), list.GetCapacity());
        }
    }
}

}  // namespace

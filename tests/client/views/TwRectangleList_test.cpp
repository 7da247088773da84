// The rectangle list: growing and shrinking in whole steps, the ends of
// ForEach and SetRange, the 16-bit cap, and drawing that leaves the
// device's colours as they were.
#include "client/views/common/TwRectangleList.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/image.h"
#include "platform/gui/output_device.h"
#include "platform/gui/test_hooks.h"

namespace {

// Gives a rectangle that n alone identifies: its left is n, so Lefts can read the order back, and
// two rectangles compare equal only for the same n.
gui::Rect R(int32_t n) {
    return gui::Rect{n, n, n + 1, n + 1};
}

// The lefts of the list's rectangles, which R numbers.
std::vector<int32_t> Lefts(const TwRectangleList& list) {
    std::vector<int32_t> out;
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(list.At(i).left);
    return out;
}

TEST(TwRectangleList, FirstInsertAllocatesOneStep) {
    TwRectangleList list(0, 4);
    // A capacity of 0 allocates nothing yet; the first insert then takes a whole step of 4 and
    // leaves 3 slots free.
    EXPECT_EQ(list.Capacity(), 0u);
    ASSERT_TRUE(list.Insert(R(1), 0));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Capacity(), 4u);
    EXPECT_EQ(list.FreeSlots(), 3);
}

TEST(TwRectangleList, ZeroStepTakesTheCapacityOrOne) {
    struct Case {
        uint8_t capacity, step, expectStep;
    };
    // A step of 0 becomes the capacity, 6, or 1 when that is 0 too. In the last case the starting
    // capacity 2 is no multiple of 3, and growing has to bring it onto one.
    for (const Case c : {Case{6, 0, 6}, Case{0, 0, 1}, Case{2, 3, 3}}) {
        SCOPED_TRACE(testing::Message() << int{c.capacity} << "/" << int{c.step});
        TwRectangleList list(c.capacity, c.step);
        EXPECT_EQ(list.GrowStep(), c.expectStep);
        // A position past the end appends, so 0xFFFF stands for the end here.
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(list.Insert(R(i), 0xFFFF));
        EXPECT_EQ(list.Count(), 20);
        EXPECT_EQ(list.Capacity() % c.expectStep, 0u);
        EXPECT_EQ(list.At(19), R(19));
    }
}

TEST(TwRectangleList, InsertAndRemoveKeepOrder) {
    TwRectangleList list(0, 4);
    for (int i : {1, 2, 4}) ASSERT_TRUE(list.Insert(R(i), 0xFFFF));
    ASSERT_TRUE(list.Insert(R(3), 2));
    ASSERT_TRUE(list.Insert(R(0), 0));
    EXPECT_EQ(Lefts(list), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    // The fifth insert no longer fits into the first step of 4.
    EXPECT_EQ(list.Capacity(), 8u);
    const gui::Rect two[] = {R(7), R(8)};
    ASSERT_TRUE(list.InsertMany(two, 2, 1));
    EXPECT_EQ(Lefts(list), (std::vector<int32_t>{0, 7, 8, 1, 2, 3, 4}));
    list.Remove(1, 2);
    EXPECT_EQ(Lefts(list), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    list.Remove(4, 1);  // the last: nothing behind it moves
    EXPECT_EQ(Lefts(list), (std::vector<int32_t>{0, 1, 2, 3}));
    list.Remove(2, 100);  // cut to what is there
    EXPECT_EQ(Lefts(list), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(list.Capacity(), 4u);  // shrunk back to one step
    // Index 5 with a count of 2 removes nothing, and Replace at index 2, one past the last, is
    // ignored as well.
    list.Remove(5, 1);
    list.Replace(R(9), 2);
    EXPECT_EQ(Lefts(list), (std::vector<int32_t>{0, 1}));
    list.Replace(R(9), 1);
    EXPECT_EQ(Lefts(list), (std::vector<int32_t>{0, 9}));
}

TEST(TwRectangleList, ForEachStopsAtTheEndsAndOnFalse) {
    TwRectangleList list(4, 4);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(list.Insert(R(i), 0xFFFF));
    struct Case {
        uint16_t start, end;
        int stopAt;  // the rectangle whose call returns false, or -1
        std::vector<int32_t> visited;
    };
    // The end is exclusive and must not pass the count: 5 with four rectangles visits nothing
    // instead of being cut to 4. A start at or past the end visits nothing either.
    const Case cases[] = {
        {0, 4, -1, {0, 1, 2, 3}},
        {2, 4, -1, {2, 3}},
        {0, 5, -1, {}},
        {3, 3, -1, {}},
        {3, 1, -1, {}},
        {0, 4, 1, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        std::vector<int32_t> visited;
        list.ForEach(c.start, c.end, [&](const gui::Rect& r) {
            visited.push_back(r.left);
            // The rectangle is noted before the result is given, so the one that stops the walk is
            // among those visited.
            return r.left != c.stopAt;
        });
        EXPECT_EQ(visited, c.visited);
    }
}

TEST(TwRectangleList, SetRangeOverwritesAndAppendsThePartBeyond) {
    TwRectangleList list(0, 4);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(list.Insert(R(i), 0xFFFF));
    ASSERT_EQ(list.FreeSlots(), 1);
    const gui::Rect source[] = {R(10), R(11), R(12), R(13), R(14)};
    ASSERT_TRUE(list.SetRange(source, 5, 1));  // 2 overwritten, 1 into the free slot, 2 inserted
    EXPECT_EQ(Lefts(list), (std::vector<int32_t>{0, 10, 11, 12, 13, 14}));
    EXPECT_EQ(list.Capacity(), 8u);
    // A start at the count of 6 appends nothing, and a null source changes nothing; both calls
    // still return true.
    ASSERT_TRUE(list.SetRange(source, 2, 6));  // index not below the count
    ASSERT_TRUE(list.SetRange(nullptr, 2, 0));
    EXPECT_EQ(list.Count(), 6);
}

// Many rectangles at once: the free slots are counted against the grown
// capacity, so the next inserts write inside the array (the sanitizers
// catch a write past it) and the list keeps every rectangle in order.
TEST(TwRectangleList, ManyAtOnceNeverOverrun) {
    struct Case {
        uint8_t capacity, step;
        uint16_t before, many;
    };
    // The large counts don't fit into 8 bits and need many steps at once: with step 4, 300
    // rectangles take exactly 75 steps.
    const Case cases[] = {
        {0, 4, 0, 300},  {0, 4, 3, 256},   {4, 4, 2, 1000}, {0, 1, 0, 256},
        {0, 255, 0, 300}, {0, 255, 10, 511}, {0, 16, 5, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.capacity} << "/" << int{c.step} << " " << c.before << "+" << c.many);
        std::vector<gui::Rect> source;
        for (int32_t i = 0; i < c.many; ++i) source.push_back(R(1000 + i));
        std::vector<int32_t> want;
        for (int32_t i = 0; i < c.before; ++i) want.push_back(i);
        const struct {
            const char* how;
            bool setRange;
        } ways[] = {{"InsertMany", false}, {"SetRange", true}};
        for (const auto& way : ways) {
            SCOPED_TRACE(way.how);
            TwRectangleList list(c.capacity, c.step);
            for (int32_t i = 0; i < c.before; ++i) ASSERT_TRUE(list.Insert(R(i), 0xFFFF));
            std::vector<int32_t> expected = want;
            if (way.setRange) {
                // Over the last rectangle (or a first one) and on past the count.
                if (list.Count() == 0) ASSERT_TRUE(list.Insert(R(-1), 0));
                // SetRange starts on the last rectangle, so that one drops out of the expected
                // list. After an empty start it is the -1 inserted just above.
                if (expected.empty()) expected.push_back(-1);
                expected.pop_back();
                // One rectangle is overwritten and the rest are appended: with 3 before and 256
                // given, the count becomes 258.
                ASSERT_TRUE(list.SetRange(source.data(), c.many, static_cast<uint16_t>(list.Count() - 1)));
            } else {
                ASSERT_TRUE(list.InsertMany(source.data(), c.many, list.Count()));
            }
            for (int32_t i = 0; i < c.many; ++i) expected.push_back(1000 + i);
            // Together these three checks leave one possible capacity, the smallest multiple of
            // the step that holds the count: 300 rectangles with step 255 give 510 and 210 free
            // slots.
            EXPECT_LE(list.Count(), list.Capacity());
            EXPECT_LT(list.FreeSlots(), list.GrowStep());
            EXPECT_EQ(list.Capacity() % list.GrowStep(), 0u);
            // Inserts up to and past the next step land inside the array.
            for (int32_t i = 0; i <= c.step; ++i) {
                // The loop makes one insert more than the step, while fewer slots than a step are
                // free, so the array has to grow at least once on the way.
                ASSERT_TRUE(list.Insert(R(5000 + i), 0xFFFF));
                expected.push_back(5000 + i);
            }
            EXPECT_EQ(Lefts(list), expected);
        }
    }
}

TEST(TwRectangleList, RefusesToPassTheCap) {
    TwRectangleList list(0, 255);
    // With a null source InsertMany still adds to the count, which brings it to 65534 without a
    // source array.
    ASSERT_TRUE(list.InsertMany(nullptr, 0xFFFE, 0));
    EXPECT_TRUE(list.Insert(R(1), 0));
    EXPECT_EQ(list.Count(), 0xFFFF);
    EXPECT_FALSE(list.Insert(R(2), 0));
    EXPECT_FALSE(list.InsertMany(nullptr, 1, 5));
    const gui::Rect two[] = {R(3), R(4)};
    // Starting at the last index, 0xFFFE, the second rectangle would need a count of 65536, so the
    // call is refused.
    EXPECT_FALSE(list.SetRange(two, 2, 0xFFFE));
    EXPECT_EQ(list.Count(), 0xFFFF);
    EXPECT_EQ(list.At(0), R(1));
}

TEST(TwRectangleList, AttachTakesTheArrayWithoutFreeSlots) {
    TwRectangleList list(4, 4);
    auto array = std::make_unique<gui::Rect[]>(2);
    array[0] = R(5);
    array[1] = R(6);
    // The list takes ownership, so array is null afterwards. Both elements are in use, which
    // leaves no free slot and makes the next insert grow.
    list.Attach(std::move(array), 2);
    EXPECT_EQ(Lefts(list), (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(list.FreeSlots(), 0);
    ASSERT_TRUE(list.Insert(R(7), 0xFFFF));
    EXPECT_EQ(Lefts(list), (std::vector<int32_t>{5, 6, 7}));
}

TEST(TwRectangleList, DrawFillsEveryRectangleAndRestoresColors) {
    gui::test::Enable();
    TwRectangleList list(2, 2);
    ASSERT_TRUE(list.Insert(gui::Rect{2, 2, 9, 9}, 0xFFFF));
    ASSERT_TRUE(list.Insert(gui::Rect{12, 2, 19, 9}, 0xFFFF));
    gui::Image image(gui::Size{30, 20});
    {
        gui::OutputDevice device(image);
        device.SetFillColor(0x123456);
        device.SetLineColor(0x654321);
        // The clip ends at column 14, so the second rectangle is painted from 12 to 14 instead of
        // to 19.
        list.DrawClipped(0xFF0000, device, gui::Rect{0, 0, 14, 19});
        EXPECT_EQ(device.GetFillColor(), 0x123456u);
        EXPECT_EQ(device.GetLineColor(), 0x654321u);
    }
    EXPECT_EQ(image.GetPixel({2, 2}), 0xFF0000u);
    EXPECT_EQ(image.GetPixel({14, 5}), 0xFF0000u);
    EXPECT_EQ(image.GetPixel({15, 5}), 0xFFFFFFu);  // cut by the clip
    {
        gui::OutputDevice device(image);
        list.Draw(0x0000FF, device);
    }
    // The right and bottom edges belong to a rectangle: the pixel at 19, 9 is painted and column
    // 20 is not.
    EXPECT_EQ(image.GetPixel({19, 9}), 0x0000FFu);
    EXPECT_EQ(image.GetPixel({20, 9}), 0xFFFFFFu);
}

}  // namespace

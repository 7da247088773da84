// The weak-reference list frames keep: growth by its step, the guard for a
// step of 0, the 16-bit cap, removal that shrinks, and ForEach bounds.
#include "client/frame/TwClientQueryWeaks.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/binding/remote_object.h"

namespace {

// Adds nothing to the base; it only gives the weak references two distinct live targets.
class Object final : public binding::RemoteObject {};

TEST(TwClientQueryWeaks, GrowsByItsStepAndShrinksWhenMoreThanAStepStandsFree) {
    // Capacity grows in whole steps: with step 5, six inserts go from 0 to 5 to 10. In the row {3,
    // 0, 4, 6} the step becomes 3, so the fourth insert lifts 3 to 6. The last row never fills its
    // 10 and so never grows.
    const struct {
        uint16_t capacity;
        uint8_t step;
        uint16_t inserts;
        uint32_t wantCapacity;
    } kCases[] = {
        {0, 5, 1, 5},   {0, 5, 6, 10}, {3, 0, 4, 6},  // a step of 0 takes the capacity
        {0, 0, 1, 1},   {0, 0, 3, 3},                 // both 0: one at a time
        {10, 5, 2, 10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.capacity << "/" << int(c.step) << " x" << c.inserts);
        TwClientQueryWeaks list(c.capacity, c.step);
        for (uint16_t i = 0; i < c.inserts; ++i) ASSERT_TRUE(list.Insert(binding::WeakReference(), 0));
        EXPECT_EQ(list.GetCount(), c.inserts);
        EXPECT_EQ(list.GetCapacity(), c.wantCapacity);
    }

    TwClientQueryWeaks list(0, 5);
    std::vector<binding::WeakReference> twelve(12);
    // Twelve entries at once need three steps of 5, hence 15.
    ASSERT_TRUE(list.InsertArray(twelve.data(), 12, 0));
    EXPECT_EQ(list.GetCapacity(), 15u);
    // Two entries remain and 15 - 2 = 13 exceeds the step of 5, so capacity falls to the one step
    // that holds them.
    list.Remove(0, 10);  // 13 would stand free
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetCapacity(), 5u);
    list.Remove(1, 40);  // only what exists
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(TwClientQueryWeaks, InsertsKeepOrderAndStopAtTheCap) {
    const tools::Ref<Object> a = tools::Make<Object>();
    const tools::Ref<Object> b = tools::Make<Object>();
    TwClientQueryWeaks list;
    ASSERT_TRUE(list.Insert(binding::WeakReference(a.get(), a.get()), 0));
    // Inserting at index 0 pushes the earlier entry back, so b comes before a.
    ASSERT_TRUE(list.Insert(binding::WeakReference(b.get(), b.get()), 0));
    EXPECT_EQ(list[0].get().get(), static_cast<binding::XInterface*>(b.get()));
    EXPECT_EQ(list[1].get().get(), static_cast<binding::XInterface*>(a.get()));

    // A large step keeps the number of growths low on the way to the cap.
    TwClientQueryWeaks full(0, 255);
    std::vector<binding::WeakReference> many(TwClientQueryWeaks::kMaxCount);
    ASSERT_TRUE(full.InsertArray(many.data(), static_cast<uint16_t>(many.size()), 0));
    // The refused insert must leave the count as it was.
    EXPECT_FALSE(full.Insert(binding::WeakReference(), 0));
    EXPECT_EQ(full.GetCount(), TwClientQueryWeaks::kMaxCount);
}

TEST(TwClientQueryWeaks, ForEachCallsNothingOutsideTheListAndStopsOnFalse) {
    TwClientQueryWeaks list;
    std::vector<binding::WeakReference> three(3);
    ASSERT_TRUE(list.InsertArray(three.data(), 3, 0));
    int calls = 0;
    // Answers true on the first call and false on the second, which stops the walk.
    const auto count = [&calls](binding::WeakReference&) { return ++calls < 2; };
    // The end index is exclusive, and a range that reaches past the three entries is refused whole
    // instead of being cut. An empty range is refused too.
    EXPECT_FALSE(list.ForEach(0, 4, count));  // end beyond the count
    EXPECT_FALSE(list.ForEach(2, 2, count));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(list.ForEach(0, 3, count));  // the second call answers false
    EXPECT_EQ(calls, 2);
    calls = 0;
    EXPECT_TRUE(list.ForEach(1, 2, count));
    EXPECT_EQ(calls, 1);

    // Assign replaces the three entries; it doesn't append to them.
    list.Assign(std::vector<binding::WeakReference>(2));
    EXPECT_EQ(list.GetCount(), 2);
    list.destroy();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCapacity(), 0u);
}

}  // namespace

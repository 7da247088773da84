/*
 * Checks an array of pointers against a fixture whose eight ints equal their own index, so the
 * values read back show which pointer sits where. The tests fill arrays with addresses into the
 * fixture, then compare the returned results and the order that remains after inserting, replacing
 * and removing. The ints belong to the fixture, so taking a pointer out of an array leaves its int
 * alive.
 */
#include "platform/tools/pointer_array.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using Array = tools::PointerArray<int>;

namespace {

class PointerArrayTest : public testing::Test {
protected:
    std::array<int, 8> v_{0, 1, 2, 3, 4, 5, 6, 7};

    // The values the array points at, in order.
    static std::vector<int> Values(const Array& a) {
        std::vector<int> out;
        // A count of at most 65535 lets a 16-bit index reach the end without wrapping.
        for (uint16_t i = 0; i < a.Count(); ++i) out.push_back(*a[i]);
        return out;
    }
};

TEST_F(PointerArrayTest, InsertAtPositionsAndAppend) {
    Array a(2, 1);
    EXPECT_TRUE(a.Insert(&v_[1], 0));
    EXPECT_TRUE(a.Insert(&v_[3], a.Count()));  // position == count appends
    EXPECT_TRUE(a.Insert(&v_[0], 0));
    // The array holds 0, 1, 3 here, so position 2 puts the new element before the 3.
    EXPECT_TRUE(a.Insert(&v_[2], 2));
    EXPECT_TRUE(a.Insert(&v_[4], 500));        // beyond the count appends too
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(a.GetObject(5), nullptr);
    EXPECT_EQ(a[Array::kNotFound], nullptr);
}

TEST_F(PointerArrayTest, RemoveClosesTheGapWithoutDeleting) {
    Array a;
    for (int& x : v_) a.Insert(&x);
    EXPECT_EQ(a.Remove(2, 3), 3);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 5, 6, 7}));
    EXPECT_EQ(a.Remove(3, 100), 2);  // clipped at the end
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 5}));
    EXPECT_EQ(a.Remove(3), 0);
    EXPECT_EQ(a.Remove(0), 1);
    EXPECT_EQ(Values(a), (std::vector<int>{1, 5}));
    EXPECT_EQ(v_[2], 2);  // the removed elements still live
}

TEST_F(PointerArrayTest, ReplaceAndGetPos) {
    Array a;
    a.Insert(&v_[0]);
    a.Insert(&v_[1]);
    a.Insert(&v_[0]);
    EXPECT_EQ(a.GetPos(&v_[0]), 0);  // first occurrence
    EXPECT_EQ(a.GetPos(&v_[1]), 1);
    EXPECT_EQ(a.GetPos(&v_[5]), Array::kNotFound);
    EXPECT_EQ(a.GetPos(nullptr), Array::kNotFound);

    EXPECT_EQ(a.Replace(1, &v_[5]), &v_[1]);
    EXPECT_EQ(a.GetPos(&v_[5]), 1);
    EXPECT_EQ(a.GetPos(&v_[1]), Array::kNotFound);
    // Position 3 equals the count: Insert would append there, but Replace needs an existing
    // element and changes nothing.
    EXPECT_EQ(a.Replace(3, &v_[6]), nullptr);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 5, 0}));
}

TEST_F(PointerArrayTest, InsertAllKeepsOrderAndAcceptsItself) {
    Array a, b;
    a.Insert(&v_[0]);
    a.Insert(&v_[3]);
    b.Insert(&v_[1]);
    b.Insert(&v_[2]);
    EXPECT_TRUE(a.InsertAll(b, 1));
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 3}));
    // Source and target are one array, so only the four elements present at the start may be
    // copied.
    EXPECT_TRUE(a.InsertAll(a, a.Count()));
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3}));
    EXPECT_EQ(b.Count(), 2);
}

TEST_F(PointerArrayTest, RefusesTheElementBeyond65535) {
    Array a(0, 1);
    for (uint32_t i = 0; i < Array::kMaxCount; ++i) ASSERT_TRUE(a.Insert(&v_[i % v_.size()]));
    EXPECT_EQ(a.Count(), 65535);
    EXPECT_FALSE(a.Insert(&v_[0]));
    EXPECT_FALSE(a.Insert(&v_[0], 0));
    EXPECT_EQ(a.Count(), 65535);
    EXPECT_EQ(a.GetObject(65534), &v_[65534 % v_.size()]);

    Array one;
    one.Insert(&v_[1]);
    EXPECT_FALSE(a.InsertAll(one));  // all or nothing
    EXPECT_EQ(a.Count(), 65535);

    a.Remove(0);
    EXPECT_TRUE(a.InsertAll(one));
    EXPECT_EQ(a.Count(), 65535);
    // Removing the first element moved the pointer to v_[1] to the front; the one just appended is
    // a later duplicate.
    EXPECT_EQ(a.GetPos(&v_[1]), 0);
}

}  // namespace

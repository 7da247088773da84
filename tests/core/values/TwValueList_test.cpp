#include "core/values/TwValueList.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "values_test_support.h"

namespace {

TwValueList Ints(std::initializer_list<int32_t> values) {
    TwValueList list(GetInt32Type());
    for (int32_t v : values) list.Insert(list.Count(), &v);
    return list;
}

std::vector<int32_t> Values(const TwValueList& list) {
    std::vector<int32_t> out;
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(*static_cast<const int32_t*>(list[i]));
    return out;
}

TEST(TwValueListTest, InsertAtAnyIndexWithinTheList) {
    TwValueList list = Ints({1, 3});
    const int32_t two = 2, zero = 0, four = 4;
    EXPECT_NE(list.Insert(1, &two), nullptr);
    EXPECT_NE(list.Insert(0, &zero), nullptr);
    EXPECT_NE(list.Insert(list.Count(), &four), nullptr);
    EXPECT_EQ(Values(list), (std::vector<int32_t>{0, 1, 2, 3, 4}));

    // Out of range: refused, never appended.
    EXPECT_EQ(list.Insert(6, &two), nullptr);
    EXPECT_EQ(list.InsertDefault(0xFFFF), nullptr);
    EXPECT_EQ(list.Count(), 5);

    list.Remove(5);
    list.Remove(0xFFFF);
    EXPECT_EQ(list.Count(), 5);
    list.Remove(2);
    EXPECT_EQ(Values(list), (std::vector<int32_t>{0, 1, 3, 4}));
    EXPECT_EQ(list[4], nullptr);
}

TEST(TwValueListTest, SetCount) {
    struct Case {
        uint16_t n;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {2, {0, 1}},
        {7, {0, 1, 2, 3, 4, 0, 0}},
        {5, {0, 1, 2, 3, 4}},
        {0, {}},
    };
    for (const Case& c : cases) {
        TwValueList list = Ints({0, 1, 2, 3, 4});
        const void* first = list[0];
        list.SetCount(c.n);
        EXPECT_EQ(Values(list), c.expected) << c.n;
        if (c.n >= 5) {
            EXPECT_EQ(list[0], first) << c.n;  // kept values are not remade
        }
    }
}

TEST(TwValueListTest, RefusesThe65536thValue) {
    TwValueList list(GetUInt16Type());
    list.SetCount(TwValueList::kMaxCount);
    ASSERT_EQ(list.Count(), TwValueList::kMaxCount);
    const uint16_t v = 1;
    EXPECT_EQ(list.Insert(list.Count(), &v), nullptr);
    EXPECT_EQ(list.Insert(0, &v), nullptr);
    EXPECT_EQ(list.InsertDefault(0), nullptr);
    EXPECT_EQ(list.Count(), TwValueList::kMaxCount);
    list.Remove(0);
    EXPECT_NE(list.Insert(0, &v), nullptr);
}

TEST(TwValueListTest, Equals) {
    EXPECT_TRUE(TwValueList(GetInt32Type()).Equals(TwValueList(GetInt32Type())));
    EXPECT_TRUE(Ints({1, 2}).Equals(Ints({1, 2})));
    EXPECT_FALSE(Ints({1, 2}).Equals(Ints({2, 1})));
    EXPECT_FALSE(Ints({1, 2}).Equals(Ints({1, 2, 3})));
    // Lists of different element types never compare equal.
    EXPECT_FALSE(TwValueList(GetInt32Type()).Equals(TwValueList(GetUInt32Type())));
}

TEST(TwValueListTest, CopiesAreDeepAndAssignNeedsTheSameElementType) {
    TwValueList a = Ints({1, 2});
    TwValueList b(a);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_NE(a[0], b[0]);
    *static_cast<int32_t*>(b[0]) = 9;
    EXPECT_EQ(Values(a), (std::vector<int32_t>{1, 2}));

    TwValueList other(GetUInt32Type());
    const uint32_t u = 5;
    other.Insert(0, &u);
    EXPECT_FALSE(a.Assign(other));
    EXPECT_EQ(Values(a), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(a.Assign(a));
    EXPECT_EQ(Values(a), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(a.Assign(b));
    EXPECT_EQ(Values(a), (std::vector<int32_t>{9, 2}));
}

class RecordingLink final : public TwValueListWrapperLink {
public:
    void ListDestroyed(TwValueList* list) noexcept override { seen.push_back(list); }
    std::vector<TwValueList*> seen;
};

TEST(TwValueListTest, DestructorNotifiesTheWrapperLinkOnce) {
    RecordingLink link;
    TwValueList* address = nullptr;
    {
        TwValueList list = Ints({1});
        list.SetWrapperLink(&link);
        address = &list;
        TwValueList copy(list);
        EXPECT_EQ(copy.GetWrapperLink(), nullptr);  // a copy has no wrapper
    }
    EXPECT_EQ(link.seen, std::vector<TwValueList*>{address});
}

}  // namespace

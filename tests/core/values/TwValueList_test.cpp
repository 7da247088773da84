#include "core/values/TwValueList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwSequenceType.h"
#include "object_test_support.h"
#include "platform/tools/memory_stream.h"
#include "values_test_support.h"

// This program counts what the global operator new hands out while a test
// asks it to (every form goes through Counted).
namespace {
std::atomic<bool> g_counting{false};
std::atomic<size_t> g_allocations{0};
std::atomic<size_t> g_largest{0};

void* Counted(size_t n, size_t alignment) {
    if (g_counting.load(std::memory_order_relaxed)) {
        ++g_allocations;
        size_t seen = g_largest.load();
        while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
        }
    }
    const size_t a = std::max(alignment, sizeof(void*));
    void* p = std::aligned_alloc(a, (std::max<size_t>(n, 1) + a - 1) / a * a);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

struct AllocationCount {
    AllocationCount() {
        g_allocations = 0;
        g_largest = 0;
        g_counting = true;
    }
    ~AllocationCount() { g_counting = false; }
    size_t Allocations() const { return g_allocations.load(); }
    size_t Largest() const { return g_largest.load(); }
};
}  // namespace

void* operator new(size_t n) { return Counted(n, alignof(std::max_align_t)); }
void* operator new[](size_t n) { return Counted(n, alignof(std::max_align_t)); }
void* operator new(size_t n, std::align_val_t a) { return Counted(n, static_cast<size_t>(a)); }
void* operator new[](size_t n, std::align_val_t a) { return Counted(n, static_cast<size_t>(a)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

class RecordingLinkForSwap final : public TwValueListWrapperLink {
public:
    void ListDestroyed(TwValueList*) noexcept override {}
};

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

// Values never move: neither when the index grows past a shared block, nor
// when values are inserted before them or removed around them.
TEST(TwValueListTest, ValuesKeepTheirAddresses) {
    TwValueList list = Ints({});
    list.Reserve(4);  // an empty list: the next four share a block
    std::vector<std::pair<const void*, int32_t>> kept;
    for (int32_t v = 0; v < 40; ++v) {
        // Alternately at the front and at the back.
        const void* at = list.Insert(v % 2 == 0 ? 0 : list.Count(), &v);
        ASSERT_NE(at, nullptr);
        kept.emplace_back(at, v);
    }
    for (uint16_t i = list.Count(); i > 0; --i) {
        if (i % 3 == 0) list.Remove(static_cast<uint16_t>(i - 1));
    }
    size_t found = 0;
    for (const auto& [at, v] : kept) {
        for (uint16_t i = 0; i < list.Count(); ++i) {
            if (list[i] != at) continue;
            EXPECT_EQ(*static_cast<const int32_t*>(at), v);
            ++found;
        }
    }
    EXPECT_EQ(found, list.Count());
    EXPECT_EQ(list.Count(), 27);

    // Emptied by removals, then filled again.
    while (list.Count() > 0) list.Remove(0);
    list.SetCount(3);
    EXPECT_EQ(Values(list), (std::vector<int32_t>{0, 0, 0}));
    TwValueList copy(list);
    list.Clear();
    EXPECT_EQ(Values(copy), (std::vector<int32_t>{0, 0, 0}));
}

// Appends and removals at the end keep a reserved list in slot order; any
// other change gives it an index, and no value moves either way.
TEST(TwValueListTest, ReservedValuesStayPutWhenTheListLeavesSlotOrder) {
    TwValueList list = Ints({});
    list.Reserve(3);
    std::vector<const void*> at;
    for (int32_t v : {10, 11, 12}) at.push_back(list.Insert(list.Count(), &v));
    list.Remove(2);
    const int32_t again = 13;
    EXPECT_EQ(list.Insert(2, &again), at[2]) << "the freed last slot is used again";
    EXPECT_EQ(Values(list), (std::vector<int32_t>{10, 11, 13}));

    const int32_t front = 9;
    list.Insert(0, &front);  // out of slot order
    list.Remove(2);          // 11, from the middle
    for (int32_t v = 20; v < 26; ++v) list.Insert(list.Count(), &v);
    EXPECT_EQ(Values(list), (std::vector<int32_t>{9, 10, 13, 20, 21, 22, 23, 24, 25}));
    EXPECT_EQ(list[1], at[0]);
    EXPECT_EQ(list[2], at[2]);
    TwValueList copy(list);
    EXPECT_TRUE(copy.Equals(list));
    list.Clear();
    list.SetCount(2);
    EXPECT_EQ(Values(list), (std::vector<int32_t>{0, 0}));
}

// A list read from a stream, or copied, costs one allocation: its values
// and its index share one block.
TEST(TwValueListTest, ReadAndCopiedListsTakeOneAllocation) {
    TwValueList texts(GetUStringType());
    for (const char16_t* t : {u"a", u"bc", u"def"}) {
        const binding::UString text(t);
        texts.Insert(texts.Count(), &text);
    }
    TwNamedObject* type = GetSequenceType(GetUStringType());
    tools::MemoryStream out;
    out.SetVersion(kTwStreamVersionCurrent);
    type->Write(&texts, out);

    TwValueList back(GetUStringType());
    tools::MemoryStream in(out.GetData(), out.GetLength());
    in.SetVersion(kTwStreamVersionCurrent);
    {
        AllocationCount count;
        type->Read(&back, in);
        EXPECT_EQ(count.Allocations(), 1u);
        // Values in slot order need no index: a header (the element type,
        // counts) and the values.
        EXPECT_LE(count.Largest(), 24 + 3 * sizeof(binding::UString));
    }
    EXPECT_TRUE(back.Equals(texts));
    {
        AllocationCount count;
        TwValueList copy(back);
        EXPECT_EQ(count.Allocations(), 1u);
        EXPECT_TRUE(copy.Equals(texts));
    }
}

// The lists of an object read in one piece share one block: once the
// thread's arena has seen a read or two, every read costs one allocation for
// all of them, whether the reads repeat one shape or not.
TEST(TwValueListTest, ListsOfAReadObjectTakeOneAllocationTogether) {
    using object_test::TestItem;
    auto item = [](int tags, int participants) {
        TestItem made;
        for (int i = 0; i < tags; ++i) {
            const binding::UString tag(u"tag");
            made.Tags.Insert(made.Tags.Count(), &tag);
        }
        for (int i = 0; i < participants; ++i) made.Participants.Append()->Name = binding::UString(u"name");
        return made;
    };
    auto bytes = [](const TestItem& made) {
        tools::MemoryStream out;
        EXPECT_TRUE(TwObjectStream::WriteChanges(made, out));
        return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetLength());
    };
    // The allocations of one read of stream into a fresh item.
    auto readCost = [](const std::vector<uint8_t>& stream) {
        TestItem back;
        tools::MemoryStream in(stream.data(), static_cast<uint32_t>(stream.size()));
        AllocationCount count;
        EXPECT_TRUE(TwObjectStream::ReadChanges(back, in));
        return count.Allocations();
    };
    const std::vector<uint8_t> none = bytes(item(0, 0));
    const std::vector<uint8_t> shapes[] = {bytes(item(3, 2)), bytes(item(1, 4))};
    for (int warm = 0; warm < 4; ++warm) readCost(shapes[warm % 2]);
    const size_t base = readCost(none);
    for (const char* order : {"one shape", "two shapes in turn"}) {
        SCOPED_TRACE(order);
        for (int i = 0; i < 6; ++i) {
            const std::vector<uint8_t>& stream = order[0] == 'o' ? shapes[0] : shapes[i % 2];
            EXPECT_EQ(readCost(stream), base + 1) << "read " << i;
        }
    }
}

// A swap hands the values over where they are; lists of other elements
// and lists with a wrapper link keep theirs.
TEST(TwValueListTest, SwapExchangesTheValuesInPlace) {
    TwValueList a = Ints({1, 2});
    TwValueList b = Ints({3});
    const void* first = a[0];
    {
        AllocationCount count;
        EXPECT_TRUE(a.Swap(b));
        EXPECT_EQ(count.Allocations(), 0u);
    }
    EXPECT_EQ(Values(a), (std::vector<int32_t>{3}));
    EXPECT_EQ(Values(b), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(b[0], first);
    TwValueList empty(GetInt32Type());
    EXPECT_TRUE(b.Swap(empty));
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(Values(empty), (std::vector<int32_t>{1, 2}));

    TwValueList other(GetUInt32Type());
    EXPECT_FALSE(a.Swap(other));
    EXPECT_EQ(Values(a), (std::vector<int32_t>{3}));
    RecordingLinkForSwap link;
    a.SetWrapperLink(&link);
    EXPECT_FALSE(a.Swap(empty));
    EXPECT_FALSE(empty.Swap(a));
    EXPECT_EQ(Values(a), (std::vector<int32_t>{3}));
    EXPECT_EQ(a.GetWrapperLink(), &link);
    a.SetWrapperLink(nullptr);
}

// The list object is one word; its element type holds through every state,
// with and without values, before a rep and after it.
TEST(TwValueListTest, TheElementTypeHoldsInEveryState) {
    static_assert(sizeof(TwValueList) == sizeof(void*));
    TwValueList list(GetInt32Type());
    EXPECT_EQ(list.GetElementType(), GetInt32Type());
    EXPECT_EQ(TwValueList(nullptr).GetElementType(), GetVoidType());
    const TwValueList copyOfEmpty(list);
    EXPECT_EQ(copyOfEmpty.GetElementType(), GetInt32Type());

    list = Ints({4, 5});
    EXPECT_EQ(list.GetElementType(), GetInt32Type());
    list.Clear();
    EXPECT_EQ(list.GetElementType(), GetInt32Type());
    EXPECT_TRUE(list.Equals(copyOfEmpty));

    TwValueList empty(GetInt32Type());
    TwValueList full = Ints({6});
    EXPECT_TRUE(empty.Swap(full));
    EXPECT_EQ(empty.GetElementType(), GetInt32Type());
    EXPECT_EQ(full.GetElementType(), GetInt32Type());
    TwValueList otherType(GetUInt32Type());
    EXPECT_FALSE(full.Swap(otherType));

    RecordingLinkForSwap link;
    TwValueList linked(GetUInt32Type());
    linked.SetWrapperLink(&link);
    EXPECT_EQ(linked.GetElementType(), GetUInt32Type());
    linked.SetWrapperLink(nullptr);
    const uint32_t value = 7;
    EXPECT_NE(linked.Insert(0, &value), nullptr);
    EXPECT_FALSE(linked.Assign(empty));
    EXPECT_EQ(*static_cast<const uint32_t*>(linked[0]), 7u);
}

// A count the data cannot back gets no large block up front.
TEST(TwValueListTest, AClaimedCountMakesNoLargeBlock) {
    std::vector<uint8_t> bytes = {0xFF, 0xFF};  // 65,535 values of []INT32
    bytes.resize(2 + 65535, 0);                  // enough bytes for the count check,
    TwNamedObject* type = GetSequenceType(GetInt32Type());
    TwValueList list(GetInt32Type());
    tools::MemoryStream in(bytes.data(), 2 + 4 * 3 + 1);  // but three values and a byte
    {
        AllocationCount count;
        type->Read(&list, in);
        EXPECT_LE(count.Largest(), TwValueList::kMaxBlockBytes);
    }
    EXPECT_EQ(in.GetError(), tools::StreamError::EndOfData);

    // Values the data does hold go in beyond the block.
    tools::MemoryStream full(bytes.data(), static_cast<uint32_t>(bytes.size()));
    type->Read(&list, full);
    EXPECT_EQ(list.Count(), 16383);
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

    // The link stays through every change of the list's storage.
    link.seen.clear();
    {
        TwValueList list(GetInt32Type());
        list.SetWrapperLink(&link);
        address = &list;
        list.Reserve(2);
        for (int32_t v = 0; v < 40; ++v) list.Insert(list.Count(), &v);
        list.Clear();
        list.Reserve(100);
        list.SetCount(3);
        list.Assign(Ints({1, 2}));
        EXPECT_EQ(list.GetWrapperLink(), &link);
        EXPECT_TRUE(link.seen.empty());
    }
    EXPECT_EQ(link.seen, std::vector<TwValueList*>{address});
}

}  // namespace

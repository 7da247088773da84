// Holders: sharing, copy on write and what allocates. Every allocation of
// the program is counted here, so the "allocates nothing" claims are checked.
#include "core/values/TwValueHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "core/values/TwOptionalType.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwValueType.h"
#include "values_test_support.h"

namespace {
std::atomic<long> g_allocations{0};

void* Allocate(std::size_t n, std::size_t align) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (n == 0) n = 1;
    void* p = align <= alignof(std::max_align_t) ? std::malloc(n)
                                                 : std::aligned_alloc(align, (n + align - 1) / align * align);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n, alignof(std::max_align_t)); }
void* operator new[](std::size_t n) { return Allocate(n, alignof(std::max_align_t)); }
void* operator new(std::size_t n, std::align_val_t a) { return Allocate(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return Allocate(n, static_cast<std::size_t>(a)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

using namespace values_test;

namespace {

long Allocations() { return g_allocations.load(); }

int32_t IntOf(const TwValueHolder& h) { return *static_cast<const int32_t*>(h.GetValue()); }

TEST(TwValueHolderTest, DefaultHolderIsVoidAndCopiesAllocateNothing) {
    const TwValueHolder none;
    EXPECT_FALSE(none.HasValue());
    EXPECT_EQ(none.GetType(), GetVoidType());
    EXPECT_EQ(none.GetValue(), nullptr);
    const int32_t shared = none.GetShareCount();

    const TwValueHolder number = Int32(5);
    const long before = Allocations();
    for (int i = 0; i < 1000000; ++i) {
        TwValueHolder fresh;
        TwValueHolder copy(none);
        fresh = copy;
        TwValueHolder numberCopy(number);
        numberCopy = fresh;
        numberCopy = number;
    }
    EXPECT_EQ(Allocations(), before);
    // The void body is still the one shared body, never freed.
    EXPECT_EQ(none.GetShareCount(), shared);
    EXPECT_TRUE(TwValueHolder().SharesBodyWith(none));
    EXPECT_EQ(number.GetShareCount(), 1);
}

TEST(TwValueHolderTest, WritingASharedValueGivesAPrivateCopy) {
    TwValueHolder a = Int32(1);
    TwValueHolder b(a);
    EXPECT_TRUE(a.SharesBodyWith(b));
    EXPECT_EQ(a.GetShareCount(), 2);

    *static_cast<int32_t*>(b.GetMutableValue()) = 2;
    EXPECT_FALSE(a.SharesBodyWith(b));
    EXPECT_EQ(IntOf(a), 1);
    EXPECT_EQ(IntOf(b), 2);
    EXPECT_EQ(a.GetShareCount(), 1);
    EXPECT_EQ(b.GetShareCount(), 1);

    // An unshared value is written in place.
    const void* at = b.GetValue();
    EXPECT_EQ(b.GetMutableValue(), at);
}

TEST(TwValueHolderTest, AssignToItselfOrToItsOwnBodyChangesNoCount) {
    TwValueHolder a = UStr(u"x");
    TwValueHolder b(a);
    TwValueHolder& self = a;
    a = self;
    EXPECT_EQ(a.GetShareCount(), 2);
    a.Assign(b);
    b = a;
    EXPECT_EQ(a.GetShareCount(), 2);
}

TEST(TwValueHolderTest, SetValueOfTheHeldType) {
    TwValueHolder a = Int32(1);
    const void* at = a.GetValue();
    const int32_t two = 2;
    const long before = Allocations();
    a.SetValue(&two, GetInt32Type());
    EXPECT_EQ(Allocations(), before);  // in place
    EXPECT_EQ(a.GetValue(), at);
    EXPECT_EQ(IntOf(a), 2);

    TwValueHolder b(a);
    const int32_t three = 3;
    b.SetValue(&three, GetInt32Type());
    EXPECT_GT(Allocations(), before);  // a new body: the counter sees the library
    EXPECT_FALSE(a.SharesBodyWith(b));
    EXPECT_EQ(IntOf(a), 2);
    EXPECT_EQ(IntOf(b), 3);
}

TEST(TwValueHolderTest, SetValueChangesTypeAndMayCopyFromItsOwnValue) {
    TwValueHolder a = UStr(u"text");
    const int32_t n = 7;
    a.SetValue(&n, GetInt32Type());
    EXPECT_EQ(a.GetType(), GetInt32Type());
    EXPECT_EQ(IntOf(a), 7);

    // The source may be the held value itself: an any holding a copy of it.
    TwValueHolder inner = UStr(u"inner");
    inner.SetValue(inner.GetValue(), GetSplitUStringType());
    EXPECT_EQ(inner.GetType(), GetSplitUStringType());
    EXPECT_EQ(*static_cast<const binding::UString*>(inner.GetValue()), binding::UString(u"inner"));

    // A null source holds the type's default.
    a.SetValue(nullptr, GetUStringType());
    EXPECT_EQ(a.GetType(), GetUStringType());
    EXPECT_TRUE(static_cast<const binding::UString*>(a.GetValue())->IsEmpty());
}

TEST(TwValueHolderTest, SetTypeByName) {
    TwValueHolder h = Int32(9);
    EXPECT_FALSE(h.SetTypeByName(binding::UString(u"NoSuchType")));
    EXPECT_EQ(IntOf(h), 9);

    const void* at = h.GetValue();
    EXPECT_TRUE(h.SetTypeByName(binding::UString(u"INT32")));
    EXPECT_EQ(h.GetValue(), at);  // already that type: kept
    EXPECT_EQ(IntOf(h), 9);

    TwValueHolder shared(h);
    EXPECT_TRUE(h.SetTypeByName(binding::UString(u"[]UString")));
    EXPECT_EQ(h.GetType(), GetTypeByName(binding::UString(u"[]UString")));
    EXPECT_EQ(IntOf(shared), 9);
    EXPECT_TRUE(h.SetTypeByName(binding::UString(u"UString")));
    EXPECT_EQ(h.GetType(), GetUStringType());
}

TEST(TwValueHolderTest, HasValue) {
    EXPECT_FALSE(Optional(GetUStringType(), Void()).HasValue());
    EXPECT_TRUE(Optional(GetUStringType(), UStr(u"")).HasValue());
    EXPECT_TRUE(Int32(0).HasValue());
    EXPECT_TRUE(UStr(u"").HasValue());
    TwValueHolder voidCopy;
    voidCopy.GetMutableValue();  // a private void body is still void
    EXPECT_FALSE(voidCopy.HasValue());
}

TEST(TwValueHolderTest, CountsSurviveCopiesOnManyThreads) {
    const TwValueHolder shared = UStr(u"many");
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                TwValueHolder copy(shared);
                TwValueHolder other;
                other = copy;
                if (i % 100 == 0) static_cast<binding::UString*>(other.GetMutableValue())->IsEmpty();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(shared.GetShareCount(), 1);
    EXPECT_EQ(*static_cast<const binding::UString*>(shared.GetValue()), binding::UString(u"many"));
}

TEST(TwValueHolderTest, UnwrapOptional) {
    TwValueHolder out;
    UnwrapOptional(Optional(GetUStringType(), UStr(u"in")), out);
    ASSERT_EQ(out.GetType(), GetUStringType());
    EXPECT_EQ(*static_cast<const binding::UString*>(out.GetValue()), binding::UString(u"in"));

    UnwrapOptional(Optional(GetUStringType(), Void()), out);
    EXPECT_EQ(out.GetType(), GetVoidType());

    const TwValueHolder plain = Int32(1);
    UnwrapOptional(plain, out);
    EXPECT_TRUE(out.SharesBodyWith(plain));

    TwValueHolder twice = Optional(GetOptionalType(GetInt32Type()), Optional(GetInt32Type(), Int32(3)));
    EXPECT_EQ(GetNonOptionalType(twice), GetInt32Type());
    EXPECT_EQ(GetNonOptionalType(plain), GetInt32Type());
}

}  // namespace

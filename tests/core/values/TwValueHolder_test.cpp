// Holders: sharing, copy on write and what allocates, typed access, the
// remote form and the value byte form. Every allocation of the program is
// counted here, so the "allocates nothing" claims are checked.
#include "core/values/TwValueHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwValueList.h"
#include "object_test_support.h"
#include "platform/binding/any.h"
#include "platform/binding/sequence.h"
#include "platform/binding/type_description.h"
#include "values_test_support.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
// One atomic counter, g_allocations, is fed in one of two ways: by the sanitizer's allocation hook
// when this macro is set, or by replaced global operator new and delete. The count only goes up,
// so a test reads it before and after a step and judges the difference. Sharing is checked beside
// it through share counts, SharesBodyWith and the address of the held value. Threaded tests join
// their workers before they check a final share count, because it is exact only once the workers'
// copies are gone.
#define TW_COUNT_BY_SANITIZER_HOOK 1
#endif
#endif

namespace {
// Constant-initialized, so it is ready for allocations made while other globals are still being
// constructed. Atomic because some tests allocate from several threads at once.
std::atomic<long> g_allocations{0};
}  // namespace

#ifdef TW_COUNT_BY_SANITIZER_HOOK
// clang's ThreadSanitizer runtime brings its own operator new, so the
// program cannot replace it: the runtime's allocation hook counts instead.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                          void (*)(const volatile void*));
namespace {
// Must not allocate, since it runs inside the allocator. Relaxed order is enough: only the total
// matters, and no other memory is published through it.
void CountAllocation(const volatile void*, std::size_t) { g_allocations.fetch_add(1, std::memory_order_relaxed); }
// Frees are ignored, so a difference of two readings is the number of allocations made, not of
// blocks still alive.
void CountNothing(const volatile void*) {}
// The initializer installs the hooks during static initialization, before the tests run.
// Allocations made earlier are missed, which does no harm because tests compare differences.
[[maybe_unused]] const int kHooked = __sanitizer_install_malloc_and_free_hooks(CountAllocation, CountNothing);
}  // namespace
#else
namespace {
// Memory from either branch can be given to std::free, which lets all the delete forms below be
// the same.
void* Allocate(std::size_t n, std::size_t align) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for a failure below, while operator new has
    // to return a usable pointer.
    if (n == 0) n = 1;
    // malloc already satisfies alignments up to max_align_t. Beyond that the size is rounded up to
    // a multiple of the alignment: 40 bytes at alignment 32 become (40 + 31) / 32 * 32 = 64.
    void* p = align <= alignof(std::max_align_t) ? std::malloc(n)
                                                 : std::aligned_alloc(align, (n + align - 1) / align * align);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
}  // namespace

// The array and aligned forms are replaced along with the plain one, so that no form goes
// uncounted and each block from malloc or aligned_alloc meets a matching free.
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
#endif

using namespace values_test;
using binding::Narrow;
using object_test::SmallSample;
using object_test::TestSmall;

namespace {

// The count covers the whole program, so a difference also includes what other threads allocate in
// between.
long Allocations() { return g_allocations.load(); }

// The caller must know that h holds an INT32: the pointer is cast without a type check, and a void
// holder would give null here.
int32_t IntOf(const TwValueHolder& h) { return *static_cast<const int32_t*>(h.GetValue()); }

TEST(TwValueHolderTest, DefaultHolderIsVoidAndCopiesAllocateNothing) {
    const TwValueHolder none;
    EXPECT_FALSE(none.HasValue());
    EXPECT_EQ(none.GetType(), GetVoidType());
    EXPECT_EQ(none.GetValue(), nullptr);
    // Other holders may share the void body too, so its count is compared with this starting value
    // and not with a fixed number.
    const int32_t shared = none.GetShareCount();

    // Made before the first reading, because creating the number does allocate.
    const TwValueHolder number = Int32(5);
    const long before = Allocations();
    for (int i = 0; i < 1000000; ++i) {
        TwValueHolder fresh;
        TwValueHolder copy(none);
        fresh = copy;
        TwValueHolder numberCopy(number);
        // Takes numberCopy from the number's body to the void body, and the next line takes it
        // back, so assignment both gives up and takes a share of each.
        numberCopy = fresh;
        numberCopy = number;
    }
    EXPECT_EQ(Allocations(), before);
    // The void body is still the one shared body, never freed.
    EXPECT_EQ(none.GetShareCount(), shared);
    EXPECT_TRUE(TwValueHolder().SharesBodyWith(none));
    // A share leaked in any of the million rounds would leave this above 1.
    EXPECT_EQ(number.GetShareCount(), 1);
}

TEST(TwValueHolderTest, WritingASharedValueGivesAPrivateCopy) {
    TwValueHolder a = Int32(1);
    TwValueHolder b(a);
    EXPECT_TRUE(a.SharesBodyWith(b));
    EXPECT_EQ(a.GetShareCount(), 2);

    *static_cast<int32_t*>(b.GetMutableValue()) = 2;
    // The split happens inside GetMutableValue, before the 2 is stored, so the write lands in b's
    // new body and a still reads 1.
    EXPECT_FALSE(a.SharesBodyWith(b));
    EXPECT_EQ(IntOf(a), 1);
    EXPECT_EQ(IntOf(b), 2);
    // b gave up its share of the old body when it split off, which takes that count from 2 back to
    // 1.
    EXPECT_EQ(a.GetShareCount(), 1);
    EXPECT_EQ(b.GetShareCount(), 1);

    // An unshared value is written in place.
    const void* at = b.GetValue();
    // With a share count of 1 there is nobody to protect, so no copy is made. A pointer from
    // GetValue stays good only while this holds.
    EXPECT_EQ(b.GetMutableValue(), at);
}

TEST(TwValueHolderTest, AssignToItselfOrToItsOwnBodyChangesNoCount) {
    TwValueHolder a = UStr(u"x");
    TwValueHolder b(a);
    TwValueHolder& self = a;
    a = self;
    // The two shares are a and b. Self-assignment must neither add a share nor drop the one it is
    // about to keep.
    EXPECT_EQ(a.GetShareCount(), 2);
    // Here the holders differ but the body is the same, so the share taken and the share released
    // have to cancel out.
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

    // Now the body has two shares, so the same SetValue call that wrote in place above must leave
    // it alone and give b another one.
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
    // The source lies inside the value being replaced, so SetValue has to finish copying it before
    // the old body is let go. Releasing first would read freed memory.
    inner.SetValue(inner.GetValue(), GetSplitUStringType());
    EXPECT_EQ(inner.GetType(), GetSplitUStringType());
    EXPECT_EQ(*static_cast<const binding::UString*>(inner.GetValue()), binding::UString(u"inner"));

    // A null source holds the type's default.
    a.SetValue(nullptr, GetUStringType());
    EXPECT_EQ(a.GetType(), GetUStringType());
    EXPECT_TRUE(static_cast<const binding::UString*>(a.GetValue())->IsEmpty());
}

// Texts, times and numbers are made inside their body (one allocation);
// a larger value gets a block of its own. Both read back and copy on write.
TEST(TwValueHolderTest, SmallValuesTakeOneAllocation) {
    const int32_t number = -5;
    const tools::DateTime time(tools::Date(20250301), tools::Time(8, 30));
    const binding::UString text(u"a text longer than the room of a body");
    const tools::String wide("held in a block of its own");
    const struct {
        TwNamedObject* type;
        const void* value;
        bool small;
    } cases[] = {{GetInt32Type(), &number, true},
                 {GetDateTimeType(), &time, true},
                 {GetUStringType(), &text, true},
                 {GetStringType(), &wide, false}};
    // Each row runs the same steps: copy in, split a shared copy, retype that copy, then create a
    // default and retype it by name.
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.type->GetName()));
        TwValueHolder held;
        const long before = Allocations();
        held.CreateCopy(c.value, c.type);
        // Only the small rows have their count pinned, to exactly one. The larger value's cost is
        // left open.
        if (c.small) {
            EXPECT_EQ(Allocations(), before + 1);
        }
        EXPECT_TRUE(c.type->Equals(held.GetValue(), c.value));

        TwValueHolder copy(held);
        // copy shares held's body until GetMutableValue splits it off, so the two addresses must
        // differ for small and large values alike.
        EXPECT_NE(copy.GetMutableValue(), held.GetValue());
        EXPECT_TRUE(c.type->Equals(copy.GetValue(), c.value));
        // Replaces whatever the row holds with an INT32, so the old value is destroyed by its own
        // type. held must not notice, as the last check of this group shows.
        copy.SetValue(&number, GetInt32Type());
        EXPECT_EQ(IntOf(copy), -5);
        EXPECT_TRUE(c.type->Equals(held.GetValue(), c.value));

        TwValueHolder fresh;
        fresh.CreateDefault(c.type);
        EXPECT_EQ(fresh.GetType(), c.type);
        // For the DateTime row the type is already the named one, so this also covers retyping to
        // the same type.
        EXPECT_TRUE(fresh.SetTypeByName(GetDateTimeType()->GetName()));
        EXPECT_EQ(fresh.GetType(), GetDateTimeType());
    }
}

// Bodies of a batch share blocks; each behaves as a body of its own, and a
// block lives as long as its last body, whichever holder and thread lets go
// last (the sanitizer build catches a block freed early, twice or never).
TEST(TwValueHolderTest, ABatchSharesBlocksThatLiveAsLongAsTheirLastBody) {
    constexpr int kHeld = 150;  // more than two blocks' worth
    std::vector<TwValueHolder> held(kHeld);
    // Read after the vector is built, so that its storage does not count against the batch.
    const long before = Allocations();
    {
        TwValueHolder::BodyBatch batch;
        for (int i = 0; i < kHeld; ++i) {
            // The new body has a single share, so the GetMutableValue on the next line writes into
            // the batch's block and makes no copy.
            held[i].CreateForRead(GetInt32Type(), batch);
            *static_cast<int32_t*>(held[i].GetMutableValue()) = i;
        }
        // Bodies allocated one by one would cost 150 here.
        EXPECT_LT(Allocations() - before, 4);
        TwValueHolder unused;
        unused.CreateForRead(GetDateTimeType(), batch);  // made and dropped before the batch goes
    }
    // The batch is gone by now, so these reads rely on the bodies alone keeping their blocks
    // alive.
    for (int i = 0; i < kHeld; ++i) EXPECT_EQ(IntOf(held[i]), i);

    // Shared, written and retyped as any body.
    TwValueHolder copy(held[0]);
    EXPECT_TRUE(copy.SharesBodyWith(held[0]));
    *static_cast<int32_t*>(copy.GetMutableValue()) = -1;
    EXPECT_EQ(IntOf(held[0]), 0);
    // Retyping one holder of a block must leave its neighbours' bodies untouched.
    InsertString(held[1], tools::String("held in a block of its own"));
    EXPECT_EQ(held[1].GetType(), GetStringType());

    // Let go in no block order, part on another thread, one holder last.
    const TwValueHolder last(held[kHeld / 2]);
    for (int i = 0; i < kHeld; i += 2) held[i] = TwValueHolder();
    std::thread other([&held] {
        for (int i = 1; i < kHeld; i += 4) held[i] = TwValueHolder();
    });
    // Needed before clear(), because the thread works on held by reference.
    other.join();
    held.clear();
    EXPECT_EQ(IntOf(last), kHeld / 2);
    EXPECT_EQ(last.GetShareCount(), 1);
}

TEST(TwValueHolderTest, SetTypeByName) {
    TwValueHolder h = Int32(9);
    // An unknown name returns false and leaves the type and value as they were.
    EXPECT_FALSE(h.SetTypeByName(binding::UString(u"NoSuchType")));
    EXPECT_EQ(IntOf(h), 9);

    const void* at = h.GetValue();
    EXPECT_TRUE(h.SetTypeByName(binding::UString(u"INT32")));
    EXPECT_EQ(h.GetValue(), at);  // already that type: kept
    EXPECT_EQ(IntOf(h), 9);

    TwValueHolder shared(h);
    EXPECT_TRUE(h.SetTypeByName(binding::UString(u"[]UString")));
    // Types are compared by pointer throughout, so a name must resolve to the same type object on
    // each lookup.
    EXPECT_EQ(h.GetType(), GetTypeByName(binding::UString(u"[]UString")));
    // h was sharing its body with shared when it was retyped, so the change has to give h another
    // body and leave the 9 in place.
    EXPECT_EQ(IntOf(shared), 9);
    EXPECT_TRUE(h.SetTypeByName(binding::UString(u"UString")));
    EXPECT_EQ(h.GetType(), GetUStringType());
}

TEST(TwValueHolderTest, HasValue) {
    // An optional around void counts as empty, while zero and empty text count as values: the
    // answer depends on whether something is held, not on its content.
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
                // Each round adds two shares to the one body from eight threads at once. A lost
                // update to the count would free the body early or leave the final count off 1.
                TwValueHolder copy(shared);
                TwValueHolder other;
                other = copy;
                // Every hundredth round also splits off a private copy while other threads are
                // copying and releasing the same body. The result of IsEmpty is not needed.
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

    // out still holds the text from the step before, so this also shows that an empty optional
    // clears it to void.
    UnwrapOptional(Optional(GetUStringType(), Void()), out);
    EXPECT_EQ(out.GetType(), GetVoidType());

    const TwValueHolder plain = Int32(1);
    UnwrapOptional(plain, out);
    // A value that is not optional is passed on by sharing its body, without a copy.
    EXPECT_TRUE(out.SharesBodyWith(plain));

    TwValueHolder twice = Optional(GetOptionalType(GetInt32Type()), Optional(GetInt32Type(), Int32(3)));
    // Both optional layers are removed, not just the outer one.
    EXPECT_EQ(GetNonOptionalType(twice), GetInt32Type());
    EXPECT_EQ(GetNonOptionalType(plain), GetInt32Type());
}

TEST(TwValueHolderTest, InsertHoldsTheFixedType) {
    TwValueHolder h;
    // Captureless lambdas convert to plain function pointers, and the type is fetched through a
    // getter when its row is checked.
    struct Case {
        void (*insert)(TwValueHolder&);
        TwNamedObject* (*type)();
    };
    const Case cases[] = {
        {[](TwValueHolder& x) { InsertBool(x, true); }, GetBoolType},
        {[](TwValueHolder& x) { InsertUInt16(x, 7); }, GetUInt16Type},
        {[](TwValueHolder& x) { InsertUInt32(x, 7); }, GetUInt32Type},
        {[](TwValueHolder& x) { InsertDate(x, tools::Date(20240101)); }, GetDateType},
        {[](TwValueHolder& x) { InsertDateTime(x, tools::DateTime()); }, GetDateTimeType},
        {[](TwValueHolder& x) { InsertString(x, tools::String("s")); }, GetStringType},
        {[](TwValueHolder& x) { InsertUString(x, binding::UString(u"u")); }, GetUStringType},
    };
    for (const Case& c : cases) {
        // h is reused, so each insert after the first must also replace a value of another type.
        c.insert(h);
        EXPECT_EQ(h.GetType(), c.type()) << binding::Narrow(c.type()->GetName());
    }
}

TEST(TwValueHolderTest, ExtractRoundTrips) {
    TwValueHolder h;
    InsertBool(h, true);
    bool b = false;
    EXPECT_TRUE(ExtractBool(h, b));
    EXPECT_TRUE(b);
    EXPECT_EQ(*static_cast<const uint8_t*>(h.GetValue()), 1);  // stored as the byte 1

    // The largest UINT16, which would come back wrong if it passed through a signed 16-bit value.
    InsertUInt16(h, 65535);
    uint16_t u16 = 0;
    EXPECT_TRUE(ExtractUInt16(h, u16));
    EXPECT_EQ(u16, 65535);

    const tools::DateTime when(tools::Date(19990105), tools::Time(10, 0));
    InsertDateTime(h, when);
    tools::DateTime dt;
    EXPECT_TRUE(ExtractDateTime(h, dt));
    EXPECT_EQ(dt, when);

    InsertDate(h, tools::Date(20000229));
    tools::Date d;
    EXPECT_TRUE(ExtractDate(h, d));
    EXPECT_EQ(d, tools::Date(20000229));

    InsertUString(h, binding::UString(u"text"));
    binding::UString s;
    EXPECT_TRUE(ExtractUString(h, s));
    EXPECT_EQ(s, binding::UString(u"text"));
}

TEST(TwValueHolderTest, ExtractOfAnotherTypeLeavesTheOutputAlone) {
    uint16_t u16 = 42;
    // 5 would fit a uint16_t, but extraction asks for the exact type and converts nothing.
    EXPECT_FALSE(ExtractUInt16(Int16(5), u16));
    EXPECT_EQ(u16, 42);

    binding::UString s(u"keep");
    // Optionals are not unwrapped here, and plain and split texts do not stand in for each other
    // although both are read as a UString.
    EXPECT_FALSE(ExtractUString(Optional(GetUStringType(), UStr(u"x")), s));
    EXPECT_FALSE(ExtractUString(Split(u"x"), s));
    EXPECT_FALSE(ExtractSplitUString(UStr(u"x"), s));
    EXPECT_EQ(s, binding::UString(u"keep"));
    EXPECT_TRUE(ExtractSplitUString(Split(u"a,b"), s));
    EXPECT_EQ(s, binding::UString(u"a,b"));

    bool b = true;
    EXPECT_FALSE(ExtractBool(Void(), b));
    tools::Date d(20200101);
    EXPECT_FALSE(ExtractDate(DateTime(20210101, 0), d));
    EXPECT_EQ(d, tools::Date(20200101));
}

TEST(TwValueHolderTest, InsertUStringList) {
    TwValueList list(GetUStringType());
    const binding::UString a(u"a");
    list.Insert(0, &a);
    TwValueHolder h;
    InsertUStringList(h, list);
    ASSERT_EQ(h.GetType(), GetSequenceType(GetUStringType()));
    EXPECT_TRUE(static_cast<const TwValueList*>(h.GetValue())->Equals(list));

    TwValueList numbers(GetInt32Type());
    InsertUStringList(h, numbers);  // refused
    // The count of 1 is the earlier text list, still held after the refused insert.
    EXPECT_EQ(static_cast<const TwValueList*>(h.GetValue())->Count(), 1);
}

TEST(TwValueHolderTest, ValuesOfSharedRemoteTypesKeepTheirBitsAcrossTypes) {
    // UINT16 and INT16 share one remote type; the registry picks INT16.
    TwValueHolder found;
    // 65535 is 0xFFFF in 16 bits, which read as a signed INT16 is -1: the number changes but the
    // bits do not.
    HolderFromRoxAny(found, ToAny(UInt16(65535)));
    ASSERT_EQ(found.GetType(), GetInt16Type());
    EXPECT_EQ(*static_cast<const int16_t*>(found.GetValue()), -1);

    HolderFromRoxAny(found, ToAny(Str("abc")));
    ASSERT_EQ(found.GetType(), GetUStringType());
    EXPECT_EQ(*static_cast<const binding::UString*>(found.GetValue()), binding::UString(u"abc"));
}

TEST(TwValueHolderTest, ValueByteForm) {
    TestSmall small = SmallSample();
    small.Scratch = binding::UString();  // not stored: not in the bytes
    TwValueHolder object;
    object.SetValue(&small, TestSmall::StaticDescriptor());
    struct Case {
        TwValueHolder value;
        std::string hex;  // empty: not checked
    };
    // The UINT16 row fixes the byte order, low byte first: 0x0102 gives 02 01. Rows without hex
    // are still checked by the round trip.
    const Case cases[] = {
        {values_test::UInt16(0x0102), "02 01"},
        {values_test::UStr(u"abc"), "00 03 61 62 63"},
        {values_test::Duration(-5), ""},
        {values_test::Any(values_test::Int32(1)), ""},
        {object, "07 00 00 80 01 00 00 00 03 00 00 02 68 69 FE FF FF FF 02 01"},
        {TwValueHolder(), ""},
    };
    for (const Case& c : cases) {
        const std::string name = Narrow(c.value.GetType()->GetName());
        binding::Sequence bytes;
        ASSERT_TRUE(c.value.ToBytes(bytes)) << name;
        ASSERT_EQ(bytes.ElementType(), binding::ByteType());
        const auto* data = static_cast<const uint8_t*>(bytes.Data());
        if (!c.hex.empty()) {
            EXPECT_EQ(values_test::Hex(data, bytes.Length()), c.hex) << name;
        }

        TwValueHolder back;
        // The UINT16 bytes are just the two value bytes with no type in them, so the receiving
        // holder must have its type before FromBytes is called.
        back.CreateDefault(c.value.GetType());
        ASSERT_TRUE(back.FromBytes(bytes)) << name;
        EXPECT_TRUE(back.GetType()->Equals(back.GetValue(), c.value.GetValue())) << name;

        // With no bytes, Length() - 1 would wrap around to a huge size.
        if (bytes.Length() == 0) continue;
        // One byte short, or one byte too many: refused, holder unchanged.
        for (size_t length : {bytes.Length() - 1, bytes.Length() + 1}) {
            std::vector<uint8_t> raw(data, data + bytes.Length());
            // Cuts off the last byte or appends a zero. The two-byte UINT16 is tried with 1 and
            // with 3 bytes.
            raw.resize(length, 0);
            binding::Sequence bad(binding::ByteType(), raw.data(), raw.size());
            TwValueHolder target;
            target.CreateDefault(c.value.GetType());
            TwValueHolder snapshot;
            // Copies the value itself. A plain holder copy would share target's body, and a stray
            // write into that body would then change both sides of the comparison.
            snapshot.CreateCopy(target.GetValue(), target.GetType());
            EXPECT_FALSE(target.FromBytes(bad)) << name << " " << length;
            EXPECT_TRUE(target.GetType()->Equals(target.GetValue(), snapshot.GetValue())) << name;
        }
    }
    // Refused for its element type: only a sequence of bytes is accepted as a byte form.
    binding::Sequence notBytes(binding::Int32Type(), 2);
    TwValueHolder h = values_test::UInt16(3);
    EXPECT_FALSE(h.FromBytes(notBytes));
}

}  // namespace

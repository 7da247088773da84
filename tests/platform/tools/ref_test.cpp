#include "platform/tools/ref.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using tools::Make;
using tools::Ref;
using tools::RefCounted;

// Counts its destruction into a flag the test owns.
class Counted : public RefCounted {
public:
    explicit Counted(bool* destroyed = nullptr) : destroyed_(destroyed) {}

protected:
    ~Counted() override {
        if (destroyed_) *destroyed_ = true;
    }

private:
    bool* destroyed_;
};

class Derived final : public Counted {
public:
    using Counted::Counted;
};

// A counted object that is also a lock: Acquire and Release of its own
// must never be taken for the count.
class CountedLock final : public RefCounted {
public:
    void Acquire() { ++locks; }
    void Release() { --locks; }
    int locks = 0;
};

// An object counted the binding's way, by acquire and release.
class Interface {
public:
    explicit Interface(int* alive) : alive_(alive) { ++*alive_; }
    void acquire() noexcept { ++count; }
    void release() noexcept {
        if (--count == 0) delete this;
    }
    int count = 0;

private:
    ~Interface() { --*alive_; }
    int* alive_;
};

TEST(Ref, MakeHandsOutTheFirstReference) {
    bool destroyed = false;
    {
        Ref<Counted> a = Make<Counted>(&destroyed);
        EXPECT_EQ(a->RefCount(), 1u);
        Ref<Counted> b = a;
        EXPECT_EQ(a->RefCount(), 2u);
        EXPECT_TRUE(a == b);
        b.Clear();
        EXPECT_TRUE(b.IsEmpty());
        EXPECT_TRUE(b == nullptr);
        EXPECT_EQ(a->RefCount(), 1u);
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}

TEST(Ref, SettingToWhatItHoldsKeepsTheObject) {
    bool destroyed = false;
    Ref<Counted> a = Make<Counted>(&destroyed);
    a.Set(a.get());
    a = a.get();
    const Ref<Counted>& same = a;
    a = same;
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(a->RefCount(), 1u);
}

TEST(Ref, ConvertingAndSwappingMoveNoCount) {
    bool destroyed = false;
    Ref<Derived> derived = Make<Derived>(&destroyed);
    Ref<Counted> copied = derived;
    EXPECT_EQ(copied->RefCount(), 2u);
    Ref<Counted> moved = std::move(derived);
    EXPECT_TRUE(derived.IsEmpty());
    EXPECT_EQ(moved->RefCount(), 2u);
    Ref<Counted> empty;
    empty.Swap(moved);
    EXPECT_TRUE(moved.IsEmpty());
    EXPECT_EQ(empty->RefCount(), 2u);
    empty.Clear();
    copied.Clear();
    EXPECT_TRUE(destroyed);
}

TEST(Ref, CountsRefCountedBesideALocksAcquire) {
    Ref<CountedLock> lock = Make<CountedLock>();
    Ref<CountedLock> again = lock;
    EXPECT_EQ(lock->RefCount(), 2u);
    EXPECT_EQ(lock->locks, 0);
}

TEST(Ref, CountsInterfacesByAcquireAndRelease) {
    int alive = 0;
    {
        Ref<Interface> a = Make<Interface>(&alive);
        EXPECT_EQ(a->count, 1);
        Ref<Interface> b = a;
        EXPECT_EQ(a->count, 2);
        b.Set(nullptr);
        EXPECT_EQ(a->count, 1);
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

}  // namespace

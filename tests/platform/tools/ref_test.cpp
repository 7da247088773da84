#include "platform/tools/ref.h"

#include <gtest/gtest.h>

#include <functional>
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

// Made held by its maker, adopted without a count of its own: counted from
// there as any object, and deleted once by its last holder.
class HeldFromTheStart final : public RefCounted {
public:
    explicit HeldFromTheStart(bool* destroyed) : RefCounted(HeldByMaker()), destroyed_(destroyed) {}
    ~HeldFromTheStart() override { *destroyed_ = true; }

private:
    bool* destroyed_;
};

TEST(Ref, AdoptFirstTakesTheReferenceTheObjectWasMadeWith) {
    bool destroyed = false;
    {
        Ref<HeldFromTheStart> a = Ref<HeldFromTheStart>::AdoptFirst(new HeldFromTheStart(&destroyed));
        EXPECT_EQ(a->RefCount(), 1u);
        EXPECT_EQ(a->HolderCount(), 1u);
        EXPECT_TRUE(a->TryAcquire());  // held already, unlike a new object
        a->Release();
        Ref<HeldFromTheStart> b = a;
        EXPECT_EQ(a->RefCount(), 2u);
        a.Clear();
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

// Counted as a class whose interface names its own acquire and release:
// the count is kept private and those names forward to it.
class Forwarding final : private RefCounted {
public:
    explicit Forwarding(bool* destroyed) : destroyed_(destroyed) {}
    int32_t acquire() noexcept { return static_cast<int32_t>(RefCounted::Acquire()); }
    int32_t release() noexcept { return static_cast<int32_t>(RefCounted::Release()); }
    uint32_t Holders() const { return HolderCount(); }

private:
    ~Forwarding() override { *destroyed_ = true; }
    bool* destroyed_;
};

// Held by someone else when its count reaches 0 (static storage, the owners
// of a connection).
class Kept final : public RefCounted {
public:
    int lastReleases = 0;

private:
    void OnLastRelease() noexcept override { ++lastReleases; }
};

TEST(RefCounted, EveryWayOfReachingTheCountAgrees) {
    struct Way {
        const char* name;
        std::function<uint32_t()> acquire, release, holders;
        std::function<bool()> ended;  // deleted, or told of its last release
    };
    bool countedGone = false, forwardingGone = false;
    Counted* counted = new Counted(&countedGone);
    Forwarding* forwarding = new Forwarding(&forwardingGone);
    Kept kept;
    const Way ways[] = {
        {"the base's own names", [&] { return counted->Acquire(); }, [&] { return counted->Release(); },
         [&] { return countedGone ? 0u : counted->HolderCount(); }, [&] { return countedGone; }},
        {"names of its own", [&] { return static_cast<uint32_t>(forwarding->acquire()); },
         [&] { return static_cast<uint32_t>(forwarding->release()); },
         [&] { return forwardingGone ? 0u : forwarding->Holders(); }, [&] { return forwardingGone; }},
        {"kept by others", [&] { return kept.Acquire(); }, [&] { return kept.Release(); },
         [&] { return kept.HolderCount(); }, [&] { return kept.lastReleases == 1; }},
    };
    EXPECT_EQ(counted->RefCount(), RefCounted::kNewObjectMark);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        EXPECT_EQ(way.holders(), 0u);  // made, never handed out
        EXPECT_EQ(way.acquire(), 1u);
        EXPECT_EQ(way.acquire(), 2u);
        EXPECT_EQ(way.release(), 1u);
        EXPECT_FALSE(way.ended());
        EXPECT_EQ(way.holders(), 1u);
        EXPECT_EQ(way.release(), 0u);
        EXPECT_TRUE(way.ended());
    }
    // What others keep may be found and held again.
    EXPECT_EQ(kept.Acquire(), 1u);
    EXPECT_EQ(kept.Release(), 0u);
    EXPECT_EQ(kept.lastReleases, 2);
}

TEST(Ref, HoldsAClassThatKeepsItsCountToItself) {
    bool destroyed = false;
    {
        Ref<Forwarding> a = Make<Forwarding>(&destroyed);
        Ref<Forwarding> b = a;
        EXPECT_EQ(a->Holders(), 2u);
        b.Clear();
        EXPECT_EQ(a->Holders(), 1u);
    }
    EXPECT_TRUE(destroyed);
}

}  // namespace

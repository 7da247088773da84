// Intrusive reference counting: RefCounted, the tree's one atomic count of
// references (the platform's shared objects, the binding's remote objects,
// the runtime's stubs and connections, the administration daemon's objects),
// and Ref<T>, the one holder of a counted reference, used for those and for
// the binding's interfaces alike (binding::Reference is Ref). Classes whose
// interface names its own acquire and release forward them to the count.
// A new RefCounted carries kNewObjectMark in its count until its first
// acquire, so an object that was built but never handed out can be told
// apart from one whose last holder let go. Objects are made with Make.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace tools {

class RefCounted {
public:
    static constexpr uint32_t kNewObjectMark = 0x80000000u;

    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    // Returns the new count. Whoever acquires already holds the object (or
    // made it), so taking one more needs no ordering.
    uint32_t Acquire() const noexcept {
        uint32_t expected = kNewObjectMark;
        if (count_.load(std::memory_order_relaxed) == kNewObjectMark &&
            count_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            return 1;
        return count_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    // Returns the new count; OnLastRelease runs when it reaches 0.
    uint32_t Release() const noexcept {
        const uint32_t now = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (now == 0) const_cast<RefCounted*>(this)->OnLastRelease();
        return now;
    }
    // One more reference, only while the object has a holder: false once
    // its last holder let go (and before the first), so a weak link never
    // revives an object on its way out.
    bool TryAcquire() const noexcept {
        uint32_t count = count_.load(std::memory_order_relaxed);
        while (count != 0 && count != kNewObjectMark) {
            if (count_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) return true;
        }
        return false;
    }
    // The count as it is: kNewObjectMark before the first acquire.
    uint32_t RefCount() const noexcept { return count_.load(std::memory_order_acquire); }
    // The holders now: 0 also before the first acquire.
    uint32_t HolderCount() const noexcept {
        const uint32_t count = RefCount();
        return count == kNewObjectMark ? 0 : count;
    }

protected:
    // For an object whose maker holds its first reference from the start
    // and hands it to Ref::AdoptFirst: no atomic exchange for it.
    struct HeldByMaker {};
    explicit RefCounted(HeldByMaker) noexcept : count_(1) {}

    virtual ~RefCounted() = default;

    // The count reached 0: the object deletes itself. An object whose life
    // is held elsewhere (static storage, the owners of a connection)
    // overrides this; one that can be found and acquired again meanwhile
    // checks HolderCount under the lock that finding takes.
    virtual void OnLastRelease() noexcept;

private:
    mutable std::atomic<uint32_t> count_{kNewObjectMark};
};

// Holds one counted reference to T: acquires what it takes, releases what it
// drops. T is publicly a RefCounted, or an object counted by
// acquire()/release() (the binding's interfaces, which forward to theirs).
// The RefCounted count is called by its qualified name, so an object that
// also has a lock's Acquire is never confused.
template <class T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    Ref(T* p) noexcept : p_(p) { AcquireOne(p_); }
    Ref(const Ref& o) noexcept : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) noexcept : Ref(static_cast<T*>(o.get())) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(Ref<U>&& o) noexcept : p_(static_cast<T*>(std::exchange(o.p_, nullptr))) {}
    ~Ref() { ReleaseOne(p_); }

    Ref& operator=(const Ref& o) noexcept {
        Set(o.p_);
        return *this;
    }
    Ref& operator=(Ref&& o) noexcept {
        Ref(std::move(o)).Swap(*this);
        return *this;
    }
    Ref& operator=(T* p) noexcept {
        Set(p);
        return *this;
    }

    // Acquires the new object before releasing the old, so setting a
    // reference to what it already holds is safe.
    void Set(T* p) noexcept {
        AcquireOne(p);
        ReleaseOne(std::exchange(p_, p));
    }
    void Clear() noexcept { Set(nullptr); }
    void Swap(Ref& o) noexcept { std::swap(p_, o.p_); }

    // Takes over the reference that p was made with (an object built with
    // RefCounted(HeldByMaker) and not handed out yet).
    static Ref AdoptFirst(T* p) noexcept {
        Ref ref;
        ref.p_ = p;
        return ref;
    }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    bool IsEmpty() const noexcept { return p_ == nullptr; }

    template <class U>
    friend bool operator==(const Ref& a, const Ref<U>& b) noexcept {
        return a.get() == b.get();
    }
    friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
    template <class U>
    friend class Ref;

    // A class that keeps its RefCounted base to itself is counted through
    // its own acquire and release. Asked only where T is complete.
    static constexpr bool CountedHere() noexcept { return std::is_convertible_v<T*, const RefCounted*>; }

    static void AcquireOne(T* p) noexcept {
        if (p == nullptr) return;
        if constexpr (CountedHere()) p->RefCounted::Acquire();
        else p->acquire();
    }
    // The object may be gone when this returns.
    static void ReleaseOne(T* p) noexcept {
        if (p == nullptr) return;
        if constexpr (CountedHere()) p->RefCounted::Release();
        else p->release();
    }

    T* p_ = nullptr;
};

// Makes a T on the heap and hands out the first reference to it.
template <class T, class... A>
Ref<T> Make(A&&... args) {
    return Ref<T>(new T(std::forward<A>(args)...));
}

}  // namespace tools

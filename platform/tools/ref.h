// Intrusive reference counting for shared objects of the platform layer.
// A new object carries kNewObjectMark in its count until its first acquire,
// so an object that was built but never handed out can be told apart from
// one whose last holder let go.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace tools {

class RefCounted {
public:
    static constexpr uint32_t kNewObjectMark = 0x80000000u;

    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    // Returns the new count.
    uint32_t Acquire() const {
        uint32_t expected = kNewObjectMark;
        if (count_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            return 1;
        return count_.fetch_add(1, std::memory_order_acq_rel) + 1;
    }
    // Returns the new count; the object is deleted when it reaches 0.
    uint32_t Release() const {
        uint32_t now = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (now == 0) delete this;
        return now;
    }
    uint32_t RefCount() const { return count_.load(std::memory_order_acquire); }

protected:
    virtual ~RefCounted() = default;

private:
    mutable std::atomic<uint32_t> count_{kNewObjectMark};
};

// Holder of one counted reference to T (any type with Acquire/Release).
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* p) : p_(p) { if (p_) p_->Acquire(); }
    Ref(const Ref& o) : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& o) : Ref(o.get()) {}
    ~Ref() { if (p_) p_->Release(); }

    Ref& operator=(const Ref& o) { Ref(o).swap(*this); return *this; }
    Ref& operator=(Ref&& o) noexcept { Ref(std::move(o)).swap(*this); return *this; }
    Ref& operator=(T* p) { Ref(p).swap(*this); return *this; }

    void swap(Ref& o) noexcept { std::swap(p_, o.p_); }
    void reset() { Ref().swap(*this); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.p_ == b.p_; }

private:
    T* p_ = nullptr;
};

}  // namespace tools

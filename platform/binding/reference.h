// Interface references: XInterface, the root every remote interface derives
// from (virtually, so an object has one XInterface however many interfaces it
// implements), and Reference<T>, the counted holder of an interface pointer.
#pragma once

#include "platform/binding/interface_id.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace binding {

class RemoteObject;
struct ClassRecord;

// Holds one counted reference: acquires what it takes, releases what it drops.
template <class T>
class Reference {
public:
    Reference() noexcept = default;
    Reference(std::nullptr_t) noexcept {}
    Reference(T* p) noexcept : p_(p) {
        if (p_) p_->acquire();
    }
    Reference(const Reference& o) noexcept : Reference(o.p_) {}
    Reference(Reference&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Reference(const Reference<U>& o) noexcept : Reference(static_cast<T*>(o.get())) {}
    ~Reference() {
        if (p_) p_->release();
    }

    Reference& operator=(const Reference& o) noexcept {
        Set(o.p_);
        return *this;
    }
    Reference& operator=(Reference&& o) noexcept {
        Reference(std::move(o)).Swap(*this);
        return *this;
    }
    Reference& operator=(T* p) noexcept {
        Set(p);
        return *this;
    }

    // Acquires the new interface before releasing the old, so setting a
    // reference to what it already holds is safe.
    void Set(T* p) noexcept {
        if (p) p->acquire();
        T* old = std::exchange(p_, p);
        if (old) old->release();
    }
    void Clear() noexcept { Set(nullptr); }
    void Swap(Reference& o) noexcept { std::swap(p_, o.p_); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    bool IsEmpty() const noexcept { return p_ == nullptr; }

    template <class U>
    friend bool operator==(const Reference& a, const Reference<U>& b) noexcept {
        return a.get() == b.get();
    }
    friend bool operator==(const Reference& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
    T* p_ = nullptr;
};

class XInterface {
public:
    virtual void acquire() noexcept = 0;
    // The object may be gone when this returns.
    virtual void release() noexcept = 0;
    // True with out set to the interface when the object offers the
    // interface of key; otherwise false with out empty.
    virtual bool queryInterface(InterfaceKey key, Reference<XInterface>& out) = 0;
    // The object when its class record, or an ancestor of it, is record;
    // otherwise null.
    virtual RemoteObject* castTo(const ClassRecord* record) = 0;

protected:
    virtual ~XInterface() = default;
};

// Asks a possibly null object for an interface; empty when it has none.
inline Reference<XInterface> QueryInterface(XInterface* object, InterfaceKey key) {
    Reference<XInterface> out;
    if (object && !object->queryInterface(key, out)) out.Clear();
    return out;
}

// Typed form: empty also when what the object answers is not a T.
template <class T>
Reference<T> QueryInterfaceAs(XInterface* object, InterfaceKey key) {
    const Reference<XInterface> found = QueryInterface(object, key);
    return Reference<T>(dynamic_cast<T*>(found.get()));
}

}  // namespace binding

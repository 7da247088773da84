// Process-wide objects of the binding that must outlive every static of the
// libraries built on it: those statics register and unregister at load and
// unload, in an order the binding does not control, so the registries and
// built-in types are never destroyed.
#pragma once

#include <new>
#include <utility>

namespace binding::detail {

template <class T>
class Immortal {
public:
    template <class... A>
    explicit Immortal(A&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<A>(args)...);
    }
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T* get() noexcept { return std::launder(reinterpret_cast<T*>(storage_)); }
    T* operator->() noexcept { return get(); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace binding::detail

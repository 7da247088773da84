// The binding's sequence: a counted array of values of one element type, held
// in one block the sequence owns. Elements are built, copied and destroyed
// through the element type's operations. Lengths are checked against fixed
// caps before anything is allocated, since they may come from outside.
#pragma once

#include "platform/binding/type_description.h"

#include <cstddef>
#include <cstdint>

namespace binding {

class Sequence {
public:
    // Longest sequence, in elements and in bytes of element storage.
    static constexpr size_t kMaxLength = size_t{1} << 24;
    static constexpr size_t kMaxBytes = size_t{256} << 20;

    // Empty, of void elements.
    Sequence() noexcept;
    // count default elements; a null element type means void. A length past
    // the caps throws IllegalArgumentException and allocates nothing.
    explicit Sequence(const TypeDescription* element, size_t count = 0);
    // Copies of the count values at array (null: default elements).
    Sequence(const TypeDescription* element, const void* array, size_t count);
    Sequence(const Sequence& other);
    Sequence(Sequence&& other) noexcept;
    Sequence& operator=(const Sequence& other);
    Sequence& operator=(Sequence&& other) noexcept;
    ~Sequence();

    // True when count elements of element fit the caps.
    static bool IsAcceptableLength(const TypeDescription* element, size_t count) noexcept;

    const TypeDescription* ElementType() const noexcept { return element_; }
    size_t Length() const noexcept { return length_; }
    bool IsEmpty() const noexcept { return length_ == 0; }

    // Keeps the first min(old, count) elements; new ones are default values.
    // Unchanged when it fails.
    void Resize(size_t count);

    // The element array (null when there is no storage).
    const void* Data() const noexcept { return data_; }
    void* MutableData() noexcept { return data_; }
    // Element i; IndexOutOfBoundsException past the end.
    const void* At(size_t i) const;
    void* At(size_t i);
    // The caller knows the element type holds T values.
    template <class T>
    const T& Element(size_t i) const {
        return *static_cast<const T*>(At(i));
    }
    template <class T>
    T& Element(size_t i) {
        return *static_cast<T*>(At(i));
    }

    void Swap(Sequence& other) noexcept;

private:
    const TypeDescription* element_;  // never null
    void* data_ = nullptr;            // length_ values of element_, owned
    size_t length_ = 0;
};

}  // namespace binding

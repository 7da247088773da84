/*
 * Manages the sequence's block by building a complete new one before letting go of the old.
 * Constructors and Resize go through BuildElements, which checks the caps, allocates and
 * constructs; assignment makes a temporary and swaps with it. A failure while building therefore
 * leaves an existing sequence as it was.
 */
#include "platform/binding/sequence.h"

#include "platform/binding/exceptions.h"
#include "platform/binding/value_memory.h"

#include <algorithm>
#include <utility>

namespace binding {

namespace {

constexpr char16_t kTooLong[] = u"sequence length out of range";
constexpr char16_t kOutOfRange[] = u"sequence index out of range";

// Builds count elements into fresh storage: element i copies source[i] for
// i < copied, the rest are default values. Nothing is left behind on failure.
void* BuildElements(const TypeDescription* element, const void* source, size_t copied, size_t count) {
    if (!Sequence::IsAcceptableLength(element, count)) throw IllegalArgumentException(kTooLong, 1);
    void* block = detail::AllocateValues(element, count);
    // A null block is not treated as an error: the sequence still takes its length, and At then
    // returns null for a valid index.
    if (!block) return nullptr;
    size_t built = 0;
    try {
        for (; built < count; ++built) {
            // built counts finished elements. If constructing element 3 throws, the handler
            // destroys 2, 1 and 0 and leaves the unfinished one alone.
            const void* from = built < copied ? detail::ValueAt(source, element, built) : nullptr;
            element->Construct(detail::ValueAt(block, element, built), from);
        }
    } catch (...) {
        while (built > 0) element->Destroy(detail::ValueAt(block, element, --built));
        detail::FreeValues(element, block);
        throw;
    }
    return block;
}

void DestroyElements(const TypeDescription* element, void* block, size_t count) noexcept {
    if (!block) return;
    for (size_t i = 0; i < count; ++i) element->Destroy(detail::ValueAt(block, element, i));
    detail::FreeValues(element, block);
}

}  // namespace

Sequence::Sequence() noexcept : element_(VoidType()) {}

Sequence::Sequence(const TypeDescription* element, size_t count) : Sequence(element, nullptr, count) {}

Sequence::Sequence(const TypeDescription* element, const void* array, size_t count)
    : element_(element ? element : VoidType()) {
    data_ = BuildElements(element_, array, array ? count : 0, count);
    length_ = count;
}

Sequence::Sequence(const Sequence& other) : Sequence(other.element_, other.data_, other.length_) {}

// The source ends up empty with void elements; it loses its element type too.
Sequence::Sequence(Sequence&& other) noexcept : Sequence() { Swap(other); }

Sequence& Sequence::operator=(const Sequence& other) {
    if (this != &other) Sequence(other).Swap(*this);
    return *this;
}

Sequence& Sequence::operator=(Sequence&& other) noexcept {
    // Moving onto itself keeps the contents: the temporary takes them and the swap hands them
    // back.
    Sequence(std::move(other)).Swap(*this);
    return *this;
}

Sequence::~Sequence() { DestroyElements(element_, data_, length_); }

bool Sequence::IsAcceptableLength(const TypeDescription* element, size_t count) noexcept {
    if (count > kMaxLength) return false;
    const size_t size = (element ? element : VoidType())->Size();
    // Dividing avoids the overflow that count * size could have. At 16 bytes an element both caps
    // meet at 16777216 elements; at 32 bytes the byte cap allows 8388608. Size 0 must skip the
    // division.
    return size == 0 || count <= kMaxBytes / size;
}

void Sequence::Resize(size_t count) {
    if (count == length_) return;
    // Growing from 2 to 5 copies elements 0 and 1 and default-builds 2 to 4. There is no spare
    // capacity, so each change of length rebuilds the block and invalidates earlier element
    // pointers.
    void* block = BuildElements(element_, data_, std::min(count, length_), count);
    DestroyElements(element_, data_, length_);
    data_ = block;
    length_ = count;
}

const void* Sequence::At(size_t i) const {
    if (i >= length_) throw IndexOutOfBoundsException(kOutOfRange);
    return data_ ? detail::ValueAt(data_, element_, i) : nullptr;
}

void* Sequence::At(size_t i) {
    if (i >= length_) throw IndexOutOfBoundsException(kOutOfRange);
    return data_ ? detail::ValueAt(data_, element_, i) : nullptr;
}

void Sequence::Swap(Sequence& other) noexcept {
    std::swap(element_, other.element_);
    std::swap(data_, other.data_);
    std::swap(length_, other.length_);
}

}  // namespace binding

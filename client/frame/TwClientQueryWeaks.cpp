/*
 * Keeps weak references in a vector but does its own accounting of room: capacity_ follows the
 * step formulas and need not equal what the vector reports. Inserting and removing work out the
 * new room and leave the move to grow, while Init, destroy and Assign start over.
 */
#include "client/frame/TwClientQueryWeaks.h"

#include <algorithm>
#include <iterator>

void TwClientQueryWeaks::Init(uint16_t capacity, uint8_t step) {
    elements_.clear();
    // A step of 0 takes the initial capacity (cut to what a step holds).
    step_ = step != 0 ? step : static_cast<uint8_t>(std::min<uint16_t>(capacity, 0xFF));
    capacity_ = 0;
    grow(capacity);
}

void TwClientQueryWeaks::destroy() {
    std::vector<Element>().swap(elements_);
    capacity_ = 0;
}

void TwClientQueryWeaks::Assign(std::vector<Element> elements) {
    destroy();
    if (elements.size() > kMaxCount) elements.resize(kMaxCount);
    elements_ = std::move(elements);
    // No spare room is left, so the next element inserted makes the array grow.
    capacity_ = static_cast<uint32_t>(elements_.size());
}

bool TwClientQueryWeaks::Insert(const Element& element, uint16_t position) {
    return InsertArray(&element, 1, position);
}

// The elements must come from outside this list, because grow frees the old array before they are
// copied in.
bool TwClientQueryWeaks::InsertArray(const Element* elements, uint16_t n, uint16_t position) {
    const uint32_t count = GetCount();
    if (n == 0) return true;
    // The sum is 32 bits wide, so 0xFFFF + 1 is refused instead of wrapping to 0.
    if (count + n > kMaxCount) return false;
    if (capacity_ - count < n) {
        const uint32_t step = Step();
        // Rounds the needed room up to a multiple of the step: with step 5, 5 elements and 3 new
        // ones, 5 * (7 / 5 + 1) gives 10.
        grow(std::min<uint32_t>(step * ((n + count - 1) / step + 1), kMaxCount));
    }
    const auto at = elements_.begin() + std::min<uint32_t>(position, count);
    elements_.insert(at, elements, elements + n);
    return true;
}

void TwClientQueryWeaks::Remove(uint16_t position, uint16_t n) {
    const uint32_t count = GetCount();
    if (position >= count || n == 0) return;
    const uint32_t gone = std::min<uint32_t>(n, count - position);
    elements_.erase(elements_.begin() + position, elements_.begin() + position + gone);
    const uint32_t step = Step();
    const uint32_t newCount = GetCount();
    // With step 5, capacity 15 and 9 elements left, 6 places are free, so the room is cut to 5 *
    // (9 / 5 + 1) = 10.
    if (capacity_ - newCount > step) grow(step * (newCount / step + 1));
}

void TwClientQueryWeaks::grow(uint32_t capacity) {
    capacity = std::max<uint32_t>(capacity, GetCount());
    std::vector<Element> moved;
    moved.reserve(capacity);
    std::move(elements_.begin(), elements_.end(), std::back_inserter(moved));
    elements_.swap(moved);
    capacity_ = capacity;
}

bool TwClientQueryWeaks::ForEach(uint16_t start, uint16_t end, const std::function<bool(Element&)>& function) {
    // The range is checked only once, so function must not insert or remove elements during the
    // walk.
    if (start >= end || end > GetCount()) return false;
    bool answer = false;
    for (uint32_t position = start; position < end; ++position) {
        answer = function(elements_[position]);
        if (!answer) break;
    }
    return answer;
}

// The list of weak references a frame keeps to the client data views its
// components connected: a counted array that grows and shrinks by a growth
// step, as the exported list type does. A growth step of 0 takes the
// initial capacity; when both are 0 the list grows one element at a time
// (the step-based formulas would divide by 0). The count is 16-bit: inserts
// past 0xFFFF elements are refused.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/binding/weak_reference.h"

class TwClientQueryWeaks {
public:
    using Element = binding::WeakReference;
    static constexpr uint32_t kMaxCount = 0xFFFF;

    explicit TwClientQueryWeaks(uint16_t capacity = 0, uint8_t step = 5) { Init(capacity, step); }
    TwClientQueryWeaks(const TwClientQueryWeaks&) = delete;
    TwClientQueryWeaks& operator=(const TwClientQueryWeaks&) = delete;

    // Empties the list and sets its capacity and step.
    void Init(uint16_t capacity, uint8_t step);
    // Destroys every element and frees the array.
    void destroy();
    // destroy, then takes over elements.
    void Assign(std::vector<Element> elements);
    // Opens position (clamped to the count) and copies element in; false
    // when the list is full.
    [[nodiscard]] bool Insert(const Element& element, uint16_t position);
    [[nodiscard]] bool InsertArray(const Element* elements, uint16_t n, uint16_t position);
    // Destroys the elements of [position, position + n) that exist and
    // closes the gap; shrinks when more than a step would stand free.
    void Remove(uint16_t position, uint16_t n);
    // A new array of capacity (never below the count) with the elements moved.
    void grow(uint32_t capacity);
    // Calls function for each position from start below end while it
    // answers true; the last answer. Nothing (false) when start >= end or
    // end is past the count.
    bool ForEach(uint16_t start, uint16_t end, const std::function<bool(Element&)>& function);

    uint16_t GetCount() const { return static_cast<uint16_t>(elements_.size()); }
    uint32_t GetCapacity() const { return capacity_; }
    uint8_t GetStep() const { return step_; }
    Element& operator[](uint16_t position) { return elements_[position]; }
    const Element& operator[](uint16_t position) const { return elements_[position]; }

private:
    // The step the formulas use: 1 where the list has none.
    uint32_t Step() const { return step_ != 0 ? step_ : 1; }

    std::vector<Element> elements_;
    uint32_t capacity_ = 0;  // elements the array holds room for
    uint8_t step_ = 5;
};

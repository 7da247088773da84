// A growable list of rectangles drawn in one colour, as the calendar and
// free/busy views keep the areas they paint. The array grows and shrinks in
// whole grow steps; the count is 16-bit, so the list holds at most kMaxCount
// rectangles and refuses more.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gui/geometry.h"
#include "platform/gui/output_device.h"

class TwRectangleList {
public:
    static constexpr uint32_t kMaxCount = 0xFFFF;

    // A grow step of 0 takes the capacity; when both are 0 the list grows
    // one rectangle at a time.
    TwRectangleList(uint8_t capacity, uint8_t growStep);
    TwRectangleList(const TwRectangleList&) = delete;
    TwRectangleList& operator=(const TwRectangleList&) = delete;

    uint16_t Count() const { return count_; }
    uint8_t FreeSlots() const { return freeSlots_; }
    uint8_t GrowStep() const { return growStep_; }
    uint32_t Capacity() const { return uint32_t{count_} + freeSlots_; }
    const gui::Rect& At(uint16_t index) const { return rectangles_[index]; }

    // Reallocates to the capacity, which must hold the count; at most 255
    // slots past the count are counted free (the rest go unused).
    void grow(uint32_t capacity);
    // An index past the count appends. False (and nothing changed) when the
    // list would pass kMaxCount.
    [[nodiscard]] bool Insert(const gui::Rect& rect, uint16_t index);
    // Opens n slots at the index and fills them from source when given.
    [[nodiscard]] bool InsertMany(const gui::Rect* source, uint16_t n, uint16_t index);
    // Slots past the count are not removed.
    void Remove(uint16_t index, uint16_t n);
    void Replace(const gui::Rect& rect, uint16_t index);
    // Overwrites [index, index + n) and appends what reaches past the count;
    // the index must be below the count. False when the list would pass
    // kMaxCount.
    [[nodiscard]] bool SetRange(const gui::Rect* source, uint16_t n, uint16_t index);
    // Takes the array of count rectangles as the list's own.
    void Attach(std::unique_ptr<gui::Rect[]> rectangles, uint16_t count);
    // Calls fn for [start, end) until it returns false; nothing when the
    // range is empty or reaches past the count.
    void ForEach(uint16_t start, uint16_t end, const std::function<bool(const gui::Rect&)>& fn) const;
    // Fills and frames every rectangle, the last first.
    void Draw(gui::Color color, gui::OutputDevice& device) const;
    // As Draw, each rectangle cut to the clip rectangle first.
    void DrawClipped(gui::Color color, gui::OutputDevice& device, const gui::Rect& clip) const;

private:
    // The capacity holding needed rectangles in whole steps.
    uint32_t StepsFor(uint32_t needed) const;
    void DrawAll(gui::Color color, gui::OutputDevice& device, const gui::Rect* clip) const;

    std::unique_ptr<gui::Rect[]> rectangles_;  // null while the capacity is 0
    uint8_t freeSlots_ = 0;
    uint8_t growStep_ = 0;
    uint16_t count_ = 0;
};

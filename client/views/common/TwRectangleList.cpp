/*
 * Keeps a packed array of rectangles whose capacity is counted as the used slots plus the free
 * ones behind them, so a change to one count must keep the other in step. Insert and SetRange hand
 * their work on to InsertMany, which reallocates through grow before it shifts anything. Remove
 * closes the gap and may use the same grow to shrink the array. Both draw methods share DrawAll.
 */
#include "client/views/common/TwRectangleList.h"

#include <algorithm>
#include <cassert>
#include <utility>

TwRectangleList::TwRectangleList(uint8_t capacity, uint8_t growStep)
    : freeSlots_(capacity), growStep_(growStep != 0 ? growStep : capacity) {
    // A step of 0 would leave no room to grow into.
    if (growStep_ == 0) growStep_ = 1;
    // With a capacity of 0 the array stays null; the first insert then finds no free slot and
    // allocates.
    if (capacity != 0) rectangles_ = std::make_unique<gui::Rect[]>(capacity);
}

uint32_t TwRectangleList::StepsFor(uint32_t needed) const {
    // step x ((needed - 1) / step + 1): whole steps, and one more step when
    // needed already fills them, as the list has always grown.
    return uint32_t{growStep_} * ((needed - 1) / growStep_ + 1);
}

void TwRectangleList::grow(uint32_t capacity) {
    // A request below the count is raised to it, so the copy below always has room.
    capacity = std::max<uint32_t>(capacity, count_);
    std::unique_ptr<gui::Rect[]> grown;
    if (capacity != 0) grown = std::make_unique<gui::Rect[]>(capacity);
    std::copy(rectangles_.get(), rectangles_.get() + count_, grown.get());
    rectangles_ = std::move(grown);
    freeSlots_ = static_cast<uint8_t>(std::min<uint32_t>(capacity - count_, 0xFF));
}

bool TwRectangleList::Insert(const gui::Rect& rect, uint16_t index) {
    return InsertMany(&rect, 1, index);
}

bool TwRectangleList::InsertMany(const gui::Rect* source, uint16_t n, uint16_t index) {
    if (n == 0) return true;
    // Tested before any reallocation or move, so a refused insert leaves the list untouched; the
    // sum is 32-bit because two 16-bit counts could wrap.
    if (uint32_t{count_} + n > kMaxCount) return false;
    uint32_t capacity = Capacity();
    if (freeSlots_ < n) {
        // With a step of 8, 5 rectangles and 4 new ones need 9, which gives 8 x (8 / 8 + 1) = 16
        // slots.
        capacity = StepsFor(uint32_t{count_} + n);
        grow(capacity);
    }
    index = std::min(index, count_);
    // The tail is moved from its last element down, since the old and new places overlap when more
    // than n rectangles follow the index.
    std::copy_backward(rectangles_.get() + index, rectangles_.get() + count_, rectangles_.get() + count_ + n);
    if (source != nullptr) {
        std::copy(source, source + n, rectangles_.get() + index);
    } else {
        std::fill(rectangles_.get() + index, rectangles_.get() + index + n, gui::Rect{});
    }
    count_ = static_cast<uint16_t>(count_ + n);
    // Counted from the capacity: after a growth for more than 255 the free
    // slots grow wrote were capped, and taking n from them would wrap.
    assert(capacity - count_ < 0x100);
    freeSlots_ = static_cast<uint8_t>(capacity - count_);
    return true;
}

void TwRectangleList::Remove(uint16_t index, uint16_t n) {
    if (index >= count_) return;
    n = static_cast<uint16_t>(std::min<uint32_t>(n, count_ - index));
    if (n == 0) return;
    std::copy(rectangles_.get() + index + n, rectangles_.get() + count_, rectangles_.get() + index);
    count_ = static_cast<uint16_t>(count_ - n);
    // More than one step of free slots makes the array shrink. With a step of 8, 9 rectangles in
    // 16 slots and 2 removed, 7 + 2 exceeds 8, so the remaining 7 go into 8 x (7 / 8 + 1) = 8
    // slots. Otherwise the sum is at most the step and fits in 8 bits.
    if (uint32_t{freeSlots_} + n > growStep_) {
        grow(uint32_t{growStep_} * (count_ / growStep_ + 1));
    } else {
        freeSlots_ = static_cast<uint8_t>(freeSlots_ + n);
    }
}

void TwRectangleList::Replace(const gui::Rect& rect, uint16_t index) {
    if (index < count_) rectangles_[index] = rect;
}

bool TwRectangleList::SetRange(const gui::Rect* source, uint16_t n, uint16_t index) {
    if (source == nullptr || index >= count_) return true;
    // When the list grows, index + n is its final count, so past this test InsertMany cannot
    // refuse and leave the range half written.
    if (uint32_t{index} + n > kMaxCount) return false;
    const uint16_t inside = std::min<uint16_t>(n, static_cast<uint16_t>(count_ - index));
    std::copy(source, source + inside, rectangles_.get() + index);
    uint16_t rest = static_cast<uint16_t>(n - inside);
    // With 5 rectangles, 2 free slots, index 3 and 6 to write, 2 overwrite, 2 go into the free
    // slots and 2 are left for InsertMany.
    const uint16_t intoFree = std::min<uint16_t>(rest, freeSlots_);
    std::copy(source + inside, source + inside + intoFree, rectangles_.get() + count_);
    count_ = static_cast<uint16_t>(count_ + intoFree);
    freeSlots_ = static_cast<uint8_t>(freeSlots_ - intoFree);
    rest = static_cast<uint16_t>(rest - intoFree);
    return InsertMany(source + inside + intoFree, rest, count_);
}

void TwRectangleList::Attach(std::unique_ptr<gui::Rect[]> rectangles, uint16_t count) {
    rectangles_ = std::move(rectangles);
    count_ = rectangles_ != nullptr ? count : 0;
    // No room is assumed behind the attached rectangles, so the next insert reallocates.
    freeSlots_ = 0;
}

void TwRectangleList::ForEach(uint16_t start, uint16_t end, const std::function<bool(const gui::Rect&)>& fn) const {
    if (start >= end || end > count_) return;
    for (uint16_t i = start; i < end; ++i) {
        if (!fn(rectangles_[i])) return;
    }
}

void TwRectangleList::Draw(gui::Color color, gui::OutputDevice& device) const {
    DrawAll(color, device, nullptr);
}

void TwRectangleList::DrawClipped(gui::Color color, gui::OutputDevice& device, const gui::Rect& clip) const {
    DrawAll(color, device, &clip);
}

void TwRectangleList::DrawAll(gui::Color color, gui::OutputDevice& device, const gui::Rect* clip) const {
    // The device's colours are put back after: callers draw on in their own.
    const gui::Color oldFill = device.GetFillColor();
    const gui::Color oldLine = device.GetLineColor();
    device.SetFillColor(color);
    device.SetLineColor(color);
    // Counting down leaves the rectangle at index 0 on top where they overlap.
    for (uint16_t i = count_; i-- > 0;) {
        gui::Rect r = rectangles_[i];
        if (clip != nullptr && r.Intersect(*clip).IsEmpty()) continue;
        device.DrawRect(r);
    }
    device.SetFillColor(oldFill);
    device.SetLineColor(oldLine);
}

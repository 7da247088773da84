// A split window: windows made on it stand one above the other as its items,
// each known by an id, with split bars between them that the user drags.
// An item's size is its height in pixels, or with kSplitItemShare a share of
// the height the other items leave. Moving a bar changes the pixel item
// beside it (between two shares, both; the upper one is told) and tells the
// split handler its new size. Windows made on the
// split window show only while they are items. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gui/window.h"

namespace gui {

// Item flag: the size is a share of what the pixel items leave.
constexpr uint16_t kSplitItemShare = 0x0002;
constexpr uint16_t kSplitAppend = 0xFFFF;
// Pixels between two items.
constexpr int32_t kSplitBarHeight = 5;
// Window style: the items stand side by side, left to right, and sizes are
// widths (bars are then vertical, kSplitBarHeight wide, and a positive
// test::MoveSplit moves a bar right).
constexpr uint32_t kStyleSplitSideBySide = 0x01000000;

struct SplitItem {
    uint16_t id = 0;
    int32_t size = 0;
    uint16_t flags = 0;
};
// Where an item lies: its top and height.
struct SplitPlacement {
    int32_t top = 0;
    int32_t height = 0;
    bool operator==(const SplitPlacement&) const = default;
};
// The items of a split window height pixels high, top to bottom with a bar
// between each two: pixel items in order take their size while it fits;
// share items divide the rest by their sizes (the last takes what rounding
// leaves).
std::vector<SplitPlacement> LayoutSplitItems(const std::vector<SplitItem>& items, int32_t height);

class SplitWindow : public Window {
public:
    // Gets the moved item's id and its new size in pixels.
    using SplitHandler = std::function<void(uint16_t id, int32_t size)>;

    SplitWindow() = default;
    static SplitWindow Create(const Window& parent, uint32_t style);
    // A handle on window when it is a split window; empty otherwise.
    static SplitWindow From(const Window& window);

    // window must have been made on this split window. False when id is 0
    // or taken, or window is not a child of this one or an item already.
    [[nodiscard]] bool InsertItem(uint16_t id, const Window& window, int32_t size, uint16_t flags,
                                  uint16_t pos = kSplitAppend);
    // The item's window is hidden, not destroyed.
    void RemoveItem(uint16_t id);
    bool IsItem(uint16_t id) const;
    uint16_t GetItemCount() const;
    // The size as set or moved to; 0 for an unknown id.
    int32_t GetItemSize(uint16_t id) const;
    void SetItemSize(uint16_t id, int32_t size);
    void SetSplitHandler(SplitHandler handler);

private:
    explicit SplitWindow(const Window& window) : Window(window) {}
};

}  // namespace gui

// The column header of a browse box: one item per column, by 16-bit id and
// position, each with a title, a width in pixels and header bits (fixed
// width, sort marks). Users size an item by dragging its right border and
// move it by dragging it onto another item's place; a press and release on
// one item is a click. The bar is told every change by its owner; it tells
// the owner what the user did when the user lets go. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/geometry.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

namespace gui {

class HeaderBar {
public:
    // Header bits an item carries.
    static constexpr uint16_t kBitsFixed = 0x0100;           // users cannot size it
    static constexpr uint16_t kBitsSortDescending = 0x1000;  // a downward sort mark
    static constexpr uint16_t kBitsSortAscending = 0x2000;   // an upward sort mark
    static constexpr uint16_t kAppend = 0xFFFF;              // a position past the last; also "no position"
    static constexpr uint16_t kNoItem = 0;                   // no id
    // Pixels left and right of an item's right edge where a press sizes it.
    static constexpr int32_t kBorderGrip = 3;
    static constexpr int32_t kMinItemWidth = 4;

    // Makes the bar's window on parent.
    explicit HeaderBar(const Window& parent);
    // Destroys the window.
    ~HeaderBar();
    HeaderBar(const HeaderBar&) = delete;
    HeaderBar& operator=(const HeaderBar&) = delete;

    const Window& GetWindow() const { return window_; }

    // False (nothing changes) for id 0 or an id already there. Widths below
    // kMinItemWidth count as kMinItemWidth.
    bool InsertItem(uint16_t id, std::string_view title, int32_t width, uint16_t bits, uint16_t position = kAppend);
    void RemoveItem(uint16_t id);
    void Clear();
    uint16_t GetItemCount() const { return static_cast<uint16_t>(items_.size()); }
    // kNoItem for a position past the last.
    uint16_t GetItemId(uint16_t position) const;
    // kAppend for an unknown id.
    uint16_t GetItemPos(uint16_t id) const;
    int32_t GetItemWidth(uint16_t id) const;
    void SetItemWidth(uint16_t id, int32_t width);
    uint16_t GetItemBits(uint16_t id) const;
    void SetItemBits(uint16_t id, uint16_t bits);
    std::string GetItemText(uint16_t id) const;
    void SetItemText(uint16_t id, std::string_view title);
    // Moves the item to position (clamped to the last).
    void MoveItem(uint16_t id, uint16_t position);

    // Pixels the items are scrolled to the left.
    void SetOffset(int32_t offset);
    int32_t GetOffset() const { return offset_; }
    // In the bar's pixels, after the offset; empty for an unknown id.
    Rect GetItemRect(uint16_t id) const;
    // The item under x (the bar's pixels); kNoItem when none.
    uint16_t GetItemAt(int32_t x) const;
    int32_t GetTotalWidth() const;

    // The user's drags and clicks, told when the user lets go.
    void SetResizedHandler(std::function<void(uint16_t id)> handler) { resized_ = std::move(handler); }
    void SetMovedHandler(std::function<void(uint16_t id)> handler) { moved_ = std::move(handler); }
    void SetClickHandler(std::function<void(uint16_t id)> handler) { clicked_ = std::move(handler); }
    // A double click on an item (instead of a second click); a context-menu
    // request on the bar, at x, y in the bar's pixels, and whether the mouse
    // asked for it (true: taken).
    void SetDoubleClickHandler(std::function<void(uint16_t id)> handler) { doubleClicked_ = std::move(handler); }
    void SetContextMenuHandler(std::function<bool(int32_t x, int32_t y, bool byMouse)> handler) {
        contextMenu_ = std::move(handler);
    }
    // Drags over the bar and drops on it, at the event's position (the bar's
    // pixels), once its window is a drop target; refused without a handler.
    using DropHandler = std::function<bool(DropEvent& event)>;
    void SetDropHandlers(DropHandler query, DropHandler execute) {
        queryDrop_ = std::move(query);
        executeDrop_ = std::move(execute);
    }

private:
    struct Item {
        uint16_t id;
        std::string title;
        int32_t width;
        uint16_t bits;
    };
    class Handler final : public WindowHandler {
    public:
        explicit Handler(HeaderBar& bar) : bar_(bar) {}
        void OnPaint(OutputDevice& device, const Rect& area) override { bar_.Paint(device, area); }
        bool OnEvent(const Event& event) override { return bar_.HandleEvent(event); }
        bool OnQueryDrop(DropEvent& event) override { return bar_.queryDrop_ && bar_.queryDrop_(event); }
        bool OnExecuteDrop(DropEvent& event) override { return bar_.executeDrop_ && bar_.executeDrop_(event); }

    private:
        HeaderBar& bar_;
    };
    enum class Drag : uint8_t { kNone, kSize, kMove };

    Item* Find(uint16_t id);
    const Item* Find(uint16_t id) const;
    void Paint(OutputDevice& device, const Rect& area);
    bool HandleEvent(const Event& event);
    static bool HasSortMark(const Item& item);
    // Where the title of item lying at rect is drawn.
    static Rect TitleRect(const Item& item, const Rect& rect);
    // A help request at screen: the title under it, when cut, in a tip.
    bool ShowCutTitle(Point screen);
    // The item whose right edge lies within kBorderGrip of x; kNoItem when none.
    uint16_t GetBorderAt(int32_t x) const;

    Window window_;
    Handler handler_{*this};
    std::vector<Item> items_;  // in position order
    int32_t offset_ = 0;
    Drag drag_ = Drag::kNone;
    uint16_t dragId_ = kNoItem;
    int32_t dragStart_ = 0;  // the x of the press
    std::function<void(uint16_t)> resized_;
    std::function<void(uint16_t)> moved_;
    std::function<void(uint16_t)> clicked_;
    std::function<void(uint16_t)> doubleClicked_;
    std::function<bool(int32_t, int32_t, bool)> contextMenu_;
    DropHandler queryDrop_;
    DropHandler executeDrop_;
};

}  // namespace gui

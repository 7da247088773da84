// A split window whose items stand in nested sets: set 0 is the root, each
// set lays its members (items and sets) out one above the other or, with
// kSplitSetAcross, side by side, with a bar between each two. Sizes follow
// the split window's rule on each set's axis: a fixed member keeps its
// size, share members (kSplitItemShare) divide what is left. Removing a set
// takes its members. The user drags the bars; once moves are reported
// (ReportMoves), each drag tells the move handler the member it resized.
// SplitTree is the plain model with its layout; SplitTreeWindow shows one
// on a window. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/gui/event.h"
#include "platform/gui/geometry.h"
#include "platform/gui/split_window.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

namespace gui {

// Set flag: the members stand side by side, not stacked.
constexpr uint16_t kSplitSetAcross = 0x0008;

// A placed member or bar: top left corner and size, in pixels.
struct SplitArea {
    Point pos;
    Size size;
    bool Contains(Point p) const {
        return p.x >= pos.x && p.y >= pos.y && p.x < pos.x + size.width && p.y < pos.y + size.height;
    }
};

// The bar between member index and index + 1 of set.
struct SplitTreeBar {
    uint16_t set = 0;
    uint16_t index = 0;
    bool across = false;  // a vertical bar between members side by side
    SplitArea area;
};

class SplitTree {
public:
    // False when id is 0 or taken, or set is no set of the tree.
    [[nodiscard]] bool InsertItem(uint16_t id, uint16_t set, int32_t size, uint16_t flags,
                                  uint16_t pos = kSplitAppend);
    [[nodiscard]] bool InsertSet(uint16_t id, uint16_t set, int32_t size, uint16_t flags,
                                 uint16_t pos = kSplitAppend);
    // The ids of the items (not sets) that left with id; nothing for an id
    // not present or the root.
    std::vector<uint16_t> Remove(uint16_t id);
    bool IsPresent(uint16_t id) const { return id == 0 || nodes_.count(id) != 0; }
    bool IsSet(uint16_t id) const;
    std::vector<uint16_t> GetMembers(uint16_t set) const;
    // The size as inserted, set or dragged to; 0 for an unknown id.
    int32_t GetSize(uint16_t id) const;
    void SetSize(uint16_t id, int32_t size);
    // The members of set 0 as text: items by number, sets as
    // "set N {...}", e.g. "2, set 1 {7, set 3 {4, 5}}".
    std::string Describe() const;

    // Places every item and bar in an area of size.
    void Layout(Size size, std::map<uint16_t, SplitArea>& items, std::vector<SplitTreeBar>& bars) const;
    // Moves bar by delta pixels along its set's axis, the two members'
    // sizes as laid out in size; answers the member whose size the caller
    // should report (0 when both share).
    uint16_t MoveBar(const SplitTreeBar& bar, int32_t delta, Size size);

private:
    struct Node {
        uint16_t parent = 0;
        bool isSet = false;
        int32_t size = 0;
        uint16_t flags = 0;
    };
    bool Insert(uint16_t id, uint16_t set, const Node& node, uint16_t pos);
    void RemoveSubtree(uint16_t id, std::vector<uint16_t>& items);
    void LayoutSet(uint16_t set, const SplitArea& area, std::map<uint16_t, SplitArea>& places,
                   std::vector<SplitTreeBar>& bars) const;
    void DescribeSet(uint16_t set, std::string& out) const;

    std::map<uint16_t, Node> nodes_;                  // every member but the root
    std::map<uint16_t, std::vector<uint16_t>> sets_;  // set -> members in order
};

class SplitTreeWindow {
public:
    using MoveHandler = std::function<void(uint16_t id, int32_t size)>;

    // The window is a child of parent, hidden until shown.
    SplitTreeWindow(const Window& parent, uint32_t style);
    ~SplitTreeWindow();
    SplitTreeWindow(const SplitTreeWindow&) = delete;
    SplitTreeWindow& operator=(const SplitTreeWindow&) = delete;

    const Window& GetWindow() const { return window_; }
    const SplitTree& GetTree() const { return tree_; }

    // window must be a child of this one and no item yet; it shows while an
    // item.
    [[nodiscard]] bool InsertItem(uint16_t id, uint16_t set, const Window& window, int32_t size, uint16_t flags,
                                  uint16_t pos = kSplitAppend);
    [[nodiscard]] bool InsertSet(uint16_t id, uint16_t set, int32_t size, uint16_t flags,
                                 uint16_t pos = kSplitAppend);
    // The windows of the items that leave are hidden, not destroyed.
    void Remove(uint16_t id);
    bool IsPresent(uint16_t id) const { return tree_.IsPresent(id); }
    int32_t GetSize(uint16_t id) const { return tree_.GetSize(id); }
    // Where the item or set lies now; empty when it is not present.
    SplitArea GetArea(uint16_t id) const;
    void SetMoveHandler(MoveHandler handler) { onMove_ = std::move(handler); }
    // Sees each event of the window first (focus events of the windows
    // inside it too); true keeps it from the split window's own handling.
    void SetEventFilter(std::function<bool(const Event&)> filter) { filter_ = std::move(filter); }
    // From now on every user move of a bar is reported.
    void ReportMoves(bool report) { reportMoves_ = report; }
    // Places everything anew (after a resize of the window, on its own).
    void Place();

    // What a user drag of bar index of set by delta pixels does.
    bool DragBar(uint16_t set, uint16_t index, int32_t delta);

private:
    class Handler final : public WindowHandler {
    public:
        explicit Handler(SplitTreeWindow& owner) : owner_(owner) {}
        void OnResize() override { owner_.Place(); }
        void OnPaint(OutputDevice& device, const Rect& area) override;
        bool OnEvent(const Event& event) override;

    private:
        SplitTreeWindow& owner_;
    };

    Window window_;
    Handler handler_{*this};
    SplitTree tree_;
    std::map<uint16_t, Window> windows_;  // item id -> its window
    std::map<uint16_t, SplitArea> areas_;
    std::vector<SplitTreeBar> bars_;
    MoveHandler onMove_;
    std::function<bool(const Event&)> filter_;
    bool reportMoves_ = false;
    int dragBar_ = -1;
    Point dragStart_;
};

}  // namespace gui

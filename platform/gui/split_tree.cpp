/*
 * Divides a window among child windows through a tree of nested sets, with a draggable bar between
 * neighbours. SplitTree holds only ids, sizes and flags and computes areas from them;
 * SplitTreeWindow maps item ids to real windows and applies those areas. Each change to the tree
 * must be followed by Place, which rebuilds the areas and bars that painting, hit testing and
 * dragging read. A drag runs from the handler's button events through DragBar to MoveBar, which
 * stores new sizes, and then to Place and the move handler.
 */
#include "platform/gui/split_tree.h"

#include <algorithm>
#include <utility>

#include "platform/gui/event.h"
#include "platform/gui/output_device.h"

namespace gui {

namespace {

// The bars: a raised grey with a darker edge.
constexpr Color kBarColor = 0xD4D0C8;
constexpr Color kBarEdgeColor = 0x808080;

}  // namespace

// Items and sets share one range of ids, and 0 stands for the root set, which has no node of its
// own. A refused insert changes nothing. A pos beyond the end appends: pos 9 in a set of two
// members becomes 2.
bool SplitTree::Insert(uint16_t id, uint16_t set, const Node& node, uint16_t pos) {
    if (id == 0 || nodes_.count(id) != 0 || !IsSet(set)) return false;
    std::vector<uint16_t>& members = sets_[set];
    const size_t at = std::min<size_t>(pos, members.size());
    members.insert(members.begin() + static_cast<std::ptrdiff_t>(at), id);
    nodes_[id] = node;
    nodes_[id].parent = set;
    // Gives the new set an empty member list.
    if (node.isSet) sets_[id];
    return true;
}

bool SplitTree::InsertItem(uint16_t id, uint16_t set, int32_t size, uint16_t flags, uint16_t pos) {
    return Insert(id, set, Node{set, false, size, flags}, pos);
}

bool SplitTree::InsertSet(uint16_t id, uint16_t set, int32_t size, uint16_t flags, uint16_t pos) {
    return Insert(id, set, Node{set, true, size, flags}, pos);
}

// Returns the ids of the removed items only, depth first in member order, so the caller can let go
// of their windows; removed sets are not reported. An unknown id, or the root's 0, removes
// nothing.
std::vector<uint16_t> SplitTree::Remove(uint16_t id) {
    std::vector<uint16_t> items;
    auto it = nodes_.find(id);
    if (it == nodes_.end()) return items;
    std::vector<uint16_t>& siblings = sets_[it->second.parent];
    // Only the topmost id is taken out of its parent's list; the lists further down are erased
    // whole by RemoveSubtree.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
    RemoveSubtree(id, items);
    return items;
}

void SplitTree::RemoveSubtree(uint16_t id, std::vector<uint16_t>& items) {
    const auto node = nodes_.find(id);
    if (node == nodes_.end()) return;
    if (node->second.isSet) {
        // The members in their order; the set's list goes after them.
        for (const uint16_t member : GetMembers(id)) RemoveSubtree(member, items);
        // The loop above ran over the copy GetMembers returns, so erasing lists and nodes during
        // the recursion cannot disturb it.
        sets_.erase(id);
    } else {
        items.push_back(id);
    }
    nodes_.erase(id);
}

bool SplitTree::IsSet(uint16_t id) const {
    if (id == 0) return true;
    const auto it = nodes_.find(id);
    return it != nodes_.end() && it->second.isSet;
}

std::vector<uint16_t> SplitTree::GetMembers(uint16_t set) const {
    const auto it = sets_.find(set);
    return it != sets_.end() ? it->second : std::vector<uint16_t>();
}

int32_t SplitTree::GetSize(uint16_t id) const {
    const auto it = nodes_.find(id);
    return it != nodes_.end() ? it->second.size : 0;
}

void SplitTree::SetSize(uint16_t id, int32_t size) {
    const auto it = nodes_.find(id);
    if (it != nodes_.end()) it->second.size = size;
}

// Writes members in order and nests sets in braces: item 1 beside a set 2 holding 3 and 4 gives
// "1, set 2 {3, 4}".
void SplitTree::DescribeSet(uint16_t set, std::string& out) const {
    bool first = true;
    for (const uint16_t id : GetMembers(set)) {
        if (!first) out += ", ";
        first = false;
        if (!IsSet(id)) {
            out += std::to_string(id);
            continue;
        }
        out += "set " + std::to_string(id) + " {";
        DescribeSet(id, out);
        out += "}";
    }
}

std::string SplitTree::Describe() const {
    std::string out;
    DescribeSet(0, out);
    return out;
}

// Places the members of one set within area, then recurses into those that are sets. Sets get an
// entry in places as well as items, which is why GetArea can answer for both. An empty set keeps
// its own area and adds no bars.
void SplitTree::LayoutSet(uint16_t set, const SplitArea& area, std::map<uint16_t, SplitArea>& places,
                          std::vector<SplitTreeBar>& bars) const {
    const std::vector<uint16_t> members = GetMembers(set);
    if (members.empty()) return;
    const auto self = nodes_.find(set);
    // The root has no node to carry the flag, so its members are always stacked from top to
    // bottom.
    const bool across = self != nodes_.end() && (self->second.flags & kSplitSetAcross) != 0;
    std::vector<SplitItem> line;
    for (const uint16_t id : members) {
        const Node& node = nodes_.at(id);
        line.push_back(SplitItem{id, node.size, node.flags});
    }
    // The line layout knows only one direction; for a set laid across, its top and height are read
    // as left and width. Placements are matched to members by index, so line must keep the
    // members' order.
    const std::vector<SplitPlacement> placed = LayoutSplitItems(line, across ? area.size.width : area.size.height);
    for (size_t i = 0; i < members.size(); ++i) {
        SplitArea place = area;
        if (across) {
            place.pos.x += placed[i].top;
            place.size.width = placed[i].height;
        } else {
            place.pos.y += placed[i].top;
            place.size.height = placed[i].height;
        }
        places[members[i]] = place;
        // A bar follows each member but the last, starting where that member ends; index i names
        // the bar between members i and i + 1.
        if (i + 1 < members.size()) {
            SplitTreeBar bar{set, static_cast<uint16_t>(i), across, place};
            if (across) {
                bar.area.pos.x += place.size.width;
                bar.area.size.width = kSplitBarHeight;
            } else {
                bar.area.pos.y += place.size.height;
                bar.area.size.height = kSplitBarHeight;
            }
            bars.push_back(bar);
        }
        if (IsSet(members[i])) LayoutSet(members[i], place, places, bars);
    }
}

void SplitTree::Layout(Size size, std::map<uint16_t, SplitArea>& items, std::vector<SplitTreeBar>& bars) const {
    items.clear();
    bars.clear();
    LayoutSet(0, SplitArea{{0, 0}, size}, items, bars);
}

// Stores the sizes that result from moving bar by delta pixels. Returns the id of the one member
// whose size was changed, or 0 when both were changed or the bar has no member after it.
uint16_t SplitTree::MoveBar(const SplitTreeBar& bar, int32_t delta, Size size) {
    const std::vector<uint16_t> members = GetMembers(bar.set);
    if (bar.index + 1u >= members.size()) return 0;
    std::map<uint16_t, SplitArea> places;
    std::vector<SplitTreeBar> bars;
    Layout(size, places, bars);
    const uint16_t upperId = members[bar.index];
    const uint16_t lowerId = members[bar.index + 1u];
    auto extent = [&](uint16_t id) {
        const SplitArea& a = places[id];
        return bar.across ? a.size.width : a.size.height;
    };
    // Works from the extents on screen, since a share's stored size need not be in pixels. With
    // 100 and 60 pixels, a delta of 20 gives 120 and 40; a delta of -150 is held at 0 and 160.
    const int32_t both = extent(upperId) + extent(lowerId);
    const int32_t upperSize = std::clamp(extent(upperId) + delta, 0, both);
    Node& upper = nodes_.at(upperId);
    Node& lower = nodes_.at(lowerId);
    // A member of fixed size takes the change alone, the lower one first; a share beside it keeps
    // its stored size.
    if ((lower.flags & kSplitItemShare) == 0) {
        lower.size = both - upperSize;
        return lowerId;
    }
    if ((upper.flags & kSplitItemShare) == 0) {
        upper.size = upperSize;
        return upperId;
    }
    // Two shares: their sizes become the pixels each now has.
    upper.size = upperSize;
    lower.size = both - upperSize;
    return 0;
}

SplitTreeWindow::SplitTreeWindow(const Window& parent, uint32_t style)
    : window_(Window::Create(WindowKind::kChild, parent, style)) {
    window_.SetHandler(&handler_);
}

SplitTreeWindow::~SplitTreeWindow() {
    // Detached first, so that nothing Destroy may send reaches the handler of an object on its way
    // out.
    window_.SetHandler(nullptr);
    window_.Destroy();
}

bool SplitTreeWindow::InsertItem(uint16_t id, uint16_t set, const Window& window, int32_t size, uint16_t flags,
                                 uint16_t pos) {
    // Only a direct child of this window is taken, since Place sets positions relative to it. The
    // same window under a second id is refused below, as two areas would compete for it.
    if (window.IsEmpty() || window.GetParent().IsEmpty() || !(window.GetParent() == window_)) return false;
    for (const auto& [other, shown] : windows_) {
        if (shown == window) return false;
    }
    if (!tree_.InsertItem(id, set, size, flags, pos)) return false;
    windows_[id] = window;
    // Placed before it is shown, so the window does not appear at its old position first.
    Place();
    Window(window).Show();
    return true;
}

bool SplitTreeWindow::InsertSet(uint16_t id, uint16_t set, int32_t size, uint16_t flags, uint16_t pos) {
    if (!tree_.InsertSet(id, set, size, flags, pos)) return false;
    Place();
    return true;
}

void SplitTreeWindow::Remove(uint16_t id) {
    for (const uint16_t item : tree_.Remove(id)) {
        const auto it = windows_.find(item);
        if (it == windows_.end()) continue;
        // The window is hidden and forgotten, not destroyed.
        it->second.Show(false);
        windows_.erase(it);
    }
    Place();
}

SplitArea SplitTreeWindow::GetArea(uint16_t id) const {
    const auto it = areas_.find(id);
    return it != areas_.end() ? it->second : SplitArea{};
}

void SplitTreeWindow::Place() {
    // Replaces all areas and bars, so an index into bars_ or an iterator from before this call
    // must not be used after it.
    tree_.Layout(window_.GetOutputSize(), areas_, bars_);
    for (const auto& [id, window] : windows_) {
        const SplitArea& a = areas_[id];
        Window(window).SetPosSize(a.pos.x, a.pos.y, a.size.width, a.size.height);
    }
    window_.Invalidate();
}

// Returns true once the bar is found, even if no size changed. The move handler hears only of a
// single changed member, so a drag between two shares is not reported.
bool SplitTreeWindow::DragBar(uint16_t set, uint16_t index, int32_t delta) {
    const auto bar = std::find_if(bars_.begin(), bars_.end(), [&](const SplitTreeBar& b) {
        return b.set == set && b.index == index;
    });
    if (bar == bars_.end()) return false;
    const uint16_t moved = tree_.MoveBar(*bar, delta, window_.GetOutputSize());
    const int32_t size = tree_.GetSize(moved);
    Place();
    // The handler may destroy this window: nothing of it is touched after.
    const MoveHandler handler = onMove_;
    if (reportMoves_ && moved != 0 && handler) handler(moved, size);
    return true;
}

void SplitTreeWindow::Handler::OnPaint(OutputDevice& device, const Rect&) {
    for (const SplitTreeBar& bar : owner_.bars_) {
        device.SetFillColor(kBarColor);
        device.SetLineColor(kBarEdgeColor);
        device.DrawRect(Rect::FromPosSize(bar.area.pos, bar.area.size));
    }
}

bool SplitTreeWindow::Handler::OnEvent(const Event& event) {
    // The filter sees each event first, and one it takes goes no further, not even to a drag in
    // progress.
    if (owner_.filter_ && owner_.filter_(event)) return true;
    const Point at{event.mouse.x, event.mouse.y};
    switch (event.kind) {
    case EventKind::kMouseButtonDown:
        // Forgets an earlier drag, so a press beside the bars leaves none running.
        owner_.dragBar_ = -1;
        for (size_t i = 0; i < owner_.bars_.size(); ++i) {
            if (owner_.bars_[i].area.Contains(at)) owner_.dragBar_ = static_cast<int>(i);
        }
        owner_.dragStart_ = at;
        return owner_.dragBar_ >= 0;
    case EventKind::kMouseMove: {
        // During a drag the pointer keeps the shape of the dragged bar, even when it is away from
        // it or over another.
        bool onBar = owner_.dragBar_ >= 0;
        bool across = onBar && owner_.bars_[static_cast<size_t>(owner_.dragBar_)].across;
        for (const SplitTreeBar& bar : owner_.bars_) {
            if (!onBar && bar.area.Contains(at)) {
                onBar = true;
                across = bar.across;
            }
        }
        owner_.window_.SetPointer(!onBar ? kPointerArrow : across ? kPointerLeftEnd : kPointerTopEdge);
        return false;
    }
    case EventKind::kMouseButtonUp: {
        const int index = owner_.dragBar_;
        owner_.dragBar_ = -1;
        // The layout may have been rebuilt since the press, with fewer bars than before.
        if (index < 0 || static_cast<size_t>(index) >= owner_.bars_.size()) return false;
        const SplitTreeBar bar = owner_.bars_[static_cast<size_t>(index)];
        // Only movement along the set's direction counts: a bar between stacked members pressed at
        // y 100 and released at y 130 gives 30, whatever x did. Sizes change here at the release,
        // not while the mouse moves.
        const int32_t delta = bar.across ? at.x - owner_.dragStart_.x : at.y - owner_.dragStart_.y;
        // Must stay the last step, since the move handler run by DragBar may destroy the owner.
        return owner_.DragBar(bar.set, bar.index, delta);
    }
    default:
        return false;
    }
}

}  // namespace gui

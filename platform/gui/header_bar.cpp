/*
 * Keeps the items in display order and derives their pixel positions by summing widths from
 * -offset_, so hit tests, rectangles and painting agree without stored coordinates. Edits change
 * the list and invalidate the window; they do not call the owner's handlers. Mouse input is a
 * small state machine: a press chooses sizing or moving and remembers the item's id, pointer moves
 * resize at once, and the release clears the state before it tells the owner what happened.
 */
#include "platform/gui/header_bar.h"

#include <algorithm>
#include <utility>

#include "platform/gui/event.h"
#include "platform/gui/help_box.h"
#include "platform/gui/output_device.h"
#include "platform/gui/screen_point.h"
#include "platform/gui/settings.h"

namespace gui {

HeaderBar::HeaderBar(const Window& parent) {
    window_ = Window::Create(WindowKind::kChild, parent, 0);
    window_.SetHandler(&handler_);
    window_.Show();
}

HeaderBar::~HeaderBar() {
    // Detached first, so that nothing sent while the window is destroyed reaches a bar that is
    // going away.
    window_.SetHandler(nullptr);
    window_.Destroy();
}

// The pointer leads into items_, so it holds only until the next insert, removal or move.
HeaderBar::Item* HeaderBar::Find(uint16_t id) {
    auto found = std::find_if(items_.begin(), items_.end(), [id](const Item& item) { return item.id == id; });
    return found != items_.end() ? &*found : nullptr;
}

const HeaderBar::Item* HeaderBar::Find(uint16_t id) const { return const_cast<HeaderBar*>(this)->Find(id); }

bool HeaderBar::InsertItem(uint16_t id, std::string_view title, int32_t width, uint16_t bits, uint16_t position) {
    // The size limit stops at 65534 items, whose last position is 65533, so a real position never
    // equals kAppend and the 16-bit count does not overflow.
    if (id == kNoItem || Find(id) != nullptr || items_.size() >= kAppend - 1) return false;
    // Positions past the end, kAppend among them, append.
    const size_t at = std::min<size_t>(position, items_.size());
    items_.insert(items_.begin() + static_cast<ptrdiff_t>(at),
                  Item{id, std::string(title), std::max(width, kMinItemWidth), bits});
    window_.Invalidate();
    return true;
}

void HeaderBar::RemoveItem(uint16_t id) {
    std::erase_if(items_, [id](const Item& item) { return item.id == id; });
    window_.Invalidate();
}

void HeaderBar::Clear() {
    items_.clear();
    window_.Invalidate();
}

uint16_t HeaderBar::GetItemId(uint16_t position) const {
    return position < items_.size() ? items_[position].id : kNoItem;
}

uint16_t HeaderBar::GetItemPos(uint16_t id) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].id == id) return static_cast<uint16_t>(i);
    }
    return kAppend;
}

int32_t HeaderBar::GetItemWidth(uint16_t id) const {
    const Item* item = Find(id);
    return item != nullptr ? item->width : 0;
}

// Also used while the user drags a border, so the minimum holds there too; an unknown id is
// ignored.
void HeaderBar::SetItemWidth(uint16_t id, int32_t width) {
    if (Item* item = Find(id)) {
        item->width = std::max(width, kMinItemWidth);
        window_.Invalidate();
    }
}

uint16_t HeaderBar::GetItemBits(uint16_t id) const {
    const Item* item = Find(id);
    return item != nullptr ? item->bits : 0;
}

void HeaderBar::SetItemBits(uint16_t id, uint16_t bits) {
    if (Item* item = Find(id)) {
        item->bits = bits;
        window_.Invalidate();
    }
}

std::string HeaderBar::GetItemText(uint16_t id) const {
    const Item* item = Find(id);
    return item != nullptr ? item->title : std::string();
}

void HeaderBar::SetItemText(uint16_t id, std::string_view title) {
    if (Item* item = Find(id)) {
        item->title = std::string(title);
        window_.Invalidate();
    }
}

void HeaderBar::MoveItem(uint16_t id, uint16_t position) {
    const uint16_t from = GetItemPos(id);
    if (from == kAppend) return;
    Item item = std::move(items_[from]);
    items_.erase(items_.begin() + from);
    // Clamped after the erase, against the shortened list. With items A, B, C, moving A to
    // position 2 gives B, C, A: the item ends up at the position asked for, counted in the final
    // order.
    const size_t to = std::min<size_t>(position, items_.size());
    items_.insert(items_.begin() + static_cast<ptrdiff_t>(to), std::move(item));
    window_.Invalidate();
}

void HeaderBar::SetOffset(int32_t offset) {
    // Only negative offsets are corrected; nothing limits the offset to the total width.
    offset_ = std::max(offset, 0);
    window_.Invalidate();
}

Rect HeaderBar::GetItemRect(uint16_t id) const {
    int32_t left = -offset_;
    const int32_t height = window_.GetOutputSize().height;
    for (const Item& item : items_) {
        // A height of at least 1 keeps the rectangle of a known item from being empty while the
        // window has no height, so empty means an unknown id.
        if (item.id == id) return Rect::FromPosSize({left, 0}, {item.width, std::max(height, 1)});
        left += item.width;
    }
    return Rect();
}

uint16_t HeaderBar::GetItemAt(int32_t x) const {
    int32_t left = -offset_;
    for (const Item& item : items_) {
        // The right end is exclusive: with two items 50 wide and no offset, x 49 is the first and
        // x 50 the second.
        if (x >= left && x < left + item.width) return item.id;
        left += item.width;
    }
    return kNoItem;
}

int32_t HeaderBar::GetTotalWidth() const {
    int32_t total = 0;
    for (const Item& item : items_) total += item.width;
    return total;
}

uint16_t HeaderBar::GetBorderAt(int32_t x) const {
    int32_t right = -offset_;
    for (const Item& item : items_) {
        right += item.width;
        // For a first item 50 wide the grip runs from x 47 to 53, reaching into the next item.
        // Where grips of narrow items overlap, the leftmost item wins.
        if (x >= right - kBorderGrip && x <= right + kBorderGrip) return item.id;
    }
    return kNoItem;
}

bool HeaderBar::HasSortMark(const Item& item) {
    // Items of 16 pixels or less show no mark, and TitleRect then reserves no room for one.
    return (item.bits & (kBitsSortAscending | kBitsSortDescending)) != 0 && item.width > 16;
}

Rect HeaderBar::TitleRect(const Item& item, const Rect& rect) {
    Rect text{rect.left + 3, rect.top, rect.right - 3, rect.bottom};
    // For an item from 0 to 99 the title spans 3 to 96, or 3 to 84 with a mark; the triangle Paint
    // draws spans 89 to 95, clear of the text.
    if (HasSortMark(item)) text.right -= 12;
    return text;
}

bool HeaderBar::ShowCutTitle(Point screen) {
    // A title cut to its column ("..." in a narrow one) is told whole in a
    // tip while the pointer rests on it.
    const Point at = MapFromScreen(window_, screen);
    const uint16_t id = GetItemAt(at.x);
    const Item* item = Find(id);
    if (item == nullptr || item->title.empty()) return false;
    const Rect rect = GetItemRect(id);
    const Rect text = TitleRect(*item, rect);
    const OutputDevice device(window_);
    // Measured against the same rectangle Paint draws into, so the tip appears just for titles
    // wider than their space.
    if (device.GetTextSize(item->title).width <= text.GetWidth()) return false;
    ShowHelpBox(window_, rect, item->title, kHelpBoxTip);
    return true;
}

bool HeaderBar::HandleEvent(const Event& event) {
    const MouseEvent& mouse = event.mouse;
    switch (event.kind) {
        case EventKind::kHelpRequest:
            return ShowCutTitle(event.help.screen);
        case EventKind::kMouseButtonDown: {
            if ((mouse.code & kMouseLeft) == 0) return false;
            // Without a double-click handler the second press is handled like a first one, and on
            // a border it still starts sizing.
            if (mouse.clicks == 2 && doubleClicked_ && GetBorderAt(mouse.x) == kNoItem) {
                // The second press of a double click: no move, no second click.
                const uint16_t id = GetItemAt(mouse.x);
                if (id != kNoItem) {
                    // With the drag cleared, the release that follows is neither a click nor a
                    // move.
                    drag_ = Drag::kNone;
                    dragId_ = kNoItem;
                    doubleClicked_(id);
                    return true;
                }
            }
            const uint16_t border = GetBorderAt(mouse.x);
            // The border is tested before the item, as its grip overlaps the items on both sides.
            // On the border of a fixed item the press falls through to moving or clicking.
            if (border != kNoItem && (GetItemBits(border) & kBitsFixed) == 0) {
                drag_ = Drag::kSize;
                dragId_ = border;
            } else {
                dragId_ = GetItemAt(mouse.x);
                drag_ = dragId_ != kNoItem ? Drag::kMove : Drag::kNone;
            }
            dragStart_ = mouse.x;
            return drag_ != Drag::kNone;
        }
        case EventKind::kMouseMove:
            if (drag_ == Drag::kSize) {
                const Rect rect = GetItemRect(dragId_);
                // The pixel under the pointer becomes the item's last one: left edge 20 and
                // pointer at 99 give a width of 80.
                SetItemWidth(dragId_, mouse.x - rect.left + 1);
                return true;
            }
            if (drag_ == Drag::kNone) {
                const uint16_t border = GetBorderAt(mouse.x);
                window_.SetPointer(border != kNoItem && (GetItemBits(border) & kBitsFixed) == 0 ? kPointerMove
                                                                                                 : kPointerArrow);
            }
            // While an item is being moved the event is taken but nothing changes until the
            // release.
            return drag_ != Drag::kNone;
        case EventKind::kMouseButtonUp: {
            // Both are cleared before the handlers run, so a handler finds the bar with no drag in
            // progress.
            const Drag drag = std::exchange(drag_, Drag::kNone);
            const uint16_t id = std::exchange(dragId_, kNoItem);
            if (drag == Drag::kSize) {
                const Rect rect = GetItemRect(id);
                SetItemWidth(id, mouse.x - rect.left + 1);
                if (resized_) resized_(id);
                return true;
            }
            if (drag != Drag::kMove) return false;
            const uint16_t target = GetItemAt(mouse.x);
            // Released on the pressed item it is a click, however far the pointer went within it.
            // Where no item lies under the pointer, it is a click only if x has not changed since
            // the press.
            if (target == id || (target == kNoItem && mouse.x == dragStart_)) {
                if (clicked_) clicked_(id);
            } else {
                // Past the last item: to the end.
                const uint16_t position = target != kNoItem ? GetItemPos(target) : kAppend;
                MoveItem(id, position);
                if (moved_) moved_(id);
            }
            return true;
        }
        case EventKind::kCommand:
            // Other commands, and a menu request without a handler, are left untaken.
            return event.command.code == kCommandContextMenu && contextMenu_ &&
                   contextMenu_(event.command.x, event.command.y, event.command.byMouse);
        default:
            return false;
    }
}

void HeaderBar::Paint(OutputDevice& device, const Rect& /*area*/) {
    const StyleSettings style = Settings::GetStyle();
    const Size size = window_.GetOutputSize();
    device.SetFillColor(style.face);
    device.SetLineColor(style.face);
    device.DrawRect(Rect::FromPosSize({0, 0}, size));
    device.SetTextColor(style.faceText);
    int32_t left = -offset_;
    for (const Item& item : items_) {
        const Rect rect = Rect::FromPosSize({left, 0}, {item.width, size.height});
        // Advanced before the skip below, so items scrolled out of view still push the later ones
        // along.
        left += item.width;
        if (rect.right < 0 || rect.left >= size.width) continue;
        device.SetLineColor(style.shadow);
        device.DrawLine({rect.right, rect.top}, {rect.right, rect.bottom});
        device.DrawLine({rect.left, rect.bottom}, {rect.right, rect.bottom});
        const Rect text = TitleRect(item, rect);
        if (HasSortMark(item)) {
            // The sort mark: a small triangle at the right end.
            const int32_t cx = rect.right - 7;
            const int32_t cy = (rect.top + rect.bottom) / 2;
            // If both sort bits are set, the upward mark wins.
            const bool up = (item.bits & kBitsSortAscending) != 0;
            device.SetFillColor(style.faceText);
            device.SetLineColor(style.faceText);
            device.DrawPolygon(up ? std::vector<Point>{{cx - 3, cy + 2}, {cx + 3, cy + 2}, {cx, cy - 2}}
                                  : std::vector<Point>{{cx - 3, cy - 2}, {cx + 3, cy - 2}, {cx, cy + 2}});
        }
        // Very narrow items have no room between the margins, so their title is left out: at the
        // minimum width of 4 the text's right edge lies left of its left edge.
        if (!text.IsEmpty()) device.DrawText(text, item.title, kTextLeft | kTextVCenter | kTextEllipsis);
    }
}

}  // namespace gui

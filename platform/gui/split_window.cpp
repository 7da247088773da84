/*
 * Places windows in a row or column on one Qt widget, with bars between them that the mouse can
 * drag. SplitWidget keeps the entries in order. Each change to them, and each resize, ends in its
 * Place, which runs LayoutSplitItems over all entries, stores the placements and moves the child
 * widgets. Painting and hit testing read only those stored placements, so a change to the entries
 * must be followed by Place. A mouse drag and MoveSplit share Move, which writes new sizes into
 * the entries, lays out again and calls the split handler last.
 */
#include "platform/gui/split_window.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <utility>

#include "platform/gui/test_hooks.h"
#include "platform/gui/window_slot.h"

namespace gui {

// Two passes: pixel items take their size first, then share items divide the rest. With height 205
// and items 50 (pixels), share 1 and share 2, the bars take 10 and the pixel item 50, leaving 145.
// The shares get 145 * 1 / 3 = 48 and 145 * 2 / 3 = 96, and the last one gains the odd pixel for
// 97. The tops are 0, 55 and 108, and the last item ends at 205.
std::vector<SplitPlacement> LayoutSplitItems(const std::vector<SplitItem>& items, int32_t height) {
    std::vector<SplitPlacement> out(items.size());
    if (items.empty()) return out;
    const int32_t bars = kSplitBarHeight * static_cast<int32_t>(items.size() - 1);
    // When the bars alone need more than height, left is 0 and every item gets height 0; the bars
    // still take their room, so the later ones lie past the end.
    int32_t left = std::max(0, height - bars);
    int64_t shares = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].flags & kSplitItemShare) {
            // A negative share counts as 0, here and in the second pass alike, so the parts cannot
            // add up to more than the rest.
            shares += std::max(0, items[i].size);
            continue;
        }
        // Earlier items win when room is short: with 30 pixels left, an item of 50 gets 30 and the
        // pixel items after it get 0.
        out[i].height = std::clamp(items[i].size, 0, left);
        left -= out[i].height;
    }
    // Share items divide what is left; the last one takes the rounding.
    const int32_t rest = left;
    // The value items.size() stands for "no share item"; the space left over then stays empty
    // after the last item.
    size_t lastShare = items.size();
    for (size_t i = 0; i < items.size(); ++i) {
        if ((items[i].flags & kSplitItemShare) == 0) continue;
        lastShare = i;
        // The product is taken in 64 bits because pixels times share size can pass 32 bits. If all
        // shares are 0, each gets 0 here and the last one then receives the whole rest.
        const int32_t h = shares > 0 ? static_cast<int32_t>(int64_t{rest} * std::max(0, items[i].size) / shares) : 0;
        out[i].height = h;
        left -= h;
    }
    if (lastShare < items.size()) out[lastShare].height += left;
    int32_t top = 0;
    for (SplitPlacement& p : out) {
        p.top = top;
        top += p.height + kSplitBarHeight;
    }
    return out;
}

namespace {

// The pointer turns null when the child widget is destroyed. The entry stays and keeps its room
// until RemoveItem.
struct Entry {
    SplitItem item;
    QPointer<QWidget> widget;
};

class SplitWidget : public QWidget {
public:
    // Tracking brings move events with no button held, which the cursor change over a bar depends
    // on.
    explicit SplitWidget(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

    // Placements are measured along the split: side by side, top is read as the left edge and
    // height as the width. The other direction always fills the widget.
    void Place() {
        std::vector<SplitItem> items;
        for (const Entry& e : entries) items.push_back(e.item);
        placements = LayoutSplitItems(items, sideBySide ? width() : height());
        for (size_t i = 0; i < entries.size(); ++i) {
            QWidget* w = entries[i].widget.data();
            if (w == nullptr) continue;
            if (sideBySide) {
                w->setGeometry(placements[i].top, 0, placements[i].height, height());
            } else {
                w->setGeometry(0, placements[i].top, width(), placements[i].height);
            }
        }
        // The bars are painted by this widget, not by its children, so it must repaint when they
        // shift.
        update();
    }
    // Along the split: y, or x side by side.
    int Along(const QPointF& at) const { return static_cast<int>(sideBySide ? at.x() : at.y()); }
    int IndexOf(uint16_t id) const {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].item.id == id) return static_cast<int>(i);
        }
        return -1;
    }
    // The bar at y; -1 when y is on no bar.
    int BarAt(int y) const {
        // Bar i starts where item i ends, and the last item has none. Writing i + 1 < size() also
        // holds for an empty list, where size() - 1 would wrap around.
        for (size_t i = 0; i + 1 < placements.size(); ++i) {
            const int top = placements[i].top + placements[i].height;
            if (y >= top && y < top + kSplitBarHeight) return static_cast<int>(i);
        }
        return -1;
    }
    // Works from the placed pixels, not the stored sizes, since a stored size may be a share or
    // more than fitted. With 120 above and 80 below, dy 30 gives 150 and 50; dy 500 is clamped to
    // 200 and 0, so a bar cannot pass its neighbours' outer edges.
    bool Move(size_t bar, int32_t dy) {
        if (bar + 1 >= entries.size() || placements.size() != entries.size()) return false;
        SplitItem& upper = entries[bar].item;
        SplitItem& lower = entries[bar + 1].item;
        const int32_t both = placements[bar].height + placements[bar + 1].height;
        const int32_t upperHeight = std::clamp(placements[bar].height + dy, 0, both);
        SplitItem* moved = nullptr;
        if ((lower.flags & kSplitItemShare) == 0) {
            lower.size = both - upperHeight;
            moved = &lower;
        } else if ((upper.flags & kSplitItemShare) == 0) {
            upper.size = upperHeight;
            moved = &upper;
        } else {
            // Two shares: their sizes become the pixels each now has; the
            // handler hears the upper one.
            upper.size = upperHeight;
            lower.size = both - upperHeight;
            moved = &upper;
        }
        // Read out before the handler runs, as moved points into entries, which the handler may
        // change.
        const uint16_t id = moved != nullptr ? moved->id : 0;
        const int32_t size = moved != nullptr ? moved->size : 0;
        Place();
        // The handler may destroy this window: nothing of it is touched after.
        const SplitWindow::SplitHandler handler = onSplit;
        if (id != 0 && handler) handler(id, size);
        return true;
    }

    std::vector<Entry> entries;
    std::vector<SplitPlacement> placements;
    SplitWindow::SplitHandler onSplit;
    bool sideBySide = false;

protected:
    // Covers each change of size, by the program or by the user.
    void resizeEvent(QResizeEvent* event) override {
        Place();
        QWidget::resizeEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (size_t i = 0; i + 1 < placements.size(); ++i) {
            const int top = placements[i].top + placements[i].height;
            painter.setPen(palette().mid().color());
            if (sideBySide) {
                painter.fillRect(top, 0, kSplitBarHeight, height(), palette().button());
                painter.drawLine(top + kSplitBarHeight - 1, 0, top + kSplitBarHeight - 1, height() - 1);
                continue;
            }
            painter.fillRect(0, top, width(), kSplitBarHeight, palette().button());
            painter.drawLine(0, top + kSplitBarHeight - 1, width() - 1, top + kSplitBarHeight - 1);
        }
    }
    // A drag takes effect when the button is let go.
    void mousePressEvent(QMouseEvent* event) override {
        dragStart_ = Along(event->position());
        dragBar_ = BarAt(dragStart_);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // While a drag runs the split cursor stays, even when the mouse has left the bar.
        const bool onBar = dragBar_ >= 0 || BarAt(Along(event->position())) >= 0;
        setCursor(onBar ? (sideBySide ? Qt::SplitHCursor : Qt::SplitVCursor) : Qt::ArrowCursor);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const int bar = dragBar_;
        // Cleared before Move, whose handler may destroy this widget; no member may be used after
        // that call.
        dragBar_ = -1;
        if (bar >= 0) (void)Move(static_cast<size_t>(bar), Along(event->position()) - dragStart_);
    }

private:
    int dragBar_ = -1;  // the bar being dragged
    int dragStart_ = 0;
};

// The kind must be checked before the cast: static_cast itself verifies nothing and relies on each
// window of this kind having a SplitWidget.
SplitWidget* SplitOf(const Window& window) {
    return window.GetKind() == WindowKind::kSplitWindow ? static_cast<SplitWidget*>(WidgetOf(window)) : nullptr;
}

}  // namespace

QWidget* MakeSplitWidget(QWidget* parent) {
    return new SplitWidget(parent);
}

SplitWindow SplitWindow::Create(const Window& parent, uint32_t style) {
    SplitWindow split = From(Window::Create(WindowKind::kSplitWindow, parent, style));
    // MakeSplitWidget gets no style, so the direction is set here, before any item can be
    // inserted.
    if (SplitWidget* widget = SplitOf(split)) widget->sideBySide = (style & kStyleSplitSideBySide) != 0;
    return split;
}

SplitWindow SplitWindow::From(const Window& window) {
    return SplitOf(window) != nullptr ? SplitWindow(window) : SplitWindow();
}

bool SplitWindow::InsertItem(uint16_t id, const Window& window, int32_t size, uint16_t flags, uint16_t pos) {
    SplitWidget* split = SplitOf(*this);
    QWidget* w = WidgetOf(window);
    // Only a direct child is taken, since Place sets geometry in this widget's own coordinates.
    // The limit keeps the count within the uint16_t of GetItemCount.
    if (split == nullptr || w == nullptr || id == 0 || w->parentWidget() != split || split->IndexOf(id) >= 0 ||
        split->entries.size() >= kSplitAppend - 1) {
        return false;
    }
    for (const Entry& e : split->entries) {
        if (e.widget == w) return false;
    }
    // Any pos beyond the end appends, which is how kSplitAppend (65535) works.
    const size_t at = std::min<size_t>(pos, split->entries.size());
    split->entries.insert(split->entries.begin() + static_cast<std::ptrdiff_t>(at), Entry{SplitItem{id, size, flags}, w});
    // Placed before it is shown, so the window appears at its final spot.
    split->Place();
    w->show();
    return true;
}

void SplitWindow::RemoveItem(uint16_t id) {
    SplitWidget* split = SplitOf(*this);
    const int at = split != nullptr ? split->IndexOf(id) : -1;
    if (at < 0) return;
    // The window may already be destroyed; its entry is erased all the same and the others close
    // the gap.
    if (QWidget* w = split->entries[static_cast<size_t>(at)].widget.data()) w->hide();
    split->entries.erase(split->entries.begin() + at);
    split->Place();
}

bool SplitWindow::IsItem(uint16_t id) const {
    const SplitWidget* split = SplitOf(*this);
    return split != nullptr && split->IndexOf(id) >= 0;
}

uint16_t SplitWindow::GetItemCount() const {
    const SplitWidget* split = SplitOf(*this);
    return split != nullptr ? static_cast<uint16_t>(split->entries.size()) : 0;
}

// Answers the stored size, not the placed one: an item of 300 in a split window 100 high still
// answers 300.
int32_t SplitWindow::GetItemSize(uint16_t id) const {
    const SplitWidget* split = SplitOf(*this);
    const int at = split != nullptr ? split->IndexOf(id) : -1;
    return at >= 0 ? split->entries[static_cast<size_t>(at)].item.size : 0;
}

// Lays out anew but does not call the split handler; only Move does.
void SplitWindow::SetItemSize(uint16_t id, int32_t size) {
    SplitWidget* split = SplitOf(*this);
    const int at = split != nullptr ? split->IndexOf(id) : -1;
    if (at < 0) return;
    split->entries[static_cast<size_t>(at)].item.size = size;
    split->Place();
}

void SplitWindow::SetSplitHandler(SplitHandler handler) {
    if (SplitWidget* split = SplitOf(*this)) split->onSplit = std::move(handler);
}

namespace test {

bool MoveSplit(const Window& split, uint16_t index, int32_t dy) {
    SplitWidget* widget = SplitOf(split);
    return widget != nullptr && widget->Move(index, dy);
}

}  // namespace test

}  // namespace gui

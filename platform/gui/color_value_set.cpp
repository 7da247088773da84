/*
 * Shows a grid of colour cells on a plain child window. The state lives in a SetLink, a QObject
 * child of the widget that is also its event filter: it paints the cells and turns mouse presses
 * into selections. ColorValueSet holds no state of its own; its methods find the link by object
 * name and read or change it, so several handles on one window see the same set. A press and Pick
 * both store the selection first and then run the handler, which can therefore read the new id.
 */
#include "platform/gui/color_value_set.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/gui/window_slot.h"

namespace gui {

namespace {

const char kSetName[] = "twColorValueSet";
constexpr int kGap = 2;

struct Cell {
    uint16_t id;
    Color color;
};

// Keeps the cells on the widget, paints them and takes the clicks.
class SetLink : public QObject {
public:
    explicit SetLink(QWidget* widget) : QObject(widget), widget_(widget) {
        setObjectName(kSetName);
        widget->installEventFilter(this);
    }

    // Insertion order is layout order: cells fill a line from the left, then the next line.
    std::vector<Cell> cells;
    uint16_t columns = 1;
    uint16_t lines = 1;
    // 0 means no selection, which works because InsertItem refuses 0 as an id.
    uint16_t selected = 0;
    std::function<void()> handler;

    void Select(uint16_t id) {
        selected = id;
        widget_->update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != widget_) return false;
        if (event->type() == QEvent::Paint) {
            Paint();
            // Stops the event here, so the widget's own paint handler does not draw over the
            // cells.
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const int index = IndexAt(mouse->position().toPoint());
            if (index >= 0 && widget_->isEnabled()) {
                Select(cells[static_cast<size_t>(index)].id);
                // Runs a copy, so a handler that calls SetSelectHandler does not replace the
                // function being executed.
                const std::function<void()> run = handler;
                if (run) run();
            }
            // Presses are consumed even when they hit a gap or the set is disabled.
            return true;
        }
        return false;
    }

private:
    QRect CellRect(size_t index) const {
        const int w = std::max(1, (widget_->width() - kGap) / columns);
        const int h = std::max(1, (widget_->height() - kGap) / lines);
        const int column = static_cast<int>(index % columns);
        const int line = static_cast<int>(index / columns);
        return QRect(kGap + column * w, kGap + line * h, w - kGap, h - kGap);
    }

    int IndexAt(const QPoint& point) const {
        for (size_t i = 0; i < cells.size(); ++i) {
            if (CellRect(i).contains(point)) return static_cast<int>(i);
        }
        return -1;
    }

    void Paint() {
        QPainter painter(widget_);
        // Cells beyond the grid stay stored but are not painted: with 4 columns and 2 lines, 10
        // cells show 8. The cast widens the product before it could overflow int.
        const size_t shown = std::min(cells.size(), static_cast<size_t>(columns) * lines);
        for (size_t i = 0; i < shown; ++i) {
            const QRect rect = CellRect(i);
            const Color c = cells[i].color;
            painter.fillRect(rect, QColor(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                          static_cast<int>(c & 0xFF)));
            painter.setPen(cells[i].id == selected ? QPen(widget_->palette().highlight().color(), 2)
                                                   : QPen(widget_->palette().mid().color(), 1));
            // A one-pixel pen draws one pixel beyond the rectangle's width and height, so it is
            // shrunk to keep the border on the filled area.
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
        }
    }

    QWidget* widget_;
};

// SetLink has no Q_OBJECT macro, so the type alone does not tell it from other QObject children;
// the name does, and no other direct child may use it.
SetLink* LinkOf(const Window& window) {
    QWidget* widget = WidgetOf(window);
    return widget != nullptr ? widget->findChild<SetLink*>(kSetName, Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace

ColorValueSet ColorValueSet::Create(const Window& parent, uint32_t style) {
    const Window window = Window::Create(WindowKind::kChild, parent, style);
    // From recognises a set by this link, so it has to exist before the call below.
    if (QWidget* widget = WidgetOf(window)) new SetLink(widget);  // owned by the widget
    return From(window);
}

ColorValueSet ColorValueSet::From(const Window& window) {
    return LinkOf(window) != nullptr ? ColorValueSet(window) : ColorValueSet();
}

void ColorValueSet::SetColCount(uint16_t columns) {
    // CellRect divides by the column and line counts, so 0 is raised to 1 in both setters.
    if (SetLink* link = LinkOf(*this)) link->columns = std::max<uint16_t>(columns, 1);
}

void ColorValueSet::SetLineCount(uint16_t lines) {
    if (SetLink* link = LinkOf(*this)) link->lines = std::max<uint16_t>(lines, 1);
}

uint16_t ColorValueSet::GetColCount() const {
    const SetLink* link = LinkOf(*this);
    return link != nullptr ? link->columns : 0;
}

uint16_t ColorValueSet::GetLineCount() const {
    const SetLink* link = LinkOf(*this);
    return link != nullptr ? link->lines : 0;
}

bool ColorValueSet::InsertItem(uint16_t id, Color color) {
    SetLink* link = LinkOf(*this);
    if (link == nullptr || id == 0) return false;
    for (const Cell& cell : link->cells) {
        if (cell.id == id) return false;
    }
    link->cells.push_back({id, color});
    return true;
}

uint16_t ColorValueSet::GetItemCount() const {
    const SetLink* link = LinkOf(*this);
    return link != nullptr ? static_cast<uint16_t>(link->cells.size()) : 0;
}

uint16_t ColorValueSet::GetItemId(uint16_t pos) const {
    const SetLink* link = LinkOf(*this);
    return link != nullptr && pos < link->cells.size() ? link->cells[pos].id : 0;
}

Color ColorValueSet::GetItemColor(uint16_t id) const {
    if (const SetLink* link = LinkOf(*this)) {
        for (const Cell& cell : link->cells) {
            if (cell.id == id) return cell.color;
        }
    }
    return 0;
}

// Stores the id without looking for a cell, unlike Pick.
void ColorValueSet::SelectItem(uint16_t id) {
    if (SetLink* link = LinkOf(*this)) link->Select(id);
}

uint16_t ColorValueSet::GetSelectItemId() const {
    const SetLink* link = LinkOf(*this);
    return link != nullptr ? link->selected : 0;
}

void ColorValueSet::SetSelectHandler(std::function<void()> handler) {
    if (SetLink* link = LinkOf(*this)) link->handler = std::move(handler);
}

bool ColorValueSet::Pick(uint16_t id) {
    SetLink* link = LinkOf(*this);
    if (link == nullptr || !IsEnabled()) return false;
    const bool known =
        std::any_of(link->cells.begin(), link->cells.end(), [id](const Cell& cell) { return cell.id == id; });
    if (!known) return false;
    link->Select(id);
    const std::function<void()> run = link->handler;
    if (run) run();
    return true;
}

}  // namespace gui

#include "platform/gui/window_render.h"

#include <QPainter>
#include <QVariant>
#include <QWidget>

#include <algorithm>

#include "platform/gui/drop_down_widget.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

constexpr const char* kLinesProperty = "twDropDownLines";

}  // namespace

void PaintWindowInto(const Window& window, OutputDevice& device, const Rect& rect) {
    QWidget* widget = WidgetOf(window);
    auto* painter = static_cast<QPainter*>(device.GetActivePainter());
    if (widget == nullptr || painter == nullptr || rect.IsEmpty()) return;
    const Point topLeft = device.LogicToPixel(Point{rect.left, rect.top});
    const Size size = device.LogicToPixel(Size{rect.GetWidth(), rect.GetHeight()});
    if (widget->size() != QSize(size.width, size.height)) widget->resize(size.width, size.height);
    // render() maps through the painter's own transform: draw in pixels.
    painter->save();
    painter->resetTransform();
    widget->render(painter, QPoint(topLeft.x, topLeft.y), QRegion(),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter->restore();
}

void SetDropDownLineCount(const Window& window, uint16_t lines) {
    auto* combo = qobject_cast<QComboBox*>(WidgetOf(window));
    if (combo == nullptr) return;
    combo->setProperty(kLinesProperty, QVariant(static_cast<int>(lines)));
    auto* drop = dynamic_cast<DropDownWidget*>(combo);
    if (lines == 0) {
        if (drop != nullptr) drop->SetOpenHeight(0);
        return;
    }
    if (drop != nullptr) {
        const int row = std::max(1, drop->fontMetrics().height() + 2);
        drop->SetOpenHeight(drop->sizeHint().height() + row * lines);
    }
    combo->setMaxVisibleItems(lines);
}

uint16_t GetDropDownLineCount(const Window& window) {
    const QWidget* widget = WidgetOf(window);
    if (widget == nullptr) return 0;
    const QVariant lines = widget->property(kLinesProperty);
    return lines.isValid() ? static_cast<uint16_t>(lines.toInt()) : 0;
}

}  // namespace gui

/*
 * Draws one window's widget into another's paint, colours a widget through its palette, and sets
 * how many lines an open drop-down list shows. Each operation starts from the widget behind the
 * handle and does nothing, or answers 0, when there is none.
 */
#include "platform/gui/window_render.h"

#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QVariant>
#include <QWidget>

#include <algorithm>

#include "platform/gui/drop_down_widget.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

// Kept on the widget itself, so the count goes when the widget does.
constexpr const char* kLinesProperty = "twDropDownLines";

}  // namespace

void PaintWindowInto(const Window& window, OutputDevice& device, const Rect& rect) {
    QWidget* widget = WidgetOf(window);
    auto* painter = static_cast<QPainter*>(device.GetActivePainter());
    if (widget == nullptr || painter == nullptr || rect.IsEmpty()) return;
    // rect is in the device's logical units while a widget is sized in pixels, so the size is
    // converted here; the drawing below keeps the logical rectangle.
    const Size size = device.LogicToPixel(Size{rect.GetWidth(), rect.GetHeight()});
    if (widget->size() != QSize(size.width, size.height)) widget->resize(size.width, size.height);
    // Rendered apart and then drawn: rendering straight into a window's
    // painter places the picture by the top window, not by the painted one.
    QPixmap picture(widget->size());
    // A new pixmap's content is undefined, so whatever the widget leaves unpainted would otherwise
    // show as garbage.
    picture.fill(Qt::transparent);
    widget->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter->drawPixmap(QRect(rect.left, rect.top, rect.GetWidth(), rect.GetHeight()), picture);
}

void SetWindowColors(const Window& window, Color background, Color text) {
    QWidget* widget = WidgetOf(window);
    if (widget == nullptr) return;
    const auto qt = [](Color c) {
        // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0xFF8000 gives 255, 128, 0.
        return QColor(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF));
    };
    QPalette palette = widget->palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        palette.setColor(role, qt(background));
    }
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(role, qt(text));
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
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
        // With a font height of 16 a row is 18 pixels, so 10 lines add 180 to the field's own
        // height.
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

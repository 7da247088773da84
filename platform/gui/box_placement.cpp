#include "platform/gui/box_placement.h"

#include <algorithm>

#include <QApplication>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QWidget>

namespace gui {

void PlaceOverProgramWindow(QWidget* box) {
    if (box->parentWidget() != nullptr || box->testAttribute(Qt::WA_Moved)) return;
    QWidget* over = QApplication::activeWindow();
    if (over == box || (over != nullptr && !over->isVisible())) over = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (over != nullptr) break;
        if (top != box && top->isVisible() && top->windowType() == Qt::Window) over = top;
    }
    if (over == nullptr) return;
    const QRect frame = over->frameGeometry();
    // The box's frame is not known before it is shown: the window's stands
    // in for it, as the window system gives both the same.
    const QSize outer = box->size() + (frame.size() - over->size());
    QPoint at = frame.center() - QPoint(outer.width() / 2, outer.height() / 2);
    // Whole on the screen the window mostly lies on, even when the window
    // reaches past its edge: a box cut there would cut its text and buttons.
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (screen == nullptr) screen = over->screen();
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - outer.width())));
        at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - outer.height())));
    }
    box->move(at);
}

}  // namespace gui

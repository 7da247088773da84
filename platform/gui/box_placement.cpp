#include "platform/gui/box_placement.h"

#include <algorithm>

#include <QApplication>
#include <QScreen>
#include <QPoint>
#include <QRect>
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
    QPoint at = frame.center() - QPoint(box->width() / 2, box->height() / 2);
    // A window at the screen's edge keeps the box whole on the screen: a
    // box partly outside hides its text or its buttons.
    if (const QScreen* screen = over->screen()) {
        const QRect room = screen->availableGeometry();
        at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - box->width())));
        at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - box->height())));
    }
    box->move(at);
}

}  // namespace gui

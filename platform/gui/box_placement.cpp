#include "platform/gui/box_placement.h"

#include <QApplication>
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
    box->move(frame.center() - QPoint(box->width() / 2, box->height() / 2));
}

}  // namespace gui

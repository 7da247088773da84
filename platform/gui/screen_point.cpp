/*
 * Maps a global screen point into a window's own pixels and reports the primary screen's size,
 * both through Qt.
 */
#include "platform/gui/screen_point.h"

#include <QGuiApplication>
#include <QPoint>
#include <QScreen>
#include <QWidget>

#include "platform/gui/window_slot.h"

namespace gui {

Point MapFromScreen(const Window& window, Point screen) {
    const QWidget* widget = WidgetOf(window);
    if (widget == nullptr) return screen;
    const QPoint local = widget->mapFromGlobal(QPoint(screen.x, screen.y));
    return {local.x(), local.y()};
}

Size GetScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {};
    // This is the full geometry, including parts taken up by task bars or docks.
    return {screen->geometry().width(), screen->geometry().height()};
}

}  // namespace gui

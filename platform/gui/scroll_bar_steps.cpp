/*
 * Adds to scroll bars a context command on a right press, by way of an event filter on the Qt
 * widget, and lets tests hold and release the thumb. The hooks drive Qt's slider state, so the
 * bar's usual signal handling runs and calls the owner's handlers.
 */
#include "platform/gui/scroll_bar_steps.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <utility>

#include "platform/gui/window_slot.h"

namespace gui {

namespace {

// Takes the bar's right presses before the bar and its bridge see them.
class ContextFilter final : public QObject {
public:
    // The parent is the bar's widget, which therefore owns the filter and deletes it.
    ContextFilter(QObject* parent, std::function<void(const CommandEvent&)> handler)
        : QObject(parent), handler_(std::move(handler)) {}

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::ContextMenu) return true;  // never the bar's own menu
        // The second press of a quick pair arrives as a double click, so both types count as
        // presses.
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick) return false;
        const auto* mouse = static_cast<QMouseEvent*>(e);
        if (mouse->button() != Qt::RightButton) return false;
        CommandEvent command;
        command.code = kCommandContextMenu;
        command.x = static_cast<int32_t>(mouse->position().x());
        command.y = static_cast<int32_t>(mouse->position().y());
        command.byMouse = true;
        // The handler may destroy the bar: keep a copy of it.
        const std::function<void(const CommandEvent&)> handler = handler_;
        (void)watched;
        // This filter may be gone once the handler returns, so no member is used after this call.
        handler(command);
        return true;
    }

private:
    std::function<void(const CommandEvent&)> handler_;
};

// ScrollBarWidget is local to scroll_bar.cpp, so the bar is reached through its Qt base class.
QScrollBar* WidgetOfBar(const ScrollBar& bar) { return qobject_cast<QScrollBar*>(WidgetOf(bar)); }

}  // namespace

void SetContextCommandHandler(const ScrollBar& bar, std::function<void(const CommandEvent&)> handler) {
    QScrollBar* widget = WidgetOfBar(bar);
    if (widget == nullptr || !handler) return;
    widget->installEventFilter(new ContextFilter(widget, std::move(handler)));
}

namespace test {

bool HoldThumb(const ScrollBar& bar, int32_t pos) {
    QScrollBar* widget = WidgetOfBar(bar);
    if (widget == nullptr || !widget->isEnabled()) return false;
    // The slider must be down before it moves; otherwise the bar would take the move as a finished
    // jump and call the end handler.
    widget->setSliderDown(true);
    widget->setSliderPosition(pos);
    return true;
}

bool ReleaseThumb(const ScrollBar& bar) {
    QScrollBar* widget = WidgetOfBar(bar);
    if (widget == nullptr || !widget->isSliderDown()) return false;
    // Makes Qt emit sliderReleased, from which the bar runs its end handler.
    widget->setSliderDown(false);
    return true;
}

}  // namespace test

}  // namespace gui

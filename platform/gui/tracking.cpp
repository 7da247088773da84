/*
 * Follows the mouse on one widget through an event filter and turns what it sees into tracking
 * events for that window's handler. Starting makes the filter, which grabs the mouse when the
 * widget is visible. Moves are passed on one by one, while a release, Escape, a lost grab or a
 * call from the program end in the same finishing function. A single static pointer to the running
 * filter keeps it to one tracking at a time and empties itself when the filter is destroyed with
 * its widget.
 */
#include "platform/gui/tracking.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>

#include <memory>
#include <utility>

#include "platform/gui/event.h"
#include "platform/gui/window_handler.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

uint16_t CodeOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    uint16_t code = 0;
    if (buttons & Qt::LeftButton) code |= kMouseLeft;
    if (buttons & Qt::MiddleButton) code |= kMouseMiddle;
    if (buttons & Qt::RightButton) code |= kMouseRight;
    if (modifiers & Qt::ShiftModifier) code |= kModShift;
    if (modifiers & Qt::ControlModifier) code |= kModControl;
    if (modifiers & Qt::AltModifier) code |= kModAlt;
    return code;
}

// Sits on the tracked widget ahead of its bridge.
class TrackingFilter final : public QObject {
public:
    TrackingFilter(QWidget* widget, std::shared_ptr<WindowSlot> slot) : QObject(widget), slot_(std::move(slot)) {
        widget->installEventFilter(this);
        // A widget that is not visible is not grabbed; grabbed_ records this so that Finish
        // releases only a grab taken here.
        if (widget->isVisible()) {
            widget->grabMouse();
            grabbed_ = true;
        }
    }

    // Takes the filter off, then makes the final call: the handler may
    // start another tracking or destroy the window.
    void Finish(uint16_t flags) {
        // Local copies outlast the filter, which is a child of the widget and goes with it if the
        // handler destroys the window.
        const std::shared_ptr<WindowSlot> slot = slot_;
        TrackingEvent last = last_;
        last.flags = static_cast<uint16_t>(kTrackingEnd | flags);
        if (QWidget* widget = slot->widget.data()) {
            // The filter comes off before the grab is let go, so that an UngrabMouse event this
            // may bring cannot run Finish a second time.
            widget->removeEventFilter(this);
            if (grabbed_) widget->releaseMouse();
        }
        // Finish can be running inside eventFilter, so the object must not be deleted at once.
        deleteLater();
        // Cleared before the final call, else a StartTracking from the handler would be refused.
        Tracking() = nullptr;
        if (slot->handler == nullptr || slot->widget.isNull()) return;
        Event event;
        event.kind = EventKind::kTracking;
        event.tracking = last;
        slot->handler->OnEvent(event);
    }

    static QPointer<TrackingFilter>& Tracking() {
        static QPointer<TrackingFilter> running;
        return running;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != slot_->widget.data()) return false;
        switch (e->type()) {
            case QEvent::MouseMove: {
                Note(static_cast<QMouseEvent*>(e));
                if (slot_->handler != nullptr) {
                    Event event;
                    event.kind = EventKind::kTracking;
                    event.tracking = last_;
                    slot_->handler->OnEvent(event);
                }
                // The plain move stops here, as the handler has just heard it as a tracking event.
                return true;
            }
            case QEvent::MouseButtonRelease:
                Note(static_cast<QMouseEvent*>(e));
                // On a release Qt leaves the released button out of buttons(), so it is added
                // back: letting go of the left button alone gives kMouseLeft, not 0.
                last_.code = CodeOf(static_cast<QMouseEvent*>(e)->buttons() |
                                        static_cast<QMouseEvent*>(e)->button(),
                                    static_cast<QMouseEvent*>(e)->modifiers());
                Finish(0);
                return false;  // the release itself follows
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape) return false;
                Finish(kTrackingCancel);
                return true;
            case QEvent::UngrabMouse:
                Finish(kTrackingCancel);
                return false;
            default:
                return false;
        }
    }

private:
    void Note(const QMouseEvent* m) {
        const QPoint p = m->position().toPoint();
        last_.x = p.x();
        last_.y = p.y();
        last_.code = CodeOf(m->buttons(), m->modifiers());
        last_.flags = 0;
    }

    std::shared_ptr<WindowSlot> slot_;
    TrackingEvent last_;
    bool grabbed_ = false;
};

}  // namespace

bool StartTracking(const Window& window) {
    QWidget* widget = WidgetOf(window);
    if (widget == nullptr || IsTracking()) return false;
    TrackingFilter::Tracking() = new TrackingFilter(widget, window.GetSlot()->shared_from_this());
    return true;
}

bool IsTracking() { return !TrackingFilter::Tracking().isNull(); }

void EndTracking() {
    if (TrackingFilter* running = TrackingFilter::Tracking().data()) running->Finish(0);
}

void CancelTracking() {
    if (TrackingFilter* running = TrackingFilter::Tracking().data()) running->Finish(kTrackingCancel);
}

namespace test {

void LoseTrackingGrab(const Window& window) {
    QWidget* widget = WidgetOf(window);
    if (widget == nullptr) return;
    // The event is sent at once and passes the widget's filters, so a tracking on this widget has
    // ended when the call returns.
    QEvent lost(QEvent::UngrabMouse);
    QCoreApplication::sendEvent(widget, &lost);
}

}  // namespace test

}  // namespace gui

/*
 * Runs auto-scroll: while it is on, a timer compares the pointer with the starting point and sends
 * the window scroll commands that grow with the distance. One AutoScroller serves the whole
 * application, so only one run exists at a time. An application-wide event filter keeps the
 * pointer position current and ends the run at a press or key. Commands reach the window through
 * PassCommandTo, which can also be called on its own.
 */
#include "platform/gui/scroll_input.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

#include "platform/gui/mouse_timing.h"
#include "platform/gui/window_handler.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

// The running auto-scroll. It watches the whole application: the pointer's
// moves anywhere steer it, any press or key ends it (and is used up).
class AutoScroller final : public QObject {
public:
    AutoScroller() {
        timer_.setSingleShot(false);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The window can be destroyed during a run; the timer and the application filter then
            // still have to be removed.
            if (widget_.isNull()) {
                End();
                return;
            }
            // Mapped anew at each tick, so a resting pointer keeps scrolling and a window that
            // moves is allowed for.
            Step(widget_->mapFromGlobal(pointer_));
        });
    }

    bool Start(const Window& window, Point at, uint16_t directions) {
        QWidget* widget = WidgetOf(window);
        // A run in progress is not replaced, but one whose window is gone counts as ended, so a
        // new one may start.
        if (widget == nullptr || directions == 0 || IsRunning()) return false;
        widget_ = widget;
        window_ = window;
        start_ = QPoint(at.x, at.y);
        pointer_ = widget->mapToGlobal(start_);
        directions_ = directions;
        qApp->installEventFilter(this);
        // Ticks ten times per mouse repeat time. Times below 10 divide to 0, which would make the
        // timer fire whenever the event loop is idle, so 1 ms is the least.
        timer_.start(static_cast<int>(std::max<uint32_t>(1, GetMouseRepeatTime() / 10)));
        return true;
    }
    bool IsRunning() const { return !widget_.isNull(); }
    void End() {
        timer_.stop();
        qApp->removeEventFilter(this);
        widget_.clear();
        window_ = Window();
        directions_ = 0;
    }
    void Step(QPoint at) {
        if (widget_.isNull()) {
            End();
            return;
        }
        CommandEvent step;
        step.code = kCommandAutoScroll;
        step.x = at.x();
        step.y = at.y();
        if ((directions_ & kAutoScrollHorizontal) != 0) step.deltaX = AutoScrollSteps(at.x() - start_.x());
        if ((directions_ & kAutoScrollVertical) != 0) step.deltaY = AutoScrollSteps(at.y() - start_.y());
        // The flags name the axes that scroll in this step, not those allowed; with the pointer
        // still near the start on each allowed axis they are 0 and no command is sent.
        step.flags = static_cast<uint16_t>((step.deltaX != 0 ? kAutoScrollHorizontal : 0) |
                                           (step.deltaY != 0 ? kAutoScrollVertical : 0));
        // Comes last because the handler may call EndAutoScroll, which clears the fields used
        // above.
        if (step.flags != 0) (void)PassCommandTo(window_, step);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseMove:
                // The move may belong to any widget, so the global position is kept; the event
                // itself passes on.
                pointer_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
                return false;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
                End();
                return true;
            default:
                return QObject::eventFilter(watched, event);
        }
    }

private:
    // Becomes null by itself when the widget is destroyed, and so also serves as the running flag.
    QPointer<QWidget> widget_;
    Window window_;
    QPoint start_;
    QPoint pointer_;  // global
    uint16_t directions_ = 0;
    QTimer timer_;
};

// Made on first use and kept: the filter may end the run from inside itself.
AutoScroller* Scroller(bool make) {
    // With make false nothing is created, so asking about or ending a scroll that never started
    // costs nothing.
    static AutoScroller* scroller = nullptr;
    if (scroller == nullptr && make) scroller = new AutoScroller();
    return scroller;
}

}  // namespace

bool StartAutoScroll(const Window& window, Point at, uint16_t directions) {
    return Scroller(true)->Start(window, at, directions);
}

bool IsAutoScrolling() {
    AutoScroller* scroller = Scroller(false);
    if (scroller == nullptr) return false;
    // A window gone ends it at once, not only at the next repeat.
    if (!scroller->IsRunning()) scroller->End();
    return scroller->IsRunning();
}

void EndAutoScroll() {
    if (AutoScroller* scroller = Scroller(false)) scroller->End();
}

int32_t AutoScrollSteps(int32_t offset) {
    // Widened first, as the absolute value of the lowest int32_t does not fit in 32 bits.
    const int64_t distance = std::abs(static_cast<int64_t>(offset));
    if (distance <= kAutoScrollStill) return 0;
    // Rounds up: the first kAutoScrollStepPixels pixels beyond the still zone give 1 step, the
    // next pixel gives 2.
    const auto steps = static_cast<int32_t>((distance - kAutoScrollStill - 1) / kAutoScrollStepPixels + 1);
    return offset < 0 ? -steps : steps;
}

// The result is the handler's own answer; it is false without a call when the slot, its widget or
// its handler is missing.
bool PassCommandTo(const Window& window, const CommandEvent& command) {
    WindowSlot* slot = window.GetSlot();
    if (slot == nullptr || slot->widget.isNull() || slot->handler == nullptr) return false;
    Event event;
    event.kind = EventKind::kCommand;
    event.command = command;
    return slot->handler->OnEvent(event);
}

namespace test {

void SendSideWheel(const Window& window, Point at, int32_t steps) {
    QWidget* w = WidgetOf(window);
    if (w == nullptr) return;
    const QPointF local(at.x, at.y);
    // Qt counts 120 units for a wheel notch; the clamp keeps the product at 12,000,000 at most,
    // well within an int.
    QWheelEvent event(local, w->mapToGlobal(local), QPoint(), QPoint(std::clamp(steps, -100000, 100000) * 120, 0),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &event);
}

bool StepAutoScroll(Point at) {
    AutoScroller* scroller = Scroller(false);
    if (scroller == nullptr || !scroller->IsRunning()) return false;
    // Steps once at the given window point without waiting for the timer; the stored pointer
    // position is unchanged.
    scroller->Step(QPoint(at.x, at.y));
    return true;
}

}  // namespace test

}  // namespace gui

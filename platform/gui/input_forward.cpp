/*
 * Rebuilds the layer's key, mouse and wheel events as Qt events and sends them synchronously to a
 * window's widget or a part of it. Each function finds the widget, picks the target, translates
 * codes and positions, then calls sendEvent. Keys and clicks go as a press and a release, and
 * because a handler may destroy the target in between, a QPointer is checked before each send.
 */
#include "platform/gui/input_forward.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

#include "platform/gui/window_bridge.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

Qt::KeyboardModifiers QtModifiers(uint16_t code) {
    Qt::KeyboardModifiers m;
    if (code & kModShift) m |= Qt::ShiftModifier;
    if (code & kModControl) m |= Qt::ControlModifier;
    if (code & kModAlt) m |= Qt::AltModifier;
    return m;
}

}  // namespace

void PassKeyTo(const Window& window, const KeyEvent& key) {
    QWidget* w = WidgetOf(window);
    if (w == nullptr) return;
    // A control made of parts (a combo box's edit) types into its focus part.
    QWidget* target = w->focusProxy() != nullptr ? w->focusProxy() : w;
    const QPointer<QWidget> guard(target);
    // A key known only by its character has code 0 and goes as Key_unknown; its text then carries
    // the input.
    const int qtKey = key.code != 0 ? WindowBridge::QtKey(key.code) : Qt::Key_unknown;
    const QString text = key.character != 0 ? QString::fromUcs4(&key.character, 1) : QString();
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        if (guard.isNull()) return;  // a handler let the window go
        QKeyEvent event(type, qtKey, QtModifiers(key.code), text, key.repeat != 0);
        QCoreApplication::sendEvent(target, &event);
    }
}

void PassMouseTo(const Window& window, const MouseEvent& mouse) {
    QWidget* w = WidgetOf(window);
    if (w == nullptr) return;
    const QPoint at(mouse.x, mouse.y);
    QWidget* target = w->childAt(at);
    if (target == nullptr) target = w;
    // The event needs the target's own coordinates: for a child placed at (10, 5), a press at (12,
    // 9) becomes (2, 4).
    const QPointF local = target->mapFrom(w, at);
    const QPointer<QWidget> guard(target);
    Qt::MouseButton button = Qt::LeftButton;
    if (mouse.code & kMouseRight) button = Qt::RightButton;
    // Tested last, so middle wins if both bits are set; with neither bit the button is left.
    if (mouse.code & kMouseMiddle) button = Qt::MiddleButton;
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        if (guard.isNull()) return;
        // Qt wants the buttons held after the event, so the press includes the button and the
        // release does not.
        QMouseEvent event(type, local, target->mapToGlobal(local), button,
                          type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons(Qt::NoButton),
                          QtModifiers(mouse.code));
        QCoreApplication::sendEvent(target, &event);
    }
}

void PassWheelTo(const Window& window, const CommandEvent& wheel) {
    QWidget* w = WidgetOf(window);
    if (w == nullptr) return;
    const QPointF local(wheel.x, wheel.y);
    // Steps beyond any real wheel's are cut so the angle stays in range.
    const int steps = std::clamp(wheel.delta, -100000, 100000);
    Qt::KeyboardModifiers modifiers;
    if (wheel.mode == kWheelZoom) modifiers |= Qt::ControlModifier;
    if (wheel.mode == kWheelViewStep) modifiers |= Qt::ShiftModifier;
    // Qt counts 120 units to a wheel notch, so 3 steps become 360; the clamp keeps the product
    // within 12,000,000.
    const QPoint angle = (wheel.flags & kWheelHorizontal) != 0 ? QPoint(steps * 120, 0) : QPoint(0, steps * 120);
    QWheelEvent event(local, w->mapToGlobal(local), QPoint(), angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &event);
}

}  // namespace gui

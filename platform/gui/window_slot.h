// Inside the layer: what a window handle points at. The slot outlives its
// widget (handles keep it), and QPointer empties itself when the widget is
// deleted, with its parent or alone; that is the handles' safe form.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gui/window.h"

namespace gui {

struct WindowSlot : std::enable_shared_from_this<WindowSlot> {
    QPointer<QWidget> widget;
    WindowKind kind = WindowKind::kChild;
    uint32_t style = 0;
    WindowHandler* handler = nullptr;  // not owned
    std::function<void()> click;
    uint16_t mapUnit = 1;  // the output device's map mode on this window
    Point mapOrigin;
};

// The widget behind a handle; null when the handle is empty.
inline QWidget* WidgetOf(const Window& window) {
    WindowSlot* slot = window.GetSlot();
    return slot != nullptr ? slot->widget.data() : nullptr;
}

// The handle of a widget made by Window::Create; empty for any other.
Window WindowOf(QWidget* widget);

}  // namespace gui

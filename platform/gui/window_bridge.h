// Inside the layer: sits on each window's widget, keeps its slot alive as
// long as the widget lives, and turns the widget's Qt events into the
// window handler's calls with the system's codes.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>

#include "platform/gui/drop_data.h"
#include "platform/gui/window_slot.h"

class QKeyEvent;

namespace gui {

class WindowBridge : public QObject {
public:
    WindowBridge(QWidget* widget, std::shared_ptr<WindowSlot> slot);

    const std::shared_ptr<WindowSlot>& GetSlot() const { return slot_; }
    // The bridge on widget; null when it has none.
    static WindowBridge* Find(QWidget* widget);

    // The key code of a Qt key and modifiers; 0 when the key has no code.
    static uint16_t KeyCode(int qtKey, Qt::KeyboardModifiers modifiers);
    // The Qt key of a key code (its modifiers ignored); Qt::Key_unknown when none.
    static int QtKey(uint16_t code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Tells the focus change to this window's handler and then to each
    // ancestor's, up to the top window, with this window as the source.
    void DeliverFocus(QWidget* widget, bool in);

    std::shared_ptr<WindowSlot> slot_;
    QPoint dragFrom_;         // where the left button went down
    bool dragArmed_ = false;  // held since then, no drag asked for yet
    QPoint lastPointer_;      // the last mouse event's point, told again when the pointer leaves
    // The last drag over the window, told again when the drag leaves.
    std::shared_ptr<DropEvent> lastDrag_;
};

}  // namespace gui

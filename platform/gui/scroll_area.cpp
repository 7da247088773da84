#include "platform/gui/scroll_area.h"

#include <QRect>

#include "platform/gui/window_slot.h"

namespace gui {

void ScrollArea(const Window& window, int32_t dx, int32_t dy, const Rect& area) {
    QWidget* w = WidgetOf(window);
    if (w == nullptr || area.IsEmpty()) return;
    const QRect moved(area.left, area.top, area.GetWidth(), area.GetHeight());
    w->scroll(dx, dy, moved);
    // The feedback layer does not move with the pixels: paint the area again.
    const WindowSlot* slot = window.GetSlot();
    if (slot != nullptr && !slot->feedback.empty()) w->update(moved);
}

}  // namespace gui

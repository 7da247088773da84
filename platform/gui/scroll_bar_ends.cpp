#include "platform/gui/scroll_bar_ends.h"

#include <QScrollBar>

#include <utility>

#include "platform/gui/window_slot.h"

namespace gui {

void SetEndStepHandler(const ScrollBar& bar, std::function<void(ScrollStep)> handler) {
    auto* widget = qobject_cast<QScrollBar*>(WidgetOf(bar));
    if (widget == nullptr || !handler) return;
    // Runs after the bar's own reaction to the action, so its delta is this
    // step's.
    QObject::connect(widget, &QAbstractSlider::actionTriggered, widget,
                     [bar, handler = std::move(handler)](int action) {
                         if (bar.GetDelta() != 0) return;
                         if (action == QAbstractSlider::SliderSingleStepSub) handler(ScrollStep::kLineUp);
                         if (action == QAbstractSlider::SliderSingleStepAdd) handler(ScrollStep::kLineDown);
                     });
}

}  // namespace gui

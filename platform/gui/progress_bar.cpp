/*
 * Wraps QProgressBar behind a window handle, with values from 0 to a settable maximum. On an empty
 * handle the setters do nothing and the getters return 0.
 */
#include "platform/gui/progress_bar.h"

#include <QProgressBar>

#include <algorithm>

#include "platform/gui/window_slot.h"

namespace gui {

namespace {

QProgressBar* BarOf(const Window& window) {
    return window.GetKind() == WindowKind::kProgressBar ? static_cast<QProgressBar*>(WidgetOf(window)) : nullptr;
}

}  // namespace

QWidget* MakeProgressBarWidget(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

ProgressBar ProgressBar::Create(const Window& parent, uint32_t style) {
    return From(Window::Create(WindowKind::kProgressBar, parent, style));
}

ProgressBar ProgressBar::From(const Window& window) {
    return BarOf(window) != nullptr ? ProgressBar(window) : ProgressBar();
}

void ProgressBar::SetRange(int32_t range) {
    // Qt shows a busy indicator for the range 0 to 0, so the maximum is kept at 1 or more.
    if (QProgressBar* bar = BarOf(*this)) bar->setRange(0, std::max(range, 1));
}

int32_t ProgressBar::GetRange() const {
    const QProgressBar* bar = BarOf(*this);
    return bar != nullptr ? bar->maximum() : 0;
}

void ProgressBar::SetValue(int32_t value) {
    // Qt ignores values outside the range, so 120 on a bar of 100 is brought to 100 first.
    if (QProgressBar* bar = BarOf(*this)) bar->setValue(std::clamp(value, 0, bar->maximum()));
}

int32_t ProgressBar::GetValue() const {
    const QProgressBar* bar = BarOf(*this);
    // Qt holds -1 in a bar that was reset, as setRange does when the old value lies above the new
    // maximum; that reads as 0.
    return bar != nullptr ? std::max(bar->value(), 0) : 0;
}

int32_t ProgressBar::GetPreferredHeight() const {
    const QProgressBar* bar = BarOf(*this);
    return bar != nullptr ? bar->sizeHint().height() : 0;
}

}  // namespace gui

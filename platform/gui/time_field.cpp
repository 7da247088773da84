/*
 * Gives a typed handle on a time field's widget, which holds the time as one number. Each call
 * looks the widget up through TimeOf, and a handle of another kind gets null: setters then do
 * nothing and GetTime gives 0.
 */
#include "platform/gui/time_field.h"

#include "platform/gui/field_widget.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

FieldWidget* TimeOf(const Window& window) {
    return window.GetKind() == WindowKind::kTimeField ? static_cast<FieldWidget*>(WidgetOf(window)) : nullptr;
}

}  // namespace

TimeField TimeField::Create(const Window& parent, uint32_t style) {
    return From(Window::Create(WindowKind::kTimeField, parent, style));
}

TimeField TimeField::From(const Window& window) {
    return TimeOf(window) != nullptr ? TimeField(window) : TimeField();
}

bool TimeField::SetTime(tools::Time time) {
    FieldWidget* f = TimeOf(*this);
    const int32_t t = time.GetTime();
    if (f == nullptr || t < 0 || time.GetMinute() > 59 || time.GetSecond() > 59) return false;
    // Hour 24 passes only as exactly kEndOfDayTime, and only after AllowEndOfDay raised the
    // maximum; one second past 24:00 is refused.
    if (time.GetHour() > 23 && !(t == kEndOfDayTime && f->maximum >= kEndOfDayTime)) return false;
    f->SetValue(t);
    return true;
}

void TimeField::AllowEndOfDay(bool allow) {
    // Only the limit changes; a value already in the field is not touched here.
    if (FieldWidget* f = TimeOf(*this)) f->maximum = allow ? kEndOfDayTime : kLastFieldTime;
}

tools::Time TimeField::GetTime() const {
    const FieldWidget* f = TimeOf(*this);
    return tools::Time(f == nullptr || f->empty ? 0 : static_cast<int32_t>(f->value));
}

}  // namespace gui

#include "platform/gui/date_field.h"

#include <QCalendarWidget>

#include "platform/gui/field_widget.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

FieldWidget* DateOf(const Window& window) {
    return window.GetKind() == WindowKind::kDateField ? static_cast<FieldWidget*>(WidgetOf(window)) : nullptr;
}

}  // namespace

DateField DateField::Create(const Window& parent, uint32_t style) {
    return From(Window::Create(WindowKind::kDateField, parent, style));
}

DateField DateField::From(const Window& window) {
    return DateOf(window) != nullptr ? DateField(window) : DateField();
}

bool DateField::SetDate(tools::Date date) {
    FieldWidget* f = DateOf(*this);
    if (f == nullptr || !date.IsValid() || date.GetDate() < f->minimum || date.GetDate() > f->maximum) return false;
    f->SetValue(date.GetDate());
    return true;
}

tools::Date DateField::GetDate() const {
    const FieldWidget* f = DateOf(*this);
    return tools::Date(f == nullptr || f->empty ? 0u : static_cast<uint32_t>(f->value));
}

void DateField::SetOptionA(bool on) {
    if (FieldWidget* f = DateOf(*this)) {
        f->optionA = on;
        f->calendar->setVerticalHeaderFormat(on ? QCalendarWidget::ISOWeekNumbers : QCalendarWidget::NoVerticalHeader);
    }
}

void DateField::SetOptionB(bool on) {
    if (FieldWidget* f = DateOf(*this)) {
        f->optionB = on;
        f->ShowValue();
    }
}

bool DateField::GetOptionA() const {
    const FieldWidget* f = DateOf(*this);
    return f != nullptr && f->optionA;
}

bool DateField::GetOptionB() const {
    const FieldWidget* f = DateOf(*this);
    return f != nullptr && f->optionB;
}

void DateField::SetInternational(const International& international) {
    FieldWidget* f = DateOf(*this);
    if (f == nullptr) return;
    f->international = international;
    // Qt counts Monday 1 .. Sunday 7.
    f->calendar->setFirstDayOfWeek(static_cast<Qt::DayOfWeek>(international.firstWeekday % 7 + 1));
    f->ShowValue();
}

International DateField::GetInternational() const {
    const FieldWidget* f = DateOf(*this);
    return f != nullptr ? f->international : International();
}

uint16_t DateField::GetCalendarFirstWeekday() const {
    const FieldWidget* f = DateOf(*this);
    return f != nullptr ? static_cast<uint16_t>(f->calendar->firstDayOfWeek() - 1) : 0;
}

}  // namespace gui

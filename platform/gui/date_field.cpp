/*
 * Implements the date field on the shared FieldWidget, which holds the value, the range, the
 * options, the international settings and the calendar. Dates are kept as YYYYMMDD numbers beside
 * an empty flag. Changes to the format store the setting first and then call ShowValue, while week
 * numbers and the first weekday go straight to the calendar. PickDate goes through the calendar's
 * own signal, so that it takes the path of a user's click.
 */
#include "platform/gui/date_field.h"

#include <QCalendarWidget>
#include <QFontMetrics>

#include <algorithm>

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
    // YYYYMMDD numbers sort in calendar order, so plain comparison checks the range: 20270215 lies
    // below 20270301.
    if (f == nullptr || !date.IsValid() || date.GetDate() < f->minimum || date.GetDate() > f->maximum) return false;
    f->SetValue(date.GetDate());
    return true;
}

tools::Date DateField::GetDate() const {
    const FieldWidget* f = DateOf(*this);
    // The empty flag decides, whatever number value still holds.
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

// The settings count from 0 for Monday, so 6 (Sunday) becomes 6 % 7 + 1 = 7 for Qt. The modulo
// also folds larger numbers into a valid weekday: 7 gives Monday again.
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

int32_t DateField::GetFittingWidth() const {
    const FieldWidget* f = DateOf(*this);
    if (f == nullptr) return 0;
    const QFontMetrics metrics(f->font());
    int widest = 0;
    // Every month and weekday with two-digit days and years of wide and
    // narrow digits: the longest text any date of the format makes.
    for (const uint16_t year : {2000, 2888}) {
        for (uint16_t month = 1; month <= 12; ++month) {
            // Seven days in a row meet each weekday once, and 22 to 28 exist in every month, so 2
            // * 12 * 7 = 168 texts are measured.
            for (uint16_t day = 22; day <= 28; ++day) {
                const std::string text = f->international.FormatDate(tools::Date(year, month, day), f->optionB);
                widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(text)));
            }
        }
    }
    // Qt's hint is a text of 17 "x" with the frame, margins and the button
    // around it; the date takes the text's place, and the cursor a pixel.
    const int hintText = metrics.horizontalAdvance(QLatin1Char('x')) * 17;
    // With a hint of 150, an "x" 7 wide and a longest date of 90, this gives 150 - 119 + 90 + 1 =
    // 122.
    return f->sizeHint().width() - hintText + widest + 1;
}

uint16_t DateField::GetCalendarFirstWeekday() const {
    const FieldWidget* f = DateOf(*this);
    // Undoes the shift made in SetInternational: Qt's 7 for Sunday becomes 6.
    return f != nullptr ? static_cast<uint16_t>(f->calendar->firstDayOfWeek() - 1) : 0;
}

void DateField::SetReferenceDate(tools::Date date) {
    // An invalid date is stored as 0, which means no reference.
    if (FieldWidget* f = DateOf(*this)) f->reference = date.IsValid() ? date.GetDate() : 0;
}

tools::Date DateField::GetReferenceDate() const {
    const FieldWidget* f = DateOf(*this);
    return tools::Date(f != nullptr ? static_cast<uint32_t>(f->reference) : 0u);
}

void DateField::DropDown() {
    if (FieldWidget* f = DateOf(*this)) f->OpenCalendar();
}

tools::Date DateField::GetCalendarMonth() const {
    const FieldWidget* f = DateOf(*this);
    if (f == nullptr) return tools::Date(0u);
    return tools::Date(static_cast<uint16_t>(f->calendar->yearShown()), static_cast<uint16_t>(f->calendar->monthShown()), 1);
}

void DateField::SetSelectHandler(std::function<void()> handler) {
    if (FieldWidget* f = DateOf(*this)) f->picked = std::move(handler);
}

bool DateField::PickDate(tools::Date day) {
    FieldWidget* f = DateOf(*this);
    if (f == nullptr || !day.IsValid()) return false;
    const QDate picked(static_cast<int>(day.GetYear()), day.GetMonth(), day.GetDay());
    f->calendar->setSelectedDate(picked);
    // setSelectedDate does not emit clicked, so the signal is sent by hand to have the field react
    // as to a real click.
    emit f->calendar->clicked(picked);
    // The field may not have taken the day, so the answer comes from what it now holds. It is also
    // true when the field already held that day.
    return !f->empty && f->value == day.GetDate();
}

}  // namespace gui

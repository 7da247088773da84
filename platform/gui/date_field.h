// A field for a date (YYYYMMDD, years 1 to 9999) with a drop-down month
// calendar. The field shows and reads dates as its international settings
// write them (the short numeric form, or the long one with option B); the
// user may also type YYYYMMDD, or the day, the month's name and the year
// ("15 Feb 2027"). The calendar starts its weeks on the
// settings' first weekday and shows week numbers with option A.
#pragma once

#include "platform/gui/field.h"
#include "platform/gui/international.h"
#include "platform/tools/date_time.h"

namespace gui {

class DateField : public Field {
public:
    DateField() = default;
    static DateField Create(const Window& parent, uint32_t style);
    // A handle on window when it is a date field; empty otherwise.
    static DateField From(const Window& window);

    // False (and the field unchanged) for a date that is no real day.
    [[nodiscard]] bool SetDate(tools::Date date);
    // Date(0) when the field is empty.
    tools::Date GetDate() const;

    // Option A: the calendar shows week numbers. Option B: the field shows
    // the long date.
    void SetOptionA(bool on);
    void SetOptionB(bool on);
    bool GetOptionA() const;
    bool GetOptionB() const;

    // The settings the field and its calendar use; the application's at first.
    void SetInternational(const International& international);
    International GetInternational() const;
    // The width (pixels) that shows the longest date of the field's current
    // format whole at its font, with its drop-down button and frame.
    int32_t GetFittingWidth() const;
    // The month the calendar opens on while the field is empty (Date(0):
    // the calendar's own choice). The field's value stays as it is.
    void SetReferenceDate(tools::Date date);
    tools::Date GetReferenceDate() const;
    // Opens the calendar as the drop-down button does.
    void DropDown();
    // The first day of the month the calendar shows.
    tools::Date GetCalendarMonth() const;
    // As if the user clicked day in the open calendar: the field takes it.
    [[nodiscard]] bool PickDate(tools::Date day);
    // Runs after the user picked a day in the calendar and the field took it
    // (after the modify handler); not for a typed entry.
    void SetSelectHandler(std::function<void()> handler);

    // The drop-down calendar's first weekday as it shows it, 0 Monday .. 6 Sunday.
    uint16_t GetCalendarFirstWeekday() const;

private:
    explicit DateField(const Window& window) : Field(window) {}
};

}  // namespace gui

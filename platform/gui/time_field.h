// A field for a time of day (HHMMSShh). It shows hours, minutes and
// seconds as its international settings write them, and keeps the
// hundredths of a value the program gave it.
#pragma once

#include "platform/gui/field.h"
#include "platform/tools/date_time.h"

namespace gui {

class TimeField : public Field {
public:
    TimeField() = default;
    static TimeField Create(const Window& parent, uint32_t style);
    // A handle on window when it is a time field; empty otherwise.
    static TimeField From(const Window& window);

    // False (and the field unchanged) for a time outside 00:00 .. 23:59:59.99
    // (24:00 too once the field takes it).
    [[nodiscard]] bool SetTime(tools::Time time);
    // Lets the field show and take 24:00, the end of a day.
    void AllowEndOfDay(bool allow);
    // Time(0) when the field is empty.
    tools::Time GetTime() const;

private:
    explicit TimeField(const Window& window) : Field(window) {}
};

}  // namespace gui

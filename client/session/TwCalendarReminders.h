// The reminders of one calendar whose alarms are shown, as a connection
// context keeps them. The reminder layer installs a maker of them in the
// hook registry; without one a connection context keeps none.
#pragma once

#include "platform/tools/date_time.h"

class TwCalendarReminders {
public:
    virtual ~TwCalendarReminders() = default;
    // The clock's moment as the calendar's alarms read it (in the zone its
    // view gives times in); by default the system's local time.
    virtual tools::DateTime Now() const { return tools::DateTime::Now(); }
    // The moment up to which every reminder was raised, on the same clock:
    // the next start looks for missed reminders after it. By default now.
    virtual tools::DateTime GetFinish() const { return Now(); }
};

// The reminders of one calendar whose alarms are shown, as a connection
// context keeps them. The reminder layer installs a maker of them in the
// hook registry; without one a connection context keeps none.
#pragma once

class TwCalendarReminders {
public:
    virtual ~TwCalendarReminders() = default;
};

// The reminders of one calendar whose alarms are shown. The reminder layer
// installs a maker of them in the hook registry; without one a connection
// context keeps none.
#pragma once

class TwReminderManager {
public:
    virtual ~TwReminderManager() = default;
};

// One reminder a manager waits for: a row of its query (uid "item|" and the
// reminder's index) or a snooze (the item uid alone).
#pragma once

#include <cstdint>

#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

struct TwPendingReminder {
    binding::UString uid;
    tools::DateTime alarm;
    uint8_t snoozed = 0;  // 1 for a snooze
};

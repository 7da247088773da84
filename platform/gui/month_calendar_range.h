// The run of days a month calendar shows, as the client's week arithmetic
// reads it: the first shown day and how many whole days follow from it.
#pragma once

#include <cstdint>

#include "platform/tools/date_time.h"

namespace gui {

class MonthCalendarRange {
public:
    virtual ~MonthCalendarRange() = default;

    virtual tools::Date GetFirstShownDate() const = 0;
    virtual uint16_t GetShownDayCount() const = 0;
};

}  // namespace gui

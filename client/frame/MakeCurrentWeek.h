// The days of the weeks that hold the shown dates, for a printout's current
// week: each week once, starting on the first weekday, in date order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/tools/date_time.h"

// shown in date order; firstWeekDay 0 Monday .. 6 Sunday. No shown dates
// give no days; dates that are not valid are passed over.
std::vector<tools::Date> MakeCurrentWeek(std::span<const tools::Date> shown, uint16_t firstWeekDay);

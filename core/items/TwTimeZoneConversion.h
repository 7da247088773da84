// Time-zone conversion: a zone is a list of periods, each with its offset
// from UTC and a rule for when it begins; the period with the latest
// beginning at or before a date-time is in force. The operations are members
// of TwTimeZoneInfo and TwTimeZone; this header names the bound they share.
#pragma once

#include "core/items/TwResource.h"
#include "platform/tools/date_time.h"

// Beginnings must be later than this to count (0000-01-01 00:00), so a period
// without rules whose StartDate is still the default never wins.
inline constexpr tools::DateTime kBeforeAnyPeriodStart{tools::Date(101), tools::Time(0)};

// The size a month calendar needs to show columns months across and rows
// down with its cells and week-number column: what an owner measures to
// give the calendar room for exactly that many months.
#pragma once

#include <cstdint>

#include "platform/gui/geometry.h"
#include "platform/gui/month_calendar.h"

namespace gui {

Size GetMonthCalendarSize(const MonthCalendarLayout& layout, uint16_t columns, uint16_t rows);

}  // namespace gui

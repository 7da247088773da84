// How many items of one kind a parsed vCalendar holds over all its
// envelopes: what an import in slices walks through.
#pragma once

#include <cstdint>
#include <string_view>

class TwVCalendar;

// name: "VEVENT" or "VTODO".
uint32_t CountVCalendarItems(const TwVCalendar& reader, std::string_view name);

// The text form of a time zone: one "Begin:TimeZones" record with its Uid,
// its description (plain and for language 01), and one "TimeZoneInfos"
// record per period holding its Offset, StartDate and one
// "StartRecurrencies" record per rule. The object text reader reads it back.
#pragma once

#include "platform/tools/stream.h"

struct TwTimeZone;

// Appends the zone's text to stream, lines ended by a single line feed.
// Texts are written in character set 1; a backslash, comma, semicolon or
// line feed in them is escaped so that the reader gets the text back whole.
// False when the stream failed.
[[nodiscard]] bool WriteTimeZoneText(const TwTimeZone& zone, tools::Stream& stream);

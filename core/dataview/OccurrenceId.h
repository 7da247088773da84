// Occurrence ids: how one occurrence of a repeated item is named to clients.
// The text is the item's uid, the start's date word (YYYYMMDD) and its time
// word (HHMMSShh), joined by backslashes, both numbers in plain decimal:
// "abc\20240305\9050000" for 09:05 on 5 March 2024. A single item is named
// by its plain uid.
#pragma once

#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

binding::UString BuildOccurrenceId(const binding::UString& uid, const tools::DateTime& start);

// True when id splits at backslashes into exactly three parts: uid is the
// first and, when start is given, the start is read from the other two.
// Otherwise uid is the whole text and start is left alone. A part that is
// not a plain decimal number reads as far as its digits go.
bool ParseOccurrenceId(const binding::UString& id, binding::UString& uid, tools::DateTime* start = nullptr);

// Typed access to holders for one fixed type each. Insert holds a copy of the
// value as that type; Extract copies the held value out only when the holder's
// type is exactly that type (no conversion, no unwrapping of optionals) and
// otherwise leaves the output alone and returns false.
#pragma once

#include <cstdint>

#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"
#include "platform/tools/string.h"

void InsertBool(TwValueHolder& holder, bool value);
bool ExtractBool(const TwValueHolder& holder, bool& out);

void InsertUInt16(TwValueHolder& holder, uint16_t value);
bool ExtractUInt16(const TwValueHolder& holder, uint16_t& out);

void InsertUInt32(TwValueHolder& holder, uint32_t value);

void InsertDate(TwValueHolder& holder, tools::Date value);
bool ExtractDate(const TwValueHolder& holder, tools::Date& out);

void InsertDateTime(TwValueHolder& holder, const tools::DateTime& value);
bool ExtractDateTime(const TwValueHolder& holder, tools::DateTime& out);

void InsertString(TwValueHolder& holder, const tools::String& value);

void InsertUString(TwValueHolder& holder, const binding::UString& value);
bool ExtractUString(const TwValueHolder& holder, binding::UString& out);

bool ExtractSplitUString(const TwValueHolder& holder, binding::UString& out);

// Holds a copy of a list of "UString" values as []UString. A list of another
// element type is refused: the holder is left as it was.
void InsertUStringList(TwValueHolder& holder, const TwValueList& list);

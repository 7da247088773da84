/*
 * Reads a column of the cursor's current row as text, looking its name up anew on each call, so
 * the result follows the cursor as it moves.
 */
#include "client/session/TwDbRowAccessor.h"

#include <optional>
#include <string>

#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/db/row_set.h"

binding::Any TwDbRowAccessor::GetPropertyValue(const binding::UString& name) {
    const std::optional<int> column = rows_.FindColumn(binding::Narrow(name));
    if (!column) throw binding::UnknownPropertyException(name);
    binding::Any value;
    if (const std::optional<std::string> text = rows_.GetText(*column)) value.SetString(binding::Wide(*text));
    return value;
}

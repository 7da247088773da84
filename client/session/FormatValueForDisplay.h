// The text a user or a macro sees for one typed value of an item property:
// strings as they are, 16-bit codes by their names in the property's code
// table, dates and date-times in the application's short international
// format, lists of objects by their titles; every other type gives the
// empty text. Browsers, views and the scripting objects call it directly.
#pragma once

#include "core/values/TwValueHolder.h"
#include "platform/binding/ustring.h"

// className picks the code tables (wildcards allowed; a container type such
// as "Client.Rights.Events" will do); a leading "!" of propertyName is
// ignored. An optional value is formatted as what it holds, empty when unset.
void FormatValueForDisplay(binding::UString& text, const binding::UString& className,
                           const binding::UString& propertyName, const TwValueHolder& value);

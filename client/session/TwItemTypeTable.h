// The item types of the item forms: an ordered list of {creator, type name}.
// Registering appends; a lookup walks from the last entry to the first, so
// a later registration of a name wins. Registrations stay for the life of
// the process. GUI thread.
#pragma once

#include "platform/binding/ustring.h"

class TwFormular;

// Creates the form content of an item type and hands it to the form.
using TwItemFormContentCreator = void (*)(TwFormular& form, const binding::UString& typeName);

void RegisterItemFormContent(const binding::UString& typeName, TwItemFormContentCreator creator);
// The creator of the type name (exact, case-sensitive); null when none.
TwItemFormContentCreator FindItemFormContent(const binding::UString& typeName);

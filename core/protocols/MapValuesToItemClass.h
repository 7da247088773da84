// The properties of a message that the item class of a container knows, as
// typed values: what a send thread writes into the target's container.
#pragma once

#include <initializer_list>

#include "core/values/TwPropertyValue.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"

// Appends to out, from the last pair of values to the first, every pair
// (binding::PropertyValue records) whose name the class of container has
// ("Tasks": TwTask, "Events": TwEvent), converted by value to that
// property's type. Any other container appends nothing; names the class
// lacks are skipped.
void MapValuesToItemClass(const binding::Sequence& values, const binding::UString& container,
                          TwPropertyValueList& out);
// The same for the pairs of the given names only: the others, however
// large, are not converted.
void MapNamedValuesToItemClass(const binding::Sequence& values, const binding::UString& container,
                               std::initializer_list<const char16_t*> names, TwPropertyValueList& out);

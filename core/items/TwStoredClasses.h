// The registry of the 25 stored classes: one descriptor per class, made and
// registered by name when the library loads, in a fixed order, and every one
// initialised before any caller can use it. Also the list of an object's
// properties that are the same for every user.
#pragma once

#include <span>

#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwValueList.h"

// The getters of the stored classes in their registration order.
std::span<TwObjectClass* (*const)()> GetTwStoredClassGetters();

// Appends to list (of TwPropertyName) one entry with handle and name for
// each property of the object's class without the per-user flag, from the
// highest handle down. A list of another element type is left alone.
void GetSharedPropertyNames(const TwObject& object, TwValueList& list);

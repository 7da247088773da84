// What a writer read before he changed an item: beside each value of a
// change, the value of the same property he read, as a value named
// kBasedOnPrefix and the property's name. With them the server refuses a
// change of a property another writer changed meanwhile (unless to the
// value written), so no newer value is written over unasked, and it merges
// a participant list over the one read instead of taking it whole. The
// values name no property: a server that does not know them stores nothing
// of them, and no stored file or peer sees them.
#pragma once

#include "core/values/TwPropertyValue.h"
#include "platform/binding/ustring.h"

inline constexpr char16_t kBasedOnPrefix[] = u"BasedOn:";
// A change refused so says this, then the names of the properties.
inline constexpr char16_t kChangedMeanwhile[] = u"changed meanwhile by another writer: ";

// Appends read, the value of its property as the writer read it.
void AppendBasedOnValue(TwPropertyValueList& values, const TwPropertyValue& read);
// Moves the values AppendBasedOnValue made out of values into read, each
// named as its property (handles unresolved).
void TakeBasedOnValues(TwPropertyValueList& values, TwPropertyValueList& read);
// Whether a refusal's reason is that of a change another writer made first.
bool IsChangedMeanwhileRefusal(const binding::UString& reason);

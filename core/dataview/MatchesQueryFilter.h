// Whether one object satisfies the filter of a query, given values of the
// object that the caller has read (each carrying its property handle). Every
// query layer tests objects with it: for its first result and for each
// insertion and change it is told of.
#pragma once

#include <cstdint>

#include "core/values/TwPropertyQuery.h"
#include "core/values/TwPropertyValue.h"

class TwObject;

// Bits of a query's Type word read here; layers may read others.
namespace TwQueryType {
// Every term must hold; without it one holding term is enough.
constexpr uint16_t kAllTerms = 0x2;
// Objects marked removed take part; without it they never match.
constexpr uint16_t kWithRemoved = 0x4;
}  // namespace TwQueryType

// Terms carry resolved handles; a term meets only the values of its own
// handle, each through the value type's Match. In all-terms mode a term whose
// property is absent from values counts as held (so the values of a change
// that does not touch the terms keep an object in the result). In any-term
// mode a value of another property than the term under test answers true,
// so the mode serves alternatives on one property. No terms: the mode itself.
// The object is only looked at for its removed mark (null: not removed).
bool MatchesQueryFilter(const TwObject* object, const TwPropertyValueList& values, const TwPropertyQueryList& terms,
                        uint16_t type);

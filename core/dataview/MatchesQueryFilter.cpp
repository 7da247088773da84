/*
 * Tests the removed mark first, then pairs each term with the values until one pair settles the
 * answer.
 */
#include "core/dataview/MatchesQueryFilter.h"

#include "core/values/TwContainerObject.h"
#include "core/values/TwNamedObject.h"

bool MatchesQueryFilter(const TwObject* object, const TwPropertyValueList& values, const TwPropertyQueryList& terms,
                        uint16_t type) {
    if ((type & TwQueryType::kWithRemoved) == 0) {
        const auto* stored = dynamic_cast<const TwContainerObject*>(object);
        if (stored != nullptr && stored->removed != 0) return false;
    }
    const bool all = (type & TwQueryType::kAllTerms) != 0;
    for (uint16_t t = terms.Count(); t > 0; --t) {
        const TwPropertyQuery* term = terms.At(t - 1);
        if (term == nullptr) continue;
        for (uint16_t v = values.Count(); v > 0; --v) {
            const TwPropertyValue* value = values.At(v - 1);
            if (value == nullptr) continue;
            if (value->handle != term->handle) {
                if (!all) return true;
                continue;
            }
            const TwValueHolder& held = value->Value;
            const bool holds = held.GetType()->Match(held.GetValue(), term->Operator, term->Value);
            // One failing pair settles all-terms mode as false, and one holding pair settles
            // any-term mode as true; other results let the search go on.
            if (holds != all) return holds;
        }
    }
    // Nothing settled it, which is also the case for an empty value list: true in all-terms mode,
    // false otherwise.
    return all;
}

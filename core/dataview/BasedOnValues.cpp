/*
 * Pairs each changed value with the one read before, by prefixing the property name, and later
 * splits the pairs again by that prefix alone.
 */
#include "core/dataview/BasedOnValues.h"

#include <string_view>

#include "core/values/TwPropertyLists.h"

void AppendBasedOnValue(TwPropertyValueList& values, const TwPropertyValue& read) {
    AppendPropertyValue(values, binding::UString(kBasedOnPrefix) + read.PropertyName, read.Value);
}

void TakeBasedOnValues(TwPropertyValueList& values, TwPropertyValueList& read) {
    constexpr std::u16string_view kPrefix(kBasedOnPrefix);
    for (uint16_t i = 0; i < values.Count();) {
        const TwPropertyValue& entry = *values.At(i);
        if (!entry.PropertyName.View().starts_with(kPrefix)) {
            ++i;
            continue;
        }
        // Copied before Remove, since entry refers into values. Removing moves the next value to
        // i, so i stays; advancing would skip one of two neighbours.
        AppendPropertyValue(read, binding::UString(entry.PropertyName.View().substr(kPrefix.size())), entry.Value);
        values.Remove(i);
    }
}

bool IsChangedMeanwhileRefusal(const binding::UString& reason) {
    return reason.View().starts_with(std::u16string_view(kChangedMeanwhile));
}

/*
 * Looks up the class's participants property, finds the values written to it by name and counts
 * each list in the type it would be stored as. The first list over the limit raises the exception,
 * so the check has to run before anything is stored.
 */
#include "core/dataview/RefuseTooManyParticipants.h"

#include <string>

#include "core/dataview/TwServerSettings.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"

void RefuseTooManyParticipants(const TwObjectClass* cls, const TwPropertyValueList& values, uint32_t limit) {
    if (cls == nullptr) return;
    const uint16_t handle = cls->FindProperty(binding::UString(u"Participants"));
    const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(handle);
    // A class without this property has nothing to limit.
    if (d == nullptr) return;
    for (uint16_t k = 0; k < values.Count(); ++k) {
        const TwPropertyValue& entry = *values.At(k);
        if (entry.PropertyName != d->GetName() || !entry.Value.HasValue()) continue;
        // A list sent as another type counts as it would be stored.
        TwValueHolder converted;
        // list may come to point at converted, which is therefore declared outside the branch and
        // lives until the count is taken.
        const TwValueHolder* list = &entry.Value;
        if (entry.Value.GetType() != d->GetType()) {
            d->GetType()->Convert(converted, entry.Value);
            list = &converted;
        }
        // Guards the cast below: a value that did not convert to the property's type, or a
        // property that is no sequence, is passed over.
        if (list->GetType() != d->GetType() || dynamic_cast<const TwSequenceType*>(d->GetType()) == nullptr) continue;
        const uint32_t count = static_cast<const TwValueList*>(list->GetValue())->Count();
        // The limit itself is allowed: with 500, a list of 500 passes and one of 501 raises.
        if (count <= limit) continue;
        throw binding::InvalidValueException(binding::Wide(
            "the item has " + std::to_string(count) + " participants, more than the " + std::to_string(limit) +
            " this server takes (" + TwServerSettings::kMaxParticipantsKey + ")"));
    }
}

/*
 * Orders a delivery against the stored copy by change counter alone, once both are known to name
 * the same organiser. Whatever cannot be ordered is reported as not stale, which leaves the
 * decision to the caller's other checks.
 */
#include "core/dataview/IsStaleDelivery.h"

#include "core/items/TwParticipant.h"
#include "core/items/TwScheduleItem.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"

bool IsStaleDelivery(const TwObject& stored, const TwPropertyValueList& values, bool cancel, uint32_t& storedVersion,
                     uint32_t& givenVersion) {
    const auto* item = dynamic_cast<const TwScheduleItem*>(&stored);
    const TwValueHolder* given = FindPropertyValueByName(values, binding::UString(u"OwnerVersion"));
    const TwValueHolder* owner = FindPropertyValueByName(values, binding::UString(u"Owner"));
    if (item == nullptr || given == nullptr || given->GetType() != GetUInt32Type() || given->GetValue() == nullptr ||
        owner == nullptr || owner->GetType() != GetTwParticipantClass() || owner->GetValue() == nullptr) {
        return false;
    }
    // Only a copy of the delivering organiser's item is ordered here; what
    // may write anything else is the rights' to say.
    const auto& organiser = *static_cast<const TwParticipant*>(owner->GetValue());
    if (!organiser.ResourceUid.IsSet() || !item->Owner.ResourceUid.IsSet() ||
        !IsSameScheduleUrl(*organiser.ResourceUid.Get(), *item->Owner.ResourceUid.Get())) {
        return false;
    }
    // The counters are written only from here on; after an earlier false the caller's variables
    // are unchanged.
    storedVersion = item->OwnerVersion;
    givenVersion = *static_cast<const uint32_t*>(given->GetValue());
    // With a stored counter of 4, a request carrying 4 is stale and one carrying 5 is not; a
    // cancel carrying 4 passes and one carrying 3 is stale.
    return cancel ? givenVersion < storedVersion : givenVersion <= storedVersion;
}

// Whether a delivered request or cancel is older than the copy it would
// write over. Each delivery carries the organiser's change counter of the
// item ("OwnerVersion": one more at each change its owner stores, replies
// taken in included) beside its change stamp; a copy keeps the counter of
// what it was last given, while its participant's own changes (his answer)
// leave the counter as it is. So a request goes over a copy only with a
// higher counter: one with the same counter is the copy's own version sent
// again (a re-send after a crash), which must not undo the answer given
// since, and a lower one was overtaken. A cancel carries the counter of the
// item it ends and is stale only below the copy's.
//
// The stamps are not compared: they are read off two servers' clocks.
#pragma once

#include <cstdint>

#include "core/values/TwPropertyValue.h"

class TwObject;

// stored: the live item; values: the delivery's, by name. The counters are
// written to storedVersion and givenVersion. False for an object that is
// no schedule item, for an item another organiser's than the delivery's (the
// rights decide what happens to it) and for values without a counter or an
// organiser (nothing to order by).
bool IsStaleDelivery(const TwObject& stored, const TwPropertyValueList& values, bool cancel, uint32_t& storedVersion,
                     uint32_t& givenVersion);

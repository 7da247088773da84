#include "core/dataview/IsOwnItem.h"

#include "core/dataview/TwScheduleServer.h"
#include "core/items/TwScheduleItem.h"

bool IsOwnItem(TwScheduleServer* server, const TwObject* item, const binding::UString& ownerUid) {
    const auto* scheduleItem = dynamic_cast<const TwScheduleItem*>(item);
    if (scheduleItem == nullptr || server == nullptr) return false;
    const binding::UString* url = scheduleItem->Owner.ResourceUid.Get();
    if (url == nullptr) return false;
    binding::UString uid;
    return ResolveLocalUserUrl(server, *url, uid) && uid == ownerUid;
}

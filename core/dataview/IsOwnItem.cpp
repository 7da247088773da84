/*
 * Links an item's Owner to a local user in both directions: the calendar URL is resolved to a uid
 * for the ownership test, and built from the user's login and the server's host and port for a new
 * item.
 */
#include "core/dataview/IsOwnItem.h"

#include "core/dataview/TwScheduleServer.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwResource.h"
#include "core/items/TwScheduleItem.h"
#include "core/remote/TwScheduleUrl.h"

bool IsOwnItem(TwScheduleServer* server, const TwObject* item, const binding::UString& ownerUid) {
    const auto* scheduleItem = dynamic_cast<const TwScheduleItem*>(item);
    if (scheduleItem == nullptr || server == nullptr) return false;
    const binding::UString* url = scheduleItem->Owner.ResourceUid.Get();
    if (url == nullptr) return false;
    binding::UString uid;
    return ResolveLocalUserUrl(server, *url, uid) && uid == ownerUid;
}

bool NamesNoOwner(const TwParticipant& owner) {
    const binding::UString* url = owner.ResourceUid.Get();
    return (url == nullptr || url->IsEmpty()) && owner.Address.IsEmpty();
}

// Sets only these four fields; whatever else out holds stays as the caller passed it.
void MakeOwnerParticipant(const TwScheduleServer& server, const TwResource& user, TwParticipant& out) {
    out.Name = user.Name;
    out.Address = user.EMail;
    binding::UString url;
    MakeScheduleUrl(url, server.GetHostName(), server.GetPort(), user.Login, binding::UString());
    out.ResourceUid.Set(url);
    out.Role = TwParticipantRole::kOrganiser;
}

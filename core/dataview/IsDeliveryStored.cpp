/*
 * Finds the sender's own stored item and compares it with what a delivery carries. The sender is
 * read from the delivery (its first participant for a reply, its owner otherwise) and resolved to
 * a local uid, which picks the calendar that is searched for the item. A reply is then decided by
 * the answer in the sender's entry. A request or cancel is decided by the pair of change counter
 * and stamp, a cancel also by whether the recipient is still listed.
 */
#include "core/dataview/IsDeliveryStored.h"

#include <utility>

#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwScheduleItem.h"
#include "core/items/TwTimeZone.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/remote/XScheduleWriteContainer.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwValueHolder.h"
#include "platform/osl/mutex.h"

namespace {

using binding::UString;

// The participant held by value, or the first of a held participant list.
const TwParticipant* HeldParticipant(const TwValueHolder* held) {
    if (held == nullptr || held->GetValue() == nullptr) return nullptr;
    // The type is compared before each cast, because GetValue gives an untyped pointer; a list of
    // other elements counts as no participant.
    if (held->GetType() == GetTwParticipantClass()) return static_cast<const TwParticipant*>(held->GetValue());
    const auto* sequence = dynamic_cast<const TwSequenceType*>(held->GetType());
    if (sequence == nullptr || sequence->GetElementType() != GetTwParticipantClass()) return nullptr;
    const auto& list = *static_cast<const TwValueList*>(held->GetValue());
    return list.Count() > 0 ? TwStructAt<TwParticipant>(list, 0) : nullptr;
}

// Whether the participant URL entry names the calendar recipient: the same
// URL, or for this server's users (whose deliveries name no port) the same
// user.
bool NamesCalendar(TwScheduleServer& server, const UString& entry, const UString& recipient) {
    if (IsSameScheduleUrl(entry, recipient)) return true;
    UString host, port, user, path;
    // The comparison by user alone is open only to a recipient without a port. One that names a
    // port, or does not parse, has to match as a whole URL.
    if (!ParseScheduleUrl(recipient, host, port, user, path) || !port.IsEmpty()) return false;
    UString uid, entryHost, entryPort, entryUser, entryPath;
    // The entry must first resolve to a user of this server, since the same user name on another
    // host is somebody else.
    return ResolveLocalUserUrl(&server, entry, uid) &&
           ParseScheduleUrl(entry, entryHost, entryPort, entryUser, entryPath) && entryUser == user;
}

// The item's change counter and stamp, the stamp in UTC as a delivery of it
// gives it.
std::pair<uint32_t, tools::DateTime> OrderOf(TwScheduleServer& server, const TwScheduleItem& item) {
    tools::DateTime stamp = item.LastModified;
    // Works on a copy, so the stored item keeps its local stamp. Without the zone container or the
    // item's zone the stamp is compared as stored.
    if (TwStoredContainer* zones = server.GetBaseContainer(UString(TwScheduleServer::kTimeZonesName), UString())) {
        if (const auto* zone = dynamic_cast<const TwTimeZone*>(zones->FindByUid(item.TimeZoneUid))) zone->ToUtc(stamp);
    }
    return {item.OwnerVersion, stamp};
}

// The delivery's counter and stamp; false without a counter.
bool OrderOf(const TwPropertyValueList& values, std::pair<uint32_t, tools::DateTime>& out) {
    const TwValueHolder* version = FindPropertyValueByName(values, UString(u"OwnerVersion"));
    if (version == nullptr || version->GetType() != GetUInt32Type() || version->GetValue() == nullptr) return false;
    out.first = *static_cast<const uint32_t*>(version->GetValue());
    const TwValueHolder* stamp = FindPropertyValueByName(values, UString(u"LastModified"));
    // A missing or unreadable stamp does not fail the delivery, as the counter alone can still
    // order it; a default stamp takes its place.
    if (stamp == nullptr || !ExtractDateTime(*stamp, out.second)) out.second = tools::DateTime();
    return true;
}

}  // namespace

bool IsDeliveryStored(TwScheduleServer& server, uint16_t kind, const UString& container, const UString& uid,
                      const UString& recipient, const TwPropertyValueList& values) {
    const TwParticipant* sender =
        HeldParticipant(FindPropertyValueByName(values, UString(kind == TwSendKind::kReply ? u"Participants" : u"Owner")));
    UString senderUid;
    if (sender == nullptr || !sender->ResourceUid.IsSet() ||
        !ResolveLocalUserUrl(&server, *sender->ResourceUid.Get(), senderUid)) {
        return false;
    }
    TwStoredContainer* calendar = server.GetBaseContainer(container, senderUid);
    if (calendar == nullptr) return false;
    // Held until the return, because item points into the calendar and its fields and participants
    // are read below.
    osl::Guard guard(server.GetLock());
    const auto* item = dynamic_cast<const TwScheduleItem*>(calendar->FindByUid(uid));
    // An item can still be found by its uid while it is marked removed; here that counts as gone.
    const bool live = item != nullptr && item->removed == 0;
    if (kind == TwSendKind::kReply) {
        if (!live) return false;
        for (uint16_t i = 0; i < item->Participants.Count(); ++i) {
            const TwParticipant* entry = item->Participants.At(i);
            if (entry == nullptr || !entry->ResourceUid.IsSet() ||
                !IsSameScheduleUrl(*entry->ResourceUid.Get(), *sender->ResourceUid.Get())) {
                continue;
            }
            // The first entry with the sender's URL decides. An older answer still in it means
            // that the reply's change did not get stored.
            return entry->State == sender->State && entry->Notes == sender->Notes;
        }
        return false;
    }
    // With the item gone the cancel's change is complete, so no counter is needed.
    if (kind == TwSendKind::kCancel && !live) return true;
    std::pair<uint32_t, tools::DateTime> given;
    // live is tested first because item may be null. Pairs compare the counter, then the stamp:
    // stored (5, 10:00) is later than given (4, 12:00) and passes, but against given (5, 10:30) it
    // is older and the answer is false.
    if (!live || !OrderOf(values, given) || OrderOf(server, *item) < given) return false;
    if (kind != TwSendKind::kCancel) return true;
    for (uint16_t i = 0; i < item->Participants.Count(); ++i) {
        const TwParticipant* entry = item->Participants.At(i);
        // An entry of the recipient that no longer asks for updates does not count against the
        // cancel.
        if (entry != nullptr && entry->UpdateCalendar != 0 && entry->ResourceUid.IsSet() &&
            NamesCalendar(server, *entry->ResourceUid.Get(), recipient)) {
            return false;
        }
    }
    return true;
}

/*
 * Converts item times between the view's zone and the item's zone and fills in what an insert
 * lacks. CheckWrite first settles the target zone and whether the times are dates, then makes one
 * backward pass that removes entries and rewrites times, and last appends the zone, access level
 * and owner it decided on. CompleteRead makes the opposite conversion. Both ask the virtual
 * HoldsDates, so a derived class can exempt an item from conversion.
 */
#include "core/dataview/TwClientTaskHandler.h"

#include "core/dataview/IsOwnItem.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwResource.h"
#include "core/items/TwScheduleItem.h"
#include "core/items/TwTimeZone.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"

using binding::UString;

namespace {

constexpr tools::DateTime kNoDateStandIn{tools::Date(1970, 1, 1), tools::Time(0)};

uint16_t Handle(const char16_t* name) { return GetTwScheduleItemClass()->FindProperty(UString(name)); }

struct Handles {
    uint16_t timeZoneUid = Handle(u"TimeZoneUid");
    uint16_t owner = Handle(u"Owner");
    uint16_t accessLevel = Handle(u"AccessLevel");
};

// Built on first use rather than at start-up, because the lookups need the item class.
const Handles& H() {
    static const Handles handles;
    return handles;
}

// Matching by name as well catches entries whose handle was never resolved.
bool IsOf(const TwPropertyValue& entry, uint16_t handle, const char16_t* name) {
    return static_cast<uint16_t>(entry.handle) == handle || entry.PropertyName == UString(name);
}

// An Owner entry that names nobody (an import without an organiser sends
// one) or that no participant is made of: the container would leave the
// item without an owner, so it counts as no Owner at all.
bool OwnerEntryNamesNobody(const TwPropertyValue& entry) {
    TwObjectClass* cls = GetTwParticipantClass();
    TwValueHolder owner;
    cls->Convert(owner, entry.Value);
    // The type test has to come first: a value that did not convert holds no participant, and the
    // cast relies on there being one.
    return owner.GetType() != cls || NamesNoOwner(*static_cast<const TwParticipant*>(owner.GetValue()));
}

// Whether two zones are the one zone (the view may hold its own copy).
bool SameZone(const TwTimeZone* a, const TwTimeZone* b) {
    // Two missing zones count as the same; a missing zone never equals a real one.
    if (a == b) return true;
    return a != nullptr && b != nullptr && a->Uid == b->Uid;
}

void AppendValue(TwPropertyValueList& values, const char16_t* name, uint16_t handle, const TwValueHolder& value) {
    TwPropertyValue* entry = values.Append();
    if (entry == nullptr) return;
    entry->PropertyName = UString(name);
    entry->handle = static_cast<int16_t>(handle);
    entry->Value = value;
}

}  // namespace

TwClientTaskHandler::TwClientTaskHandler(TwScheduleServer* server, TwContainer* rightsFilter,
                                         TwStoredContainer* timeZones, const UString& ownerUid)
    : timeZones_(timeZones),
      ownerUid_(ownerUid),
      rightsFilter_(rightsFilter),
      server_(server),
      resources_(server != nullptr
                     ? server->GetBaseContainer(UString(TwScheduleServer::kResourcesName), UString())
                     : nullptr) {}

TwResource* TwClientTaskHandler::FindOwnerRecord() const {
    if (resources_ == nullptr) return nullptr;
    auto* record = dynamic_cast<TwResource*>(resources_->FindByUid(ownerUid_));
    // A record marked removed counts as none, so an insert for such an owner gets no defaults.
    return record != nullptr && record->removed == 0 ? record : nullptr;
}

const TwTimeZone* TwClientTaskHandler::FindZone(const UString& uid) const {
    if (timeZones_ == nullptr) return nullptr;
    return dynamic_cast<const TwTimeZone*>(timeZones_->FindByUid(uid));
}

void TwClientTaskHandler::CheckWrite(TwObject* object, TwPropertyValueList& values, uint16_t) {
    const TwTimeZone* view = GetViewTimeZone();
    const TwTimeZone* zone = nullptr;
    // An update that names no zone keeps the stored item's; for an insert the cast gives null.
    if (const auto* item = dynamic_cast<const TwScheduleItem*>(object)) zone = FindZone(item->TimeZoneUid);
    for (uint16_t i = 0; i < values.Count(); ++i) {
        const TwPropertyValue* entry = values.At(i);
        if (!IsOf(*entry, H().timeZoneUid, u"TimeZoneUid")) continue;
        // The first entry is the one the container would apply.
        TwValueHolder text;
        GetUStringType()->Convert(text, entry->Value);
        UString uid;
        // A uid that is not stored gives null, and the write then falls back to the view's zone
        // below.
        zone = ExtractUString(text, uid) ? FindZone(uid) : nullptr;
        break;
    }
    // From here on a null zone means no conversion: the times stay as the view gave them.
    if (SameZone(zone, view)) zone = nullptr;
    const bool dates = HoldsDates(object, &values);

    bool hasOwner = false;
    bool hasAccessLevel = false;
    for (uint16_t i = values.Count(); i > 0; --i) {
        TwPropertyValue* entry = values.At(i - 1);
        hasAccessLevel = hasAccessLevel || IsOf(*entry, H().accessLevel, u"AccessLevel");
        if (IsOf(*entry, H().owner, u"Owner")) {
            if (OwnerEntryNamesNobody(*entry)) {
                values.Remove(static_cast<uint16_t>(i - 1));
                continue;
            }
            hasOwner = true;
        }
        if (IsOf(*entry, H().timeZoneUid, u"TimeZoneUid")) {
            // All zone entries go: the container applies the first it finds, which would otherwise
            // be the client's and not the one appended below.
            values.Remove(static_cast<uint16_t>(i - 1));
            continue;
        }
        tools::DateTime time;
        if (!ExtractDateTime(entry->Value, time)) continue;
        // Replaced before the conversion, so that the zones are given a real calendar date.
        if (!time.GetDate().IsValid()) time = kNoDateStandIn;
        if (zone != nullptr && view != nullptr && !dates) {
            // With the view at UTC+2 and the item's zone at UTC-5, a written 10:00 becomes 08:00
            // UTC and is stored as 03:00.
            view->ToUtc(time);
            zone->ToLocalTime(time);
        }
        InsertDateTime(entry->Value, time);
    }

    // Every write names the zone its times now refer to.
    if (const TwTimeZone* named = zone != nullptr ? zone : view) {
        TwValueHolder uid;
        InsertUString(uid, named->Uid);
        AppendValue(values, u"TimeZoneUid", H().timeZoneUid, uid);
    }
    if (object != nullptr) return;

    const TwResource* owner = FindOwnerRecord();
    if (owner == nullptr) return;
    if (!hasAccessLevel) {
        TwValueHolder level;
        InsertUInt16(level, owner->DefaultAccessLevel);
        AppendValue(values, u"AccessLevel", H().accessLevel, level);
    }
    if (!hasOwner) {
        TwParticipant organiser;
        // server_ cannot be null here: an owner record is found through resources_, which is null
        // without a server.
        MakeOwnerParticipant(*server_, *owner, organiser);
        TwValueHolder value;
        InsertParticipant(value, organiser);
        AppendValue(values, u"Owner", H().owner, value);
    }
}

bool TwClientTaskHandler::HoldsDates(const TwObject*, const TwPropertyValueList*) const { return false; }

void TwClientTaskHandler::PrepareRead(State&, TwObject*, TwPropertyNameList&) {}

void TwClientTaskHandler::CompleteRead(State&, TwObject* object, TwPropertyValueList& values,
                                       const TwPropertyNameList*) {
    const TwTimeZone* view = GetViewTimeZone();
    const auto* item = dynamic_cast<const TwScheduleItem*>(object);
    if (view == nullptr || item == nullptr || HoldsDates(object, nullptr)) return;
    bool looked = false;
    const TwTimeZone* zone = nullptr;
    for (uint16_t i = values.Count(); i > 0; --i) {
        TwPropertyValue* entry = values.At(i - 1);
        tools::DateTime time;
        if (!ExtractDateTime(entry->Value, time)) continue;
        if (!looked) {
            // Looked up when the first time turns up, so a read without times costs no lookup.
            // Nothing has been converted yet at this point, so the early return leaves no
            // half-converted list.
            zone = FindZone(item->TimeZoneUid);
            if (SameZone(zone, view)) return;
            looked = true;
        }
        // An item without a stored zone holds UTC.
        if (zone != nullptr) zone->ToUtc(time);
        // Undoes CheckWrite: 03:00 stored in a zone at UTC-5 is 08:00 UTC and reads as 10:00 in a
        // view at UTC+2.
        view->ToLocalTime(time);
        InsertDateTime(entry->Value, time);
    }
}

#include "core/dataview/TwItemRightsHandler.h"

#include <memory>
#include <string>
#include <unordered_map>

#include "core/dataview/CanonicalizeScheduleHost.h"
#include "core/dataview/IsOwnItem.h"
#include "core/dataview/MergeParticipantLists.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwSendBatch.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/dataview/TwVirtualProperties.h"
#include "core/dataview/TwWriteRefusals.h"
#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwResource.h"
#include "core/items/TwScheduleItem.h"
#include "core/items/TwTask.h"
#include "core/items/TwTimeZone.h"
#include "core/remote/XScheduleWriteContainer.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyLists.h"

using binding::UString;

namespace {

constexpr uint16_t kReplyFlags = 2;

uint16_t Handle(TwObjectClass* cls, const char16_t* name) { return cls->FindProperty(UString(name)); }

uint16_t ParticipantsHandle() {
    static const uint16_t handle = Handle(GetTwScheduleItemClass(), u"Participants");
    return handle;
}
uint16_t OwnerHandle() {
    static const uint16_t handle = Handle(GetTwScheduleItemClass(), u"Owner");
    return handle;
}
uint16_t BusyTypeHandle() {
    static const uint16_t handle = Handle(GetTwEventClass(), u"BusyType");
    return handle;
}
uint16_t DayEventHandle() {
    static const uint16_t handle = Handle(GetTwEventClass(), u"DayEvent");
    return handle;
}
uint16_t CompletionDateHandle() {
    static const uint16_t handle = Handle(GetTwTaskClass(), u"CompletionDate");
    return handle;
}
uint16_t CompletionPercentageHandle() {
    static const uint16_t handle = Handle(GetTwTaskClass(), u"CompletionPercentage");
    return handle;
}
uint16_t TimeZoneUidHandle() {
    static const uint16_t handle = Handle(GetTwScheduleItemClass(), u"TimeZoneUid");
    return handle;
}
uint16_t RemindersHandle() {
    static const uint16_t handle = Handle(GetTwEventClass(), u"Reminders");
    return handle;
}
uint16_t LastModifiedHandle() {
    static const uint16_t handle = Handle(GetTwScheduleItemClass(), u"LastModified");
    return handle;
}

// Why a change of an item another calendar organises was not kept.
constexpr char16_t kOrganisedElsewhere[] =
    u"the item is organised in another calendar: here only your own answer, your notes, reminders and access "
    u"level, and the completion of a task you are responsible for can be changed";

// Why a delivery was not kept, as the sender and this server's log read it.
constexpr char16_t kOrganiser[] = u"the delivered item's organiser";
constexpr char16_t kReplier[] = u"the reply's participant";
constexpr char16_t kNamesNobody[] = u" names no calendar";
constexpr char16_t kNotAnotherUser[] = u" is no other user of this server, so this server did not send it";
constexpr char16_t kLocalSender[] = u" is a user of this server: only this server delivers for him";
constexpr char16_t kSenderElsewhere[] = u" is not on the server that delivered it";
constexpr char16_t kOrganisedHere[] =
    u"the item is organised in this calendar: a delivery from another calendar does not change it";
constexpr char16_t kOtherOrganiser[] =
    u"the stored item has another organiser than the delivered one: a delivery changes only its organiser's items";
constexpr char16_t kReplyNotOwn[] = u"a reply changes only an item organised in this calendar";
constexpr char16_t kReplierNotInvited[] = u"the reply's participant is not among the item's participants";
constexpr char16_t kDeliveryAccountCalendar[] = u"the interoperability account's calendar takes no deliveries";

constexpr char16_t kNotYourCalendar[] = u"the calendar is another's: its items are not yours to remove";
constexpr char16_t kMayNotRemoveForeign[] =
    u"the item is organised in another calendar, and your account may not remove others' items";

// The organiser's calendar URL a delivered item carries; empty when none.
UString DeliveredOrganiser(const TwPropertyValueList& values, uint16_t ownerHandle) {
    const TwValueHolder* held = FindPropertyValueByHandle(values, ownerHandle);
    if (held == nullptr) return UString();
    TwValueHolder converted;
    GetTwParticipantClass()->Convert(converted, *held);
    if (converted.GetType() != GetTwParticipantClass()) return UString();
    const auto* owner = static_cast<const TwParticipant*>(converted.GetValue());
    return owner->ResourceUid.IsSet() ? *owner->ResourceUid.Get() : UString();
}

// The participant list a holder carries; null for any other value.
const TwValueList* ParticipantListOf(const TwValueHolder* holder) {
    if (holder == nullptr || holder->GetType() != TwStructSequenceType<TwParticipant>()) return nullptr;
    return static_cast<const TwValueList*>(holder->GetValue());
}

bool ListHoldsText(const TwValueList& list, const UString& text) {
    if (list.GetElementType() != GetUStringType()) return false;
    for (uint16_t i = 0; i < list.Count(); ++i) {
        if (*static_cast<const UString*>(list.GetObject(i)) == text) return true;
    }
    return false;
}

void BlankValue(TwPropertyValue& entry) { entry.Value = TwValueHolder(); }

// Takes out of values (handles resolved for cls) every value of a per-user
// property.
void DropPerUserValues(const TwObjectClass* cls, TwPropertyValueList& values) {
    for (uint16_t i = values.Count(); i > 0; --i) {
        const TwPropertyValue* v = values.At(i - 1);
        if (TwVirtualProperty::IsVirtual(v->handle)) continue;
        const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(static_cast<uint16_t>(v->handle));
        if (d != nullptr && (d->GetFlags() & TwPropertyFlags::kPerUser) != 0) values.Remove(static_cast<uint16_t>(i - 1));
    }
}

// Whether every entry of given equals one of list.
bool EveryEntryIn(const TwValueList& given, const TwValueList& list) {
    if (given.GetElementType() != list.GetElementType()) return false;
    for (uint16_t i = 0; i < given.Count(); ++i) {
        bool found = false;
        for (uint16_t k = 0; k < list.Count() && !found; ++k) {
            found = list.GetElementType()->Equals(given.GetObject(i), list.GetObject(k));
        }
        if (!found) return false;
    }
    return true;
}

// Whether the entry would change the item: a value of one of its properties
// that converts to the property's type and differs from what the item holds
// (a value that does not convert is left alone by the container too).
bool Changes(const TwObject& item, const TwPropertyValue& entry) {
    const TwPropertyDescriptor* d = item.GetClass()->GetPropertyDescriptor(static_cast<uint16_t>(entry.handle));
    if (d == nullptr) return false;
    TwNamedObject* type = d->GetType();
    TwValueHolder converted;
    type->Convert(converted, entry.Value);
    return converted.GetType() == type && !type->Equals(d->MemberOf(item), converted.GetValue());
}

}  // namespace

TwItemRightsHandler::TwItemRightsHandler(TwScheduleServer* server, TwStoredContainer* resources,
                                         const UString& containerName, const UString& ownerUid,
                                         const UString& viewerUid)
    : server_(server),
      resources_(resources),
      containerName_(containerName),
      ownerUid_(ownerUid),
      viewerUid_(viewerUid) {
    UpdateRights();
    if (resources_ != nullptr) resources_->AddListener(this);
}

TwItemRightsHandler::~TwItemRightsHandler() {
    if (resources_ != nullptr) resources_->RemoveListener(this);
}

TwResource* TwItemRightsHandler::FindRecord(const UString& uid, const TwObject* leaving) const {
    if (resources_ == nullptr) return nullptr;
    auto* record = dynamic_cast<TwResource*>(resources_->FindByUid(uid));
    return record != nullptr && record->removed == 0 && record != leaving ? record : nullptr;
}

void TwItemRightsHandler::UpdateRights(const TwObject* leaving) {
    Rights rights;
    if (const TwResource* viewer = FindRecord(viewerUid_, leaving)) {
        rights.superAdministrator = viewer->IsSuperAdministrator != 0;
        rights.mayRemoveForeignItems = viewer->MayRemoveForeignItems != 0;
    }
    const TwResource* owner = FindRecord(ownerUid_, leaving);
    // Whatever its record says, the delivery account writes only what the
    // deliveries ask (DeliveryRefusal).
    rights.delivery = viewerUid_ == UString(TwScheduleServer::kInteroperabilityUid);
    if (rights.delivery) rights.superAdministrator = rights.mayRemoveForeignItems = false;
    rights.fullAccess = rights.delivery || rights.superAdministrator || viewerUid_ == ownerUid_ ||
                        (owner != nullptr && ListHoldsText(owner->Designates, viewerUid_));
    if (rights.fullAccess) {
        rights.viewPublic = rights.viewConfidential = rights.viewPrivate = kViewAll;
    } else if (owner != nullptr) {
        owner->GetAccessRights(viewerUid_, rights.viewPublic, rights.viewConfidential, rights.viewPrivate);
    }
    std::lock_guard guard(lock_);
    rights_ = rights;
}

TwItemRightsHandler::Rights TwItemRightsHandler::GetRights() const {
    std::lock_guard guard(lock_);
    return rights_;
}

uint16_t TwItemRightsHandler::ViewLevel(const TwObject* item, const Rights& rights) {
    const auto* scheduleItem = dynamic_cast<const TwScheduleItem*>(item);
    uint16_t level = kViewNothing;
    switch (scheduleItem != nullptr ? scheduleItem->AccessLevel : 0) {
        case TwAccessLevel::kPrivate: level = rights.viewPrivate; break;
        case TwAccessLevel::kPublic: level = rights.viewPublic; break;
        case TwAccessLevel::kConfidential: level = rights.viewConfidential; break;
        default: break;
    }
    // A level the owner's record holds outside 1..3 shows nothing rather
    // than everything.
    return level == kViewAll || level == kViewBusyTimes ? level : kViewNothing;
}

void TwItemRightsHandler::SetDeliverer(bool local, const std::string& peerHost) {
    std::lock_guard guard(lock_);
    localDeliverer_ = local;
    peerHost_ = peerHost;
}

UString TwItemRightsHandler::SenderRefusal(const UString& url, const char16_t* who) const {
    bool local = false;
    std::string peerHost;
    {
        std::lock_guard guard(lock_);
        local = localDeliverer_;
        peerHost = peerHost_;
    }
    if (url.IsEmpty()) return UString(who) + UString(kNamesNobody);
    UString uid;
    const bool here = ResolveLocalUserUrl(server_, url, uid);
    if (local) {
        // This server sends only its users' own items and answers, to
        // others' calendars.
        return here && uid != ownerUid_ ? UString() : UString(who) + UString(kNotAnotherUser);
    }
    if (here) return UString(who) + UString(kLocalSender);
    UString host, port, user, path;
    if (!ParseScheduleUrl(url, host, port, user, path) || peerHost.empty() || binding::Narrow(host) != peerHost ||
        !server_->GetSettings().IsPeerServer(binding::Narrow(host), binding::Narrow(port))) {
        return UString(who) + UString(kSenderElsewhere);
    }
    return UString();
}

UString TwItemRightsHandler::DeliveryRefusal(const TwObject* object, const TwPropertyValueList& values,
                                             DeliveryKind kind) const {
    // The account every server delivers as keeps no calendar of its own:
    // nothing sent to it reaches anybody.
    if (ownerUid_ == UString(TwScheduleServer::kInteroperabilityUid)) return UString(kDeliveryAccountCalendar);
    if (kind == DeliveryKind::kReply) {
        if (object == nullptr || !IsOwn(object)) return UString(kReplyNotOwn);
        // The answer is the first entry's (KeepParticipantValues).
        const TwValueList* given = ParticipantListOf(FindPropertyValueByHandle(values, ParticipantsHandle()));
        const TwParticipant* first = given != nullptr && given->Count() > 0 ? TwStructAt<TwParticipant>(*given, 0) : nullptr;
        const UString replier = first != nullptr && first->ResourceUid.IsSet() ? *first->ResourceUid.Get() : UString();
        const UString refusal = SenderRefusal(replier, kReplier);
        if (!refusal.IsEmpty()) return refusal;
        // Only one of those the organiser invited answers.
        const auto* item = dynamic_cast<const TwScheduleItem*>(object);
        for (uint16_t i = 0; item != nullptr && i < item->Participants.Count(); ++i) {
            const TwParticipant* p = item->Participants.At(i);
            if (p != nullptr && p->ResourceUid.IsSet() && IsSameScheduleUrl(*p->ResourceUid.Get(), replier)) {
                return UString();
            }
        }
        return UString(kReplierNotInvited);
    }
    const UString organiser = DeliveredOrganiser(values, OwnerHandle());
    const UString refusal = SenderRefusal(organiser, kOrganiser);
    if (!refusal.IsEmpty() || object == nullptr) return refusal;
    if (IsOwn(object)) return UString(kOrganisedHere);
    const auto* stored = dynamic_cast<const TwScheduleItem*>(object);
    const UString* storedOrganiser = stored != nullptr ? stored->Owner.ResourceUid.Get() : nullptr;
    if (storedOrganiser == nullptr || !IsSameScheduleUrl(*storedOrganiser, organiser)) return UString(kOtherOrganiser);
    return UString();
}

bool TwItemRightsHandler::IsOwn(const TwObject* item) const { return IsOwnItem(server_, item, ownerUid_); }

bool TwItemRightsHandler::NamesOwner(const UString& url) const {
    UString uid;
    return ResolveLocalUserUrl(server_, url, uid) && uid == ownerUid_;
}

// ---- notices ----

void TwItemRightsHandler::ObjectChanged(TwObject* object, const TwPropertyValueList& previous,
                                        const TwPropertyValueList&) {
    // Any record: a change of uid may make one the owner's or the viewer's,
    // or end that. Computing the rights costs two look-ups by uid.
    if (dynamic_cast<const TwResource*>(object) != nullptr) {
        UpdateRights();
        return;
    }
    auto* item = dynamic_cast<TwScheduleItem*>(object);
    if (item == nullptr || !GetRights().fullAccess || !IsOwn(item)) return;
    const TwValueList* before = ParticipantListOf(FindPropertyValueByName(previous, UString(u"Participants")));
    Distribute(*item, &item->Participants, before != nullptr ? before : &item->Participants);
}

void TwItemRightsHandler::ObjectInserted(TwObject* object) {
    if (dynamic_cast<const TwResource*>(object) != nullptr) {
        // A record made after the calendar was opened may be its owner's or
        // the viewer's (a revived one, say): the rights follow it.
        UpdateRights();
        return;
    }
    auto* item = dynamic_cast<TwScheduleItem*>(object);
    if (item == nullptr || !GetRights().fullAccess || !IsOwn(item)) return;
    Distribute(*item, &item->Participants, nullptr);
}

void TwItemRightsHandler::ObjectRemoved(TwObject* object) {
    if (dynamic_cast<const TwResource*>(object) != nullptr) {
        // A removed owner or viewer keeps no rights here. Told before the
        // record is marked: computed without it.
        UpdateRights(object);
        return;
    }
    auto* item = dynamic_cast<TwScheduleItem*>(object);
    if (item == nullptr || !GetRights().fullAccess || !IsOwn(item)) return;
    Distribute(*item, nullptr, &item->Participants);
}

// ---- delivery to other calendars ----

UString TwItemRightsHandler::OwnerEMail() const {
    const TwResource* owner = FindRecord(ownerUid_);
    return owner != nullptr ? owner->EMail : UString();
}

binding::Sequence TwItemRightsHandler::MessageData(const TwScheduleItem& item, const UString& ownerEMail,
                                                   const TwParticipant* onlyEntry) const {
    const TwObjectClass* cls = item.GetClass();
    const TwTimeZone* zone = nullptr;
    if (TwStoredContainer* zones = server_->GetBaseContainer(UString(TwScheduleServer::kTimeZonesName), UString())) {
        zone = dynamic_cast<const TwTimeZone*>(zones->FindByUid(item.TimeZoneUid));
    }
    TwPropertyValueList values;
    for (uint16_t h = 0; h < cls->GetPropertyCount(); ++h) {
        const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(h);
        // Per-user values (access level, reminders) stay home.
        if (d == nullptr || (d->GetFlags() & TwPropertyFlags::kPerUser) != 0) continue;
        TwValueHolder value;
        if (h == OwnerHandle()) {
            // The organiser's address as his record has it, on the copy sent
            // only: the stored item is not changed behind its stream.
            TwParticipant owner(item.Owner);
            owner.Address = ownerEMail;
            InsertParticipant(value, owner);
        } else if (h == ParticipantsHandle() && onlyEntry != nullptr) {
            TwParticipantList one;
            one.Append(*onlyEntry);
            InsertParticipantList(value, one);
        } else if (!item.GetPropertyValue(h, value)) {
            continue;
        }
        tools::DateTime time;
        if (zone != nullptr && ExtractDateTime(value, time)) {
            zone->ToUtc(time);
            InsertDateTime(value, time);
        }
        TwPropertyValue* entry = values.Append();
        if (entry == nullptr) break;
        entry->PropertyName = d->GetName();
        entry->handle = static_cast<int16_t>(h);
        entry->Value = value;
    }
    binding::Sequence data;
    PropertyValuesToRox(values, data, cls);
    return data;
}

void TwItemRightsHandler::Distribute(TwScheduleItem& item, const TwValueList* current, const TwValueList* previous) {
    // Changes made beneath every view's rights filter (the server's own
    // upkeep) open no batch and are not distributed.
    if (!TwSendBatch::IsOpen()) return;
    const UString container(dynamic_cast<const TwTask*>(&item) != nullptr ? u"Tasks" : u"Events");
    const UString ownerUrl = item.Owner.ResourceUid.IsSet() ? *item.Owner.ResourceUid.Get() : UString();
    auto wantsUpdates = [&](const TwParticipant* p) {
        return p != nullptr && p->UpdateCalendar != 0 && p->ResourceUid.IsSet() && !p->ResourceUid.Get()->IsEmpty() &&
               !IsSameScheduleUrl(*p->ResourceUid.Get(), ownerUrl);
    };
    // The item once, whatever the number of its participants: every
    // message shares it.
    std::shared_ptr<const binding::Sequence> data;
    auto queue = [&](const TwParticipant& p, uint16_t kind) {
        if (!data) data = std::make_shared<const binding::Sequence>(MessageData(item, OwnerEMail(), nullptr));
        UString url = *p.ResourceUid.Get();
        NormalizeLocalUrl(server_, url);
        TwSendBatch::Queue({url, container, kind, item.Uid, data});
    };
    for (uint16_t i = current != nullptr ? current->Count() : 0; i > 0; --i) {
        const TwParticipant* p = TwStructAt<TwParticipant>(*current, static_cast<uint16_t>(i - 1));
        if (wantsUpdates(p)) queue(*p, TwSendKind::kRequest);
    }
    if (previous == nullptr || previous->Count() == 0) return;
    // Whether each calendar still wants updates: its last entry in current
    // decides, found by key rather than by comparing every pair.
    std::unordered_map<std::u16string, bool> stillWanted;
    for (uint16_t j = 0; current != nullptr && j < current->Count(); ++j) {
        const TwParticipant* c = TwStructAt<TwParticipant>(*current, j);
        if (c != nullptr && c->ResourceUid.IsSet()) stillWanted[ScheduleUrlKey(*c->ResourceUid.Get())] = c->UpdateCalendar != 0;
    }
    for (uint16_t i = previous->Count(); i > 0; --i) {
        const TwParticipant* p = TwStructAt<TwParticipant>(*previous, static_cast<uint16_t>(i - 1));
        if (!wantsUpdates(p)) continue;
        const auto still = stillWanted.find(ScheduleUrlKey(*p->ResourceUid.Get()));
        if (still == stillWanted.end() || !still->second) queue(*p, TwSendKind::kCancel);
    }
}

void TwItemRightsHandler::SendReply(TwScheduleItem& item, const TwParticipant& entry) {
    if (!item.Owner.ResourceUid.IsSet()) return;
    UString url = *item.Owner.ResourceUid.Get();
    NormalizeLocalUrl(server_, url);
    TwParticipant reply(entry);
    reply.Address = OwnerEMail();
    TwSendBatch::Message message{url,
                                 UString(dynamic_cast<const TwTask*>(&item) != nullptr ? u"Tasks" : u"Events"),
                                 TwSendKind::kReply, item.Uid,
                                 std::make_shared<const binding::Sequence>(MessageData(item, reply.Address, &reply))};
    // Only the writer's own filter asks for a reply: without a batch it goes now.
    if (!TwSendBatch::Queue(message)) TwSendBatch::Send(message);
}

// ---- rights ----

uint16_t TwItemRightsHandler::GetAccessMode(TwObject* object) {
    const Rights rights = GetRights();
    const uint16_t level = ViewLevel(object, rights);
    uint16_t mode = 0;
    if (level == kViewAll) mode = TwAccessMode::kFullView;
    if (level == kViewBusyTimes) mode = TwAccessMode::kBusyTimes;
    if (!rights.fullAccess) return mode;
    if (rights.superAdministrator || IsOwn(object)) return static_cast<uint16_t>(mode | TwAccessMode::kOwnerRights);
    if (rights.mayRemoveForeignItems) mode |= TwAccessMode::kMayRemove;
    const auto* item = dynamic_cast<const TwScheduleItem*>(object);
    if (item == nullptr) return mode;
    for (uint16_t i = 0; i < item->Participants.Count(); ++i) {
        const TwParticipant* p = item->Participants.At(i);
        if (p == nullptr || !p->ResourceUid.IsSet() || !NamesOwner(*p->ResourceUid.Get())) continue;
        return static_cast<uint16_t>(mode | (p->Role == TwParticipantRole::kResponsible ? TwAccessMode::kResponsible
                                                                                         : TwAccessMode::kParticipant));
    }
    return mode;
}

void TwItemRightsHandler::FilterValues(TwObject* object, TwPropertyValueList& values) {
    const Rights rights = GetRights();
    if (rights.superAdministrator) return;
    const uint16_t level = ViewLevel(object, rights);
    if (level == kViewAll) {
        // Reminders are the calendar user's own (their texts may name his
        // addresses): a reader without full access sees every field but them.
        if (rights.fullAccess || dynamic_cast<const TwEvent*>(object) == nullptr) return;
        for (uint16_t i = values.Count(); i > 0; --i) {
            TwPropertyValue* entry = values.At(i - 1);
            if (static_cast<uint16_t>(entry->handle) == RemindersHandle()) BlankValue(*entry);
        }
        return;
    }
    const bool busyTimesOnly = level == kViewBusyTimes && dynamic_cast<const TwEvent*>(object) != nullptr;
    for (uint16_t i = values.Count(); i > 0; --i) {
        TwPropertyValue* entry = values.At(i - 1);
        const auto handle = static_cast<uint16_t>(entry->handle);
        // BusyType, Recurrencies, StartDate, EndDate and DayEvent stand
        // together in the event's schema.
        if (busyTimesOnly && handle >= BusyTypeHandle() && handle <= DayEventHandle()) continue;
        BlankValue(*entry);
    }
}

bool TwItemRightsHandler::MayInsert() { return GetRights().fullAccess; }

bool TwItemRightsHandler::MayRemove(TwObject* object) {
    if (object == nullptr) return false;
    const Rights rights = GetRights();
    // A cancel's organiser is weighed where its values are (DeliveryRefusal).
    if (rights.delivery) {
        if (!IsOwn(object)) return true;
        TwWriteRefusals::Explain(UString(kOrganisedHere));
        return false;
    }
    if (rights.superAdministrator) return true;
    if (!rights.fullAccess) {
        TwWriteRefusals::Explain(UString(kNotYourCalendar));
        return false;
    }
    if (rights.mayRemoveForeignItems || IsOwn(object)) return true;
    TwWriteRefusals::Explain(UString(kMayNotRemoveForeign));
    return false;
}

bool TwItemRightsHandler::CheckUpdate(TwObject* object, TwPropertyValueList& values, uint16_t flags) {
    const Rights rights = GetRights();
    auto* item = dynamic_cast<TwScheduleItem*>(object);
    if (rights.delivery) {
        const UString refusal = DeliveryRefusal(
            object, values, flags == kReplyFlags ? DeliveryKind::kReply : DeliveryKind::kRequest);
        if (!refusal.IsEmpty()) {
            TwWriteRefusals::Explain(refusal);
            values.Clear();
            return false;
        }
        // The calendar user's own values (access level, reminders) are his
        // alone: no delivery sets them, whatever it carries.
        DropPerUserValues(object != nullptr ? object->GetClass()
                          : containerName_ == UString(u"Tasks") ? GetTwTaskClass()
                                                                : GetTwEventClass(),
                          values);
        // A reply carries its sender's whole copy: only his entry is meant.
        if (item != nullptr && flags == kReplyFlags) (void)KeepParticipantValues(*item, values, flags);
        if (item == nullptr || flags == kReplyFlags) return true;
        // A copy updated by its organiser: the calendar owner's own answer is
        // his, and the organiser's list may not hold it yet (his reply may
        // still be on its way), so it stays as stored.
        MergeGivenParticipants(*item, values, [this](const TwParticipant& stored) {
            return stored.ResourceUid.IsSet() && NamesOwner(*stored.ResourceUid.Get());
        });
        return true;
    }
    if (rights.superAdministrator && flags != kReplyFlags) {
        // An administrator changes what he likes, but in a copy of another's
        // item his own answer is still a participant's: the organiser hears it.
        if (item != nullptr && !IsOwn(item)) {
            TwPropertyValueList weighed(values);
            (void)KeepParticipantValues(*item, weighed, flags);
        } else if (item != nullptr) {
            KeepParticipantsAnswers(*item, values);
        }
        return true;
    }
    if (!rights.fullAccess || (object != nullptr && item == nullptr)) {
        values.Clear();
        return false;
    }
    if (item == nullptr) return true;
    // The owner changes his own items as he likes; his participants'
    // calendars on this machine are written one way.
    if (flags != kReplyFlags && IsOwn(item)) {
        CanonicalizeParticipantHosts(values);
        KeepParticipantsAnswers(*item, values);
        return true;
    }
    // A forwarded reply carries the whole copy of its sender: only his entry
    // is meant. Anything else left out was a change the viewer asked for.
    if (!KeepParticipantValues(*item, values, flags) && flags != kReplyFlags) {
        TwWriteRefusals::Note(UString(kOrganisedElsewhere));
    }
    return true;
}

void TwItemRightsHandler::CanonicalizeParticipantHosts(TwPropertyValueList& values) const {
    for (uint16_t i = 0; i < values.Count(); ++i) {
        TwPropertyValue* entry = values.At(i);
        if (static_cast<uint16_t>(entry->handle) != ParticipantsHandle()) continue;
        const TwValueList* given = ParticipantListOf(&entry->Value);
        if (given == nullptr) continue;
        TwParticipantList copy;
        bool changed = false;
        for (uint16_t k = 0; k < given->Count(); ++k) {
            const TwParticipant* p = TwStructAt<TwParticipant>(*given, k);
            TwParticipant* into = p != nullptr ? copy.Append(*p) : nullptr;
            if (into == nullptr || !into->ResourceUid.IsSet()) continue;
            UString url = *into->ResourceUid.Get();
            if (!CanonicalizeScheduleHost(*server_, url)) continue;
            into->ResourceUid.Set(url);
            changed = true;
        }
        if (changed) InsertParticipantList(entry->Value, copy);
    }
}

void TwItemRightsHandler::KeepParticipantsAnswers(const TwScheduleItem& item, TwPropertyValueList& values) const {
    // A participant with a calendar answers through his copy (a reply); one
    // reached by mail or without an address answers through the organiser,
    // whose list then carries his answer.
    MergeGivenParticipants(item, values, [this](const TwParticipant& stored) {
        UString host, port, user, path;
        return stored.ResourceUid.IsSet() &&
               ParseScheduleUrl(*stored.ResourceUid.Get(), host, port, user, path) &&
               !NamesOwner(*stored.ResourceUid.Get());
    });
}

void TwItemRightsHandler::MergeGivenParticipants(const TwScheduleItem& item, TwPropertyValueList& values,
                                                 const std::function<bool(const TwParticipant&)>& answerIsTheirs) const {
    for (uint16_t i = 0; i < values.Count(); ++i) {
        TwPropertyValue* entry = values.At(i);
        if (static_cast<uint16_t>(entry->handle) != ParticipantsHandle()) continue;
        const TwValueList* given = ParticipantListOf(&entry->Value);
        if (given == nullptr) continue;
        InsertParticipantList(entry->Value, MergeParticipantLists(nullptr, *given, item.Participants, answerIsTheirs));
    }
}

bool TwItemRightsHandler::KeepParticipantValues(TwScheduleItem& item, TwPropertyValueList& values, uint16_t flags) {
    TwPropertyValueList kept;
    bool allKept = true;
    const TwObjectClass* cls = item.GetClass();
    const bool task = dynamic_cast<const TwTask*>(&item) != nullptr;
    const TwValueList* given = ParticipantListOf(FindPropertyValueByHandle(values, ParticipantsHandle()));
    // Whose entry the update may change: the calendar owner's, or in a
    // forwarded reply the one participant it carries.
    bool responsible = false;
    UString mine;
    if (flags != kReplyFlags) {
        if (const TwResource* owner = FindRecord(ownerUid_)) {
            MakeScheduleUrl(mine, server_->GetHostName(), server_->GetPort(), owner->Login, UString());
        }
    } else if (given != nullptr && given->Count() > 0) {
        const TwParticipant* first = TwStructAt<TwParticipant>(*given, 0);
        if (first != nullptr && first->ResourceUid.IsSet()) mine = *first->ResourceUid.Get();
    }

    if (!mine.IsEmpty()) {
        TwParticipantList copy(item.Participants);
        TwParticipant* entry = nullptr;
        for (uint16_t i = 0; i < copy.Count() && entry == nullptr; ++i) {
            TwParticipant* p = copy.At(i);
            if (p->ResourceUid.IsSet() && IsSameScheduleUrl(*p->ResourceUid.Get(), mine)) entry = p;
        }
        const TwParticipant* reply = nullptr;
        for (uint16_t i = given != nullptr ? given->Count() : 0; i > 0 && reply == nullptr; --i) {
            const TwParticipant* p = TwStructAt<TwParticipant>(*given, i - 1);
            if (p != nullptr && p->ResourceUid.IsSet() && IsSameScheduleUrl(*p->ResourceUid.Get(), mine)) reply = p;
        }
        bool changed = false;
        if (entry != nullptr && reply != nullptr) {
            if (entry->State != reply->State) {
                entry->State = reply->State;
                changed = true;
            }
            if (entry->Notes != reply->Notes) {
                entry->Notes = reply->Notes;
                changed = true;
            }
        }
        // Read from the stored item, so a change of completion needs no
        // participant list beside it.
        responsible = entry != nullptr && entry->Role == TwParticipantRole::kResponsible;
        // A given entry that is not the stored one (another's answer, a
        // role, a new participant) is not taken; one left out is no change:
        // an answer may carry its own entry alone.
        if (given != nullptr && !EveryEntryIn(*given, copy)) allKept = false;
        if (changed) {
            TwPropertyValue* participants = kept.Append();
            if (participants != nullptr) {
                participants->PropertyName = UString(u"Participants");
                participants->handle = static_cast<int16_t>(ParticipantsHandle());
                InsertParticipantList(participants->Value, copy);
            }
        }
        // An answer given in a copy goes to its organiser; one delivered
        // to the organiser's calendar has arrived.
        if (changed && flags != kReplyFlags) SendReply(item, *entry);
    } else if (given != nullptr && !EveryEntryIn(*given, item.Participants)) {
        allKept = false;
    }

    for (uint16_t i = 0; i < values.Count(); ++i) {
        const TwPropertyValue* v = values.At(i);
        const auto handle = static_cast<uint16_t>(v->handle);
        // Computed values name no property of the class.
        if (TwVirtualProperty::IsVirtual(v->handle)) continue;
        const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(handle);
        if (d != nullptr && (d->GetFlags() & TwPropertyFlags::kPerUser) != 0) {
            // The per-user values of the calendar's user are his own: a
            // participant's reply sets none of them.
            if (flags != kReplyFlags) kept.Append(*v);
        } else if (task && responsible && (handle == CompletionDateHandle() || handle == CompletionPercentageHandle())) {
            kept.Append(*v);
        } else if (handle == ParticipantsHandle() && given != nullptr) {
            // Weighed above.
        } else if (handle == TimeZoneUidHandle() || handle == LastModifiedHandle()) {
            // The zone the client's level names with every write (the
            // times it refers to are left out beside it), and the stamp of
            // a whole record written back: neither is a change of content.
        } else if (Changes(item, *v)) {
            allKept = false;
        }
    }
    values = kept;
    return allKept;
}

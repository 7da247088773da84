#include "core/dataview/TwResourceRightsHandler.h"

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/dataview/TwVirtualProperties.h"
#include "core/items/TwResource.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyLists.h"

using binding::UString;

namespace {

uint16_t Handle(const char16_t* name) { return GetTwResourceClass()->FindProperty(UString(name)); }

struct Handles {
    uint16_t uid = Handle(u"Uid");
    uint16_t login = Handle(u"Login");
    uint16_t password = Handle(u"Password");
    uint16_t isAdministrator = Handle(u"IsAdministrator");
    uint16_t isSuperAdministrator = Handle(u"IsSuperAdministrator");
    uint16_t mayRemoveForeignItems = Handle(u"MayRemoveForeignItems");
    uint16_t timeModifiers = Handle(u"TimeModifiers");
    // What anyone may read of another's record.
    std::array<uint16_t, 6> everyone{Handle(u"Login"), Handle(u"IsScheduleableResource"), Handle(u"Name"),
                                     Handle(u"Uid"),   Handle(u"ReadAccess"),             Handle(u"EMail")};
};

const Handles& H() {
    static const Handles handles;
    return handles;
}

// An entry is of a property when it carries its handle or its name: a
// value's name decides its handle only while the handle is unresolved.
bool IsOf(const TwPropertyValue& entry, uint16_t handle) {
    if (static_cast<uint16_t>(entry.handle) == handle) return true;
    const TwPropertyDescriptor* d = GetTwResourceClass()->GetPropertyDescriptor(handle);
    return d != nullptr && entry.PropertyName == d->GetName();
}

void RemoveEntriesOf(TwPropertyValueList& values, uint16_t handle) {
    for (uint16_t i = values.Count(); i > 0; --i) {
        if (IsOf(*values.At(i - 1), handle)) values.Remove(static_cast<uint16_t>(i - 1));
    }
}

// The value the first entry of the property would give it (the container
// applies lists from the last entry to the first, so the first wins); null
// when no entry of the property converts to its type.
std::unique_ptr<TwValueHolder> Effective(const TwPropertyValueList& values, uint16_t handle) {
    TwNamedObject* type = GetTwResourceClass()->GetPropertyDescriptor(handle)->GetType();
    for (uint16_t i = 0; i < values.Count(); ++i) {
        const TwPropertyValue* entry = values.At(i);
        if (!IsOf(*entry, handle)) continue;
        auto converted = std::make_unique<TwValueHolder>();
        type->Convert(*converted, entry->Value);
        if (converted->GetType() == type) return converted;
    }
    return nullptr;
}

bool EffectiveFlag(const TwPropertyValueList& values, uint16_t handle, bool current) {
    std::unique_ptr<TwValueHolder> value = Effective(values, handle);
    bool flag = current;
    if (value) ExtractBool(*value, flag);
    return flag;
}

bool IsAdministratorRecord(const TwResource& record) {
    return record.removed == 0 && (record.IsAdministrator != 0 || record.IsSuperAdministrator != 0);
}

// What a read shows of a stored password: as many stars as the stored text
// has characters when that is a hash, whose length depends on its work
// factors alone; a text of another form that older stores kept may be the
// password itself, so it shows as a fixed number of stars; none as nothing.
UString PasswordMask(const UString& stored) {
    constexpr size_t kOtherFormStars = 8;
    if (stored.IsEmpty()) return UString();
    const bool hash = stored.View().starts_with(u"$argon2");
    return UString(std::u16string(hash ? stored.View().size() : kOtherFormStars, u'*'));
}

bool IsBuiltInAccount(const TwResource& record) {
    return record.Uid.IsEmpty() || record.Uid == UString(TwScheduleServer::kInteroperabilityUid);
}

}  // namespace

TwResourceRightsHandler::TwResourceRightsHandler(TwStoredContainer* resources, const UString& viewerUid)
    : TwUserRightsHandler(resources, viewerUid) {
    Register();
}

TwResourceRightsHandler::~TwResourceRightsHandler() { Unregister(); }

uint16_t TwResourceRightsHandler::GetAccessMode(TwObject* object) {
    const auto* record = dynamic_cast<const TwResource*>(object);
    const bool own = record != nullptr && record->Uid == GetViewerUid();
    constexpr uint16_t kAllRights = TwAccessMode::kFullView | TwAccessMode::kOwnerRights;
    return IsAdministrator() || own ? kAllRights : TwAccessMode::kFullView;
}

bool TwResourceRightsHandler::CheckUpdate(TwObject* object, TwPropertyValueList& values, uint16_t) {
    const bool administrator = IsAdministrator();
    const auto* record = dynamic_cast<const TwResource*>(object);
    if ((object != nullptr && record == nullptr) || (record != nullptr && record->Uid != GetViewerUid() && !administrator)) {
        values.Clear();
        return false;
    }
    if (!administrator) {
        // A user who asks to change his own rights is refused whole, so the
        // caller never hears of it as stored; the same values pass unchanged.
        if (record != nullptr) {
            const std::pair<uint16_t, bool> flags[] = {
                {H().isAdministrator, record->IsAdministrator != 0},
                {H().isSuperAdministrator, record->IsSuperAdministrator != 0},
                {H().mayRemoveForeignItems, record->MayRemoveForeignItems != 0},
            };
            for (const auto& [handle, current] : flags) {
                if (EffectiveFlag(values, handle, current) != current) {
                    values.Clear();
                    return false;
                }
            }
        }
        // The Uid goes too: rights and ownership follow it, so a user who
        // set his own to another's would act as that user.
        for (uint16_t handle : {H().isAdministrator, H().isSuperAdministrator, H().mayRemoveForeignItems, H().uid}) {
            RemoveEntriesOf(values, handle);
        }
    }

    // The stars a read showed, written back unchanged, are no new password.
    if (record != nullptr && !record->Password.IsEmpty()) {
        const UString mask = PasswordMask(record->Password);
        for (uint16_t i = values.Count(); i > 0; --i) {
            const TwPropertyValue* entry = values.At(i - 1);
            if (!IsOf(*entry, H().password)) continue;
            TwValueHolder text;
            GetUStringType()->Convert(text, entry->Value);
            UString given;
            if (ExtractUString(text, given) && given == mask) values.Remove(static_cast<uint16_t>(i - 1));
        }
    }

    if (std::unique_ptr<TwValueHolder> login = Effective(values, H().login)) {
        UString text;
        if (ExtractUString(*login, text) && !text.IsEmpty() && LoginTaken(text, record)) {
            if (record == nullptr) return false;
            RemoveEntriesOf(values, H().login);
        }
    }

    // The local calendar acts as the anonymous user: it keeps its rights.
    if (record != nullptr && record->Uid.IsEmpty()) {
        RemoveEntriesOf(values, H().isAdministrator);
        RemoveEntriesOf(values, H().mayRemoveForeignItems);
    }

    if (record != nullptr && IsAdministratorRecord(*record) && !IsBuiltInAccount(*record)) {
        const bool stays = EffectiveFlag(values, H().isAdministrator, record->IsAdministrator != 0) ||
                           EffectiveFlag(values, H().isSuperAdministrator, record->IsSuperAdministrator != 0);
        if (!stays && !OtherAdministratorExists(record)) {
            RemoveEntriesOf(values, H().isAdministrator);
            RemoveEntriesOf(values, H().isSuperAdministrator);
        }
    }
    return true;
}

void TwResourceRightsHandler::FilterValues(TwObject* object, TwPropertyValueList& values) {
    const auto* record = dynamic_cast<const TwResource*>(object);
    if (record == nullptr) return;
    const bool own = record->Uid == GetViewerUid();
    bool designate = own;
    for (uint16_t i = 0; i < record->Designates.Count() && !designate; ++i) {
        designate = *static_cast<const UString*>(record->Designates.GetObject(i)) == GetViewerUid();
    }
    const bool seesAll = own || IsAdministrator();
    for (uint16_t i = values.Count(); i > 0; --i) {
        TwPropertyValue* entry = values.At(i - 1);
        const auto handle = static_cast<uint16_t>(entry->handle);
        // Stars for those who see the record; others do not even learn
        // whether the account has a password.
        if (handle == H().password) {
            if (seesAll) {
                InsertUString(entry->Value, PasswordMask(record->Password));
            } else {
                entry->Value = TwValueHolder();
            }
            continue;
        }
        if (seesAll) continue;
        bool visible = entry->handle == TwVirtualProperty::kAccessMode || entry->handle == TwVirtualProperty::kCalendarUrl;
        for (uint16_t shown : H().everyone) visible = visible || handle == shown;
        if (handle == H().timeModifiers && (designate || record->ReadAccess != 0)) visible = true;
        if (!visible) entry->Value = TwValueHolder();
    }
}

bool TwResourceRightsHandler::MayInsert() { return IsAdministrator(); }

bool TwResourceRightsHandler::MayRemove(TwObject* object) {
    const auto* record = dynamic_cast<const TwResource*>(object);
    if (record == nullptr || !IsAdministrator()) return false;
    return !IsAdministratorRecord(*record) || IsBuiltInAccount(*record) || OtherAdministratorExists(record);
}

bool TwResourceRightsHandler::LoginTaken(const UString& login, const TwResource* record) const {
    if (GetResources() == nullptr) return false;
    // Every record is looked at: stored data may hold a login twice already.
    std::unique_ptr<TwContainerCursor> cursor = GetResources()->Query(TwPropertySetQuery());
    while (cursor->HasNext()) {
        const auto* other = dynamic_cast<const TwResource*>(cursor->Next());
        if (other != nullptr && other != record && other->removed == 0 && other->Login == login) return true;
    }
    return false;
}

bool TwResourceRightsHandler::OtherAdministratorExists(const TwResource* record) const {
    if (GetResources() == nullptr) return false;
    std::unique_ptr<TwContainerCursor> cursor = GetResources()->Query(TwPropertySetQuery());
    while (cursor->HasNext()) {
        const auto* other = dynamic_cast<const TwResource*>(cursor->Next());
        if (other != nullptr && other != record && IsAdministratorRecord(*other) && !IsBuiltInAccount(*other)) {
            return true;
        }
    }
    return false;
}

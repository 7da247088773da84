/*
 * Adds the event rules to writes and reads of a container owned by ownerUid_. On a write,
 * CheckWrite edits the value list in place and MergeCategories may update the owner's record in
 * resources_. A read takes three steps: ResolveVirtualHandles turns the computed names into
 * handles, PrepareRead takes those handles out of the request and notes them in State, and
 * CompleteRead appends the values State asks for. The same State must therefore go through
 * PrepareRead and then CompleteRead.
 */
#include "core/dataview/TwEventClassHandler.h"

#include <string_view>
#include <unordered_set>

#include "core/dataview/IsOwnItem.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/dataview/TwVirtualProperties.h"
#include "core/items/TwResource.h"
#include "core/items/TwScheduleItem.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "platform/tools/text.h"

using binding::UString;

namespace {

// Looked up by name on the first call and kept for the life of the process.
uint16_t OwnerVersionHandle() {
    static const uint16_t handle = GetTwScheduleItemClass()->FindProperty(UString(u"OwnerVersion"));
    return handle;
}

// Ties a computed property to the State flag that requests it. The member pointer lets PrepareRead
// set the right flag in one loop; a further entry also needs its value appended in CompleteRead.
struct Computed {
    int16_t handle;
    const char16_t* name;
    bool TwItemClassHandler::State::*flag;
};
constexpr Computed kComputed[] = {
    {TwVirtualProperty::kParticipating, TwVirtualProperty::kParticipatingName,
     &TwItemClassHandler::State::participating},
    {TwVirtualProperty::kIsOwner, TwVirtualProperty::kIsOwnerName, &TwItemClassHandler::State::isOwner},
    {TwVirtualProperty::kIsResponsible, TwVirtualProperty::kIsResponsibleName,
     &TwItemClassHandler::State::isResponsible},
};

void AppendFlag(TwPropertyValueList& values, int16_t handle, const char16_t* name, bool flag) {
    TwPropertyValue* entry = values.Append();
    if (entry == nullptr) return;
    entry->PropertyName = UString(name);
    entry->handle = handle;
    InsertBool(entry->Value, flag);
}

// The text of a Categories value: a split text, or a plain one.
bool CategoriesText(const TwValueHolder& value, UString& out) {
    return ExtractSplitUString(value, out) || ExtractUString(value, out);
}

}  // namespace

TwEventClassHandler::TwEventClassHandler(TwScheduleServer* server, TwStoredContainer* resources,
                                         const UString& ownerUid)
    : server_(server), resources_(resources), ownerUid_(ownerUid) {}

// A record marked removed counts as missing, so callers never update a deleted user.
TwResource* TwEventClassHandler::FindOwnerRecord() const {
    if (resources_ == nullptr) return nullptr;
    auto* record = dynamic_cast<TwResource*>(resources_->FindByUid(ownerUid_));
    return record != nullptr && record->removed == 0 ? record : nullptr;
}

void TwEventClassHandler::CheckWrite(TwObject* object, TwPropertyValueList& values, uint16_t flags) {
    const auto* item = dynamic_cast<const TwScheduleItem*>(object);
    // A null object or one of another class fails the cast and gets no version.
    if (item != nullptr && IsOwnItem(server_, item, ownerUid_)) {
        // Appended: a version the update carries itself comes earlier and wins.
        TwPropertyValue* version = values.Append();
        if (version != nullptr) {
            version->PropertyName = UString(u"OwnerVersion");
            version->handle = static_cast<int16_t>(OwnerVersionHandle());
            // Counted from the stored item: one at version 4 gets 5 appended.
            InsertUInt32(version->Value, item->OwnerVersion + 1);
        }
    }
    // The item's own Categories value stays in the list as it came; only the owner's record is
    // extended from it.
    if (const TwValueHolder* categories = FindPropertyValueByName(values, UString(u"Categories"))) {
        UString text;
        if (CategoriesText(*categories, text)) MergeCategories(text, flags);
    }
    // Participating is computed on reads, so a value sent for it is dropped. Going from the end
    // keeps the indexes still to be visited valid after a removal.
    for (uint16_t i = values.Count(); i > 0; --i) {
        if (values.At(i - 1)->handle == TwVirtualProperty::kParticipating) values.Remove(static_cast<uint16_t>(i - 1));
    }
}

// Works on a copy of the owner's list and stores it only when it grew. With "A" and "B" on record,
// the text "B, C,,C" adds just "C".
void TwEventClassHandler::MergeCategories(const UString& text, uint16_t flags) {
    TwResource* owner = FindOwnerRecord();
    if (owner == nullptr) return;
    TwValueList merged(owner->Categories);
    // The casts to UString below hold only for a list of this element type.
    if (merged.GetElementType() != GetUStringType()) return;
    // Views of the list's own texts, which never move while in the list.
    std::unordered_set<std::u16string_view> known;
    for (uint16_t i = 0; i < merged.Count(); ++i) known.insert(static_cast<const UString*>(merged.GetObject(i))->View());
    std::u16string_view rest = text.View();
    // One pass over the text, however many names it holds.
    while (!rest.empty()) {
        const size_t comma = rest.find(u',');
        const std::u16string_view token = tools::Trim(rest.substr(0, comma));
        // The last name has no comma: substr above then takes all that is left, and the empty rest
        // ends the loop.
        rest = comma == std::u16string_view::npos ? std::u16string_view() : rest.substr(comma + 1);
        // "A,,B" names no empty category.
        if (token.empty()) continue;
        // Names added in this pass are in known too, so a repeat within the text is skipped.
        if (known.contains(token)) continue;
        const UString name(token);
        const auto* added = static_cast<const UString*>(merged.Insert(merged.Count(), &name));
        if (added == nullptr) break;
        // The view must be of the list's element, not of name, which ends with this pass.
        known.insert(added->View());
    }
    // When no name was new, the owner's record is not updated at all.
    if (merged.Equals(owner->Categories)) return;
    TwPropertyValueList change;
    TwValueHolder list;
    InsertUStringList(list, merged);
    AppendPropertyValue(change, UString(u"Categories"), list);
    // The change was built by property name; its handles are filled in before the update is passed
    // on.
    resources_->ResolveValueHandles(change);
    resources_->UpdateObject(ownerUid_, owner, change, flags);
}

void TwEventClassHandler::PrepareRead(State& state, TwObject*, TwPropertyNameList& names) {
    // Cleared first, so a State used before carries no request over into this read.
    state.participating = state.isOwner = state.isResponsible = false;
    for (uint16_t i = names.Count(); i > 0; --i) {
        const int16_t handle = names.At(i - 1)->handle;
        bool computed = false;
        for (const Computed& c : kComputed) {
            if (handle != c.handle) continue;
            state.*c.flag = true;
            computed = true;
        }
        // Taken out of the request, since CompleteRead supplies the value. The backward loop keeps
        // the remaining indexes right.
        if (computed) names.Remove(static_cast<uint16_t>(i - 1));
    }
}

void TwEventClassHandler::CompleteRead(State& state, TwObject* object, TwPropertyValueList& values,
                                       const TwPropertyNameList*) {
    const auto* item = dynamic_cast<const TwScheduleItem*>(object);
    if (item == nullptr) return;
    // Both answers rest on the same participant, so one search serves them, and it is skipped when
    // neither was asked for.
    if (state.participating || state.isResponsible) {
        const UString* ownerUrl = item->Owner.ResourceUid.Get();
        const UString owner = ownerUrl != nullptr ? *ownerUrl : UString();
        const TwParticipant* found = nullptr;
        // Searches from the end, so with several entries for the owner the last one decides: with
        // matches at 0 and 2, the Role of 2 counts.
        for (uint16_t i = item->Participants.Count(); i > 0 && found == nullptr; --i) {
            const TwParticipant* p = item->Participants.At(i - 1);
            if (p->ResourceUid.IsSet() && *p->ResourceUid.Get() == owner) found = p;
        }
        if (state.participating) {
            AppendFlag(values, TwVirtualProperty::kParticipating, TwVirtualProperty::kParticipatingName,
                       found != nullptr);
        }
        if (state.isResponsible) {
            AppendFlag(values, TwVirtualProperty::kIsResponsible, TwVirtualProperty::kIsResponsibleName,
                       found != nullptr && found->Role == TwParticipantRole::kResponsible);
        }
    }
    // Needs no participant, so it stands apart from the search above.
    if (state.isOwner) {
        AppendFlag(values, TwVirtualProperty::kIsOwner, TwVirtualProperty::kIsOwnerName,
                   IsOwnItem(server_, item, ownerUid_));
    }
}

void TwEventClassHandler::ResolveVirtualHandles(TwValueList& list) {
    for (uint16_t i = list.Count(); i > 0; --i) {
        TwPropertyName* entry = TwStructAt<TwPropertyName>(list, static_cast<uint16_t>(i - 1));
        if (entry == nullptr) continue;
        for (const Computed& c : kComputed) {
            // Names that match no computed property keep the handle they came with.
            if (entry->PropertyName == UString(c.name)) entry->handle = c.handle;
        }
    }
}

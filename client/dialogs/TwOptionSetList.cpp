/*
 * Keeps working copies of one kind's option sets between the templates and a dialog. Load clones
 * each template into an entry, edits touch the entries and their states, and Store matches entries
 * to templates by Uid, writes the differences and empties the list. An entry's local flag tells
 * whether it goes to the folder or the configuration. The choice in force lives apart, in the
 * kind's value and its settings object, which Store also sets. current_ and default_ point into
 * entries_, so they are cleared before their entries go.
 */
#include "client/dialogs/TwOptionSetList.h"

#include <algorithm>
#include <string>

#include "client/frame/TwOptionTemplateIterator.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwNamedOptions.h"
#include "client/options/TwOptions.h"
#include "client/options/TwRunningOptions.h"
#include "core/dataview/MakeUniqueId.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/list_box.h"
#include "platform/gui/list_entry_data.h"
#include "platform/tools/diagnostics.h"

using binding::Narrow;
using binding::UString;

namespace {

constexpr char16_t kOptionsSuffix[] = u"Options";

TwNamedOptions* AsNamed(TwObject* object) {
    return static_cast<TwNamedOptions*>(object);
}

UString DefaultEntryName() {
    return TwResId(TwOptionSetList::kDefaultEntryName).LoadUString();
}

}  // namespace

TwOptionSetList::TwOptionSetList(TwRunningOptionsState* state, const UString& kind) : state_(state), kind_(kind) {
    if (state_ != nullptr) {
        folder_ = &state_->GetEnvironment();
        configuration_ = &TwRunningOptionsState::GetGlobalOptions();
    }
}

TwOptionSetList::TwOptionSetList(TwEnvironmentOptions* folder, TwOptions* configuration, const UString& kind)
    : folder_(folder), configuration_(configuration), kind_(kind) {}

TwOptionSetList::~TwOptionSetList() {
    current_ = nullptr;
    default_ = nullptr;
    entries_.clear();
    RemoveDefaultTemplate();
}

TwOptionTemplateIterator TwOptionSetList::MakeIterator() const {
    return TwOptionTemplateIterator(folder_, configuration_, kind_);
}

// Without a state, the settings are the folder's own running options, and FindRunningChoice and
// ApplyChoice do nothing.
TwRunningOptions* TwOptionSetList::TargetOptions() const {
    if (state_ != nullptr) return &state_->GetRunningOptions();
    return folder_ != nullptr ? &folder_->RunningOptions : nullptr;
}

TwObject* TwOptionSetList::TargetSet() const {
    TwRunningOptions* target = TargetOptions();
    // The settings sit under the kind's name plus the suffix: a kind "Abc" is read from
    // "AbcOptions".
    return target != nullptr ? target->GetSubObject(kind_ + kOptionsSuffix) : nullptr;
}

// Made once from the class's default object and then kept; it is const because Assign shares it
// between lists. The result is null when the settings or the default object are missing, and
// callers have to handle that.
const TwObject* TwOptionSetList::Prototype() {
    if (prototype_) return prototype_.get();
    const TwObject* settings = TargetSet();
    TwObject* defaults = settings != nullptr ? settings->GetClass()->GetDefaultObject() : nullptr;
    if (defaults == nullptr) return nullptr;
    TwObject::Ptr made = defaults->Clone();
    // Every default object shares the one Uid its class made it with.
    MakeUniqueId(AsNamed(made.get())->Uid);
    prototype_ = std::shared_ptr<const TwObject>(std::move(made));
    return prototype_.get();
}

void TwOptionSetList::Load(gui::ListBox* list) {
    if (state_ != nullptr) {
        (void)state_->Commit(false);
        folder_ = &state_->GetEnvironment();
        configuration_ = &TwRunningOptionsState::GetGlobalOptions();
    }
    current_ = nullptr;
    default_ = nullptr;
    entries_.clear();
    TwOptionTemplateIterator it = MakeIterator();
    for (TwNamedOptions* t = it.First(); t != nullptr; t = it.Next()) {
        auto entry = std::make_unique<TwOptionSetEntry>();
        entry->SetSet(t->Clone());
        entry->localAtLoad = entry->local = it.IsInEnvironment();
        entry->state = TwOptionSetEntry::kUnchanged;
        entry->readOnly = t->Modifiable == 0;
        entries_.push_back(std::move(entry));
        if (list != nullptr) {
            const uint16_t pos = list->InsertEntry(Narrow(t->Name));
            gui::SetListEntryData(*list, pos, Narrow(t->Uid));
        }
    }
    (void)Prototype();
}

void TwOptionSetList::FillListBox(gui::ListBox& list) const {
    uint16_t currentPos = gui::kListNone;
    for (const auto& entry : entries_) {
        const TwNamedOptions* set = entry->GetSet();
        if (entry->state == TwOptionSetEntry::kRemoved || set == nullptr) continue;
        const uint16_t pos = list.InsertEntry(Narrow(set->Name));
        gui::SetListEntryData(list, pos, Narrow(set->Uid));
        if (entry.get() == current_) currentPos = pos;
    }
    if (currentPos != gui::kListNone) list.SelectEntryPos(currentPos);
}

bool TwOptionSetList::Store() {
    bool stored = true;
    // The default entry's Uid is not written as the choice; its values still go into the settings
    // below.
    const UString chosen =
        current_ != nullptr && current_ != default_ && current_->GetSet() != nullptr ? current_->GetSet()->Uid : UString();
    if (TwRunningOptions* target = TargetOptions()) {
        TwValueHolder value;
        InsertUString(value, chosen);
        target->SetPropertyValueByPath(kind_, value);
        if (TwObject* settings = TargetSet()) {
            if (current_ != nullptr && current_->GetSet() != nullptr) {
                settings->AssignMembers(*current_->GetSet());
            } else if (const TwObject* prototype = Prototype()) {
                // With no set chosen the settings go back to the defaults, and Name and Uid are
                // emptied so that they point to no template.
                settings->AssignMembers(*prototype);
                AsNamed(settings)->Name = UString();
                AsNamed(settings)->Uid = UString();
            }
        }
    }
    current_ = nullptr;
    default_ = nullptr;

    auto drop = [this](std::vector<std::unique_ptr<TwOptionSetEntry>>::iterator at) { entries_.erase(at); };
    // A template moved to the other list, or a new one: appended there.
    auto append = [this, &stored](const TwOptionSetEntry& entry) {
        // A separate iterator does the appending, so the position of the walk below is not
        // touched.
        TwNamedOptions* made = MakeIterator().AppendTemplate(entry.local);
        if (made == nullptr || !made->AssignMembers(*entry.GetSet())) {
            tools::Diagnose(tools::DiagnosticLevel::kError, "dialogs", "an option set could not be stored");
            stored = false;
        }
    };

    TwOptionTemplateIterator it = MakeIterator();
    TwNamedOptions* t = it.First();
    while (t != nullptr) {
        auto match = std::find_if(entries_.begin(), entries_.end(), [t](const auto& entry) {
            return entry->GetSet() != nullptr && entry->GetSet()->Uid == t->Uid;
        });
        if (match == entries_.end() || (*match)->state == TwOptionSetEntry::kNew) {
            t = it.Next();
            continue;
        }
        TwOptionSetEntry& entry = **match;
        const bool samePlace = entry.local == entry.localAtLoad;
        if (entry.state == TwOptionSetEntry::kRemoved) {
            it.RemoveCurrent();
            drop(match);
            // After a removal the iterator may already stand on the following template; calling
            // Next at once would skip it.
            t = it.Current() != nullptr ? it.Current() : it.Next();
        } else if (samePlace) {
            if (entry.state == TwOptionSetEntry::kChanged) t->AssignMembers(*entry.GetSet());
            drop(match);
            t = it.Next();
        } else {
            // The set changes lists: with localAtLoad true and local false it leaves the folder
            // and is appended to the configuration. Its entry is then dropped, so if the walk
            // reaches the appended template it finds no match and passes on.
            it.RemoveCurrent();
            append(entry);
            drop(match);
            t = it.Current() != nullptr ? it.Current() : it.Next();
        }
    }
    // What is left was not matched above, as with new sets, and is appended from the back of
    // entries_ to the front.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        if ((*entry)->GetSet() != nullptr) append(**entry);
    }
    entries_.clear();
    return stored;
}

TwOptionSetEntry* TwOptionSetList::FindEntry(const UString& uid) const {
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        const TwNamedOptions* set = (*entry)->GetSet();
        if (set != nullptr && set->Uid == uid && (*entry)->state != TwOptionSetEntry::kRemoved) return entry->get();
    }
    return nullptr;
}

void TwOptionSetList::SelectInListBox(const UString& uid, gui::ListBox& list) {
    const uint16_t pos = gui::FindListEntryData(list, Narrow(uid));
    if (pos != gui::kListNone) list.SelectEntryPos(pos);
}

// Removed entries are checked as well, so a removed set's name stays taken until Store. An empty
// name is never free.
bool TwOptionSetList::IsNameFree(const UString& name, const UString& ownUid) const {
    if (name.IsEmpty()) return false;
    return std::none_of(entries_.begin(), entries_.end(), [&](const auto& entry) {
        const TwNamedOptions* set = entry->GetSet();
        return set != nullptr && set->Name == name && set->Uid != ownUid;
    });
}

TwOptionSetEntry* TwOptionSetList::AddNew(const UString& name, const UString& baseUid) {
    auto entry = std::make_unique<TwOptionSetEntry>();
    const TwOptionSetEntry* base = baseUid.IsEmpty() ? nullptr : FindEntry(baseUid);
    if (base != nullptr && base->GetSet() != nullptr) {
        entry->SetSet(base->GetSet()->Clone());
        entry->GetSet()->Modifiable = 1;
    } else if (const TwObject* prototype = Prototype()) {
        entry->SetSet(prototype->Clone());
    } else {
        return nullptr;
    }
    // Without a new Uid the copy would match its base's template in Store. state stays kNew and
    // local false, so Store appends the set to the configuration unless local is set first.
    MakeUniqueId(entry->GetSet()->Uid);
    entry->GetSet()->Name = name;
    entries_.push_back(std::move(entry));
    return entries_.back().get();
}

void TwOptionSetList::DeleteEntry(TwOptionSetEntry* entry) {
    if (current_ == entry) current_ = nullptr;
    if (default_ == entry) default_ = nullptr;
    std::erase_if(entries_, [entry](const auto& held) { return held.get() == entry; });
}

void TwOptionSetList::MarkRemoved(const UString& uid) {
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        const TwNamedOptions* set = (*entry)->GetSet();
        if (set == nullptr || set->Uid != uid) continue;
        // A new set has no template and can go at once; others stay as kRemoved so that Store
        // knows which template to remove. DeleteEntry invalidates the iterator of this loop, so
        // the return must follow.
        if ((*entry)->state == TwOptionSetEntry::kNew) DeleteEntry(entry->get());
        else (*entry)->state = TwOptionSetEntry::kRemoved;
        return;
    }
}

TwOptionSetEntry* TwOptionSetList::CreateDefaultEntry() {
    const TwObject* prototype = Prototype();
    if (prototype == nullptr) return nullptr;
    auto entry = std::make_unique<TwOptionSetEntry>();
    entry->SetSet(prototype->Clone());
    if (const TwObject* settings = TargetSet()) entry->GetSet()->AssignMembers(*settings);
    // The Uid and name are set after AssignMembers, which would otherwise overwrite them with
    // those of the settings. defaultUid_ keeps the Uid so that RemoveDefaultTemplate can later
    // find a template stored from this entry.
    MakeUniqueId(defaultUid_);
    entry->GetSet()->Uid = defaultUid_;
    entry->GetSet()->Name = DefaultEntryName();
    entry->readOnly = true;
    entry->local = true;
    entry->localAtLoad = true;
    entries_.insert(entries_.begin(), std::move(entry));
    default_ = entries_.front().get();
    return default_;
}

// Compares with a fresh default object that is given the set's Uid, so identity does not count as
// a difference. The default entry's name is treated the same way, but any other name that differs
// from the default object's makes the result false.
bool TwOptionSetList::IsAtDefaults(const TwNamedOptions& set) const {
    TwObject* defaults = set.GetClass()->GetDefaultObject();
    if (defaults == nullptr) return false;
    TwObject::Ptr fresh = defaults->Clone();
    TwNamedOptions* named = AsNamed(fresh.get());
    named->Uid = set.Uid;
    if (set.Name == DefaultEntryName()) named->Name = set.Name;
    return set.Equals(*fresh);
}

bool TwOptionSetList::RunningOptionsAreCustom() {
    const TwObject* settings = TargetSet();
    return settings != nullptr && !IsAtDefaults(*AsNamed(const_cast<TwObject*>(settings)));
}

void TwOptionSetList::DropDefaultEntry() {
    if (default_ == nullptr) return;
    if (default_ == current_) {
        // A chosen default entry goes only when its values equal the defaults; one that is not
        // chosen goes in either case.
        if (default_->GetSet() == nullptr || !IsAtDefaults(*default_->GetSet())) return;
        current_ = nullptr;
    }
    DeleteEntry(default_);
    RemoveDefaultTemplate();
}

void TwOptionSetList::RemoveDefaultTemplate() {
    if (defaultUid_.IsEmpty()) return;
    TwOptionTemplateIterator it = MakeIterator();
    if (it.Find(defaultUid_) != nullptr) it.RemoveCurrent();
}

// The pointer is to a template, not to an entry, and is null when the stored Uid names none that
// exists.
TwNamedOptions* TwOptionSetList::FindRunningChoice() {
    if (state_ == nullptr) return nullptr;
    const UString uid = state_->GetValueText(kind_);
    // No template has an empty Uid worth choosing: empty means none.
    return uid.IsEmpty() ? nullptr : MakeIterator().Find(uid);
}

void TwOptionSetList::ApplyChoice(const UString& uid) {
    if (state_ == nullptr) return;
    const TwNamedOptions* chosen = uid.IsEmpty() ? nullptr : MakeIterator().Find(uid);
    // A Uid that no template has, such as that of a set that could not be stored, clears the
    // choice.
    state_->SetValue(kind_, chosen != nullptr ? chosen->Uid : UString());
}

void TwOptionSetList::Assign(const TwOptionSetList& other) {
    state_ = other.state_;
    folder_ = other.folder_;
    configuration_ = other.configuration_;
    prototype_ = other.prototype_;
    kind_ = other.kind_;
    current_ = nullptr;
    default_ = nullptr;
    entries_.clear();
    // The copies go in back to front: A, B, C becomes C, B, A, and assigning the result back
    // restores the first order.
    for (auto entry = other.entries_.rbegin(); entry != other.entries_.rend(); ++entry) {
        auto copy = std::make_unique<TwOptionSetEntry>();
        copy->Assign(**entry);
        entries_.push_back(std::move(copy));
    }
    if (other.current_ != nullptr && other.current_->GetSet() != nullptr) {
        // The other list's pointers lead to its own entries, so the copy is found by Uid; a
        // current entry marked removed is not found.
        current_ = FindEntry(other.current_->GetSet()->Uid);
    }
    if (other.default_ != nullptr && other.default_->GetSet() != nullptr) {
        defaultUid_ = other.default_->GetSet()->Uid;
        default_ = FindEntry(defaultUid_);
    } else {
        defaultUid_ = UString();
    }
}

// Entries are found by a key made once per entry (its calendar's port, user
// and path; its address; its name), so a merge costs the lists' lengths,
// not their product: a key shared by several entries is compared in full
// (IsSameScheduleUrl) among those alone.
#include "core/dataview/MergeParticipantLists.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "core/remote/TwScheduleUrl.h"
#include "core/values/TwStructClass.h"
#include "platform/tools/string.h"

using binding::UString;

namespace {

// What an entry is matched by, kind first: 'S' a calendar URL (its port,
// user and path; hosts are compared in full), 'U' another URL, 'M' a mail
// address in lower case, 'N' a name.
std::u16string ParticipantKey(const TwParticipant& p) {
    if (p.ResourceUid.IsSet() && !p.ResourceUid.Get()->IsEmpty()) {
        UString host, port, user, path;
        if (ParseScheduleUrl(*p.ResourceUid.Get(), host, port, user, path)) {
            return u"S" + std::u16string(port.View()) + u'\n' + std::u16string(user.View()) + u'\n' +
                   std::u16string(path.View());
        }
        return u"U" + std::u16string(p.ResourceUid.Get()->View());
    }
    if (!p.Address.IsEmpty()) {
        std::u16string key = u"M" + std::u16string(p.Address.View());
        for (char16_t& c : key) {
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        }
        return key;
    }
    return u"N" + std::u16string(p.Name.View());
}

bool SameByKey(const std::u16string& keyA, const TwParticipant& a, const std::u16string& keyB, const TwParticipant& b) {
    if (keyA != keyB) return false;
    return keyA.front() != u'S' || IsSameScheduleUrl(*a.ResourceUid.Get(), *b.ResourceUid.Get());
}

// The entries of a list with their keys, found by key.
class KeyedList {
public:
    explicit KeyedList(const TwValueList* list) {
        const bool participants = list != nullptr && list->GetElementType() == TwParticipant::StaticDescriptor();
        for (uint16_t i = 0; participants && i < list->Count(); ++i) {
            const TwParticipant* p = TwStructAt<TwParticipant>(*list, i);
            if (p == nullptr) continue;
            entries_.push_back({p, ParticipantKey(*p)});
            byKey_.emplace(entries_.back().key, entries_.size() - 1);
        }
    }
    struct Entry {
        const TwParticipant* participant;
        std::u16string key;
    };
    const std::vector<Entry>& Entries() const { return entries_; }
    // The first entry that names the same participant; null when none.
    const TwParticipant* Find(const Entry& entry) const {
        const auto [first, last] = byKey_.equal_range(entry.key);
        const TwParticipant* found = nullptr;
        size_t at = entries_.size();
        for (auto it = first; it != last; ++it) {
            const Entry& e = entries_[it->second];
            if (it->second < at && SameByKey(entry.key, *entry.participant, e.key, *e.participant)) {
                found = e.participant;
                at = it->second;
            }
        }
        return found;
    }

private:
    std::vector<Entry> entries_;
    std::unordered_multimap<std::u16string, size_t> byKey_;
};

// mine's field where mine changed it from base (or base is not known),
// else theirs'.
template <class T>
void TakeField(T& into, const T& mine, const T& theirs, const T* base) {
    into = base == nullptr || !(mine == *base) ? mine : theirs;
}

void TakeResourceUid(TwParticipant& into, const TwParticipant& mine, const TwParticipant& theirs,
                     const TwParticipant* base) {
    const bool changed = base == nullptr || mine.ResourceUid.IsSet() != base->ResourceUid.IsSet() ||
                         (mine.ResourceUid.IsSet() && *mine.ResourceUid.Get() != *base->ResourceUid.Get());
    const TwParticipant& from = changed ? mine : theirs;
    if (from.ResourceUid.IsSet()) {
        into.ResourceUid.Set(*from.ResourceUid.Get());
    } else {
        into.ResourceUid.Reset();
    }
}

TwParticipant MergeEntry(const TwParticipant& mine, const TwParticipant& theirs, const TwParticipant* base,
                         bool answerIsTheirs) {
    TwParticipant merged(mine);
    TakeField(merged.Role, mine.Role, theirs.Role, base != nullptr ? &base->Role : nullptr);
    TakeField(merged.UpdateCalendar, mine.UpdateCalendar, theirs.UpdateCalendar,
              base != nullptr ? &base->UpdateCalendar : nullptr);
    TakeField(merged.Type, mine.Type, theirs.Type, base != nullptr ? &base->Type : nullptr);
    TakeField(merged.Address, mine.Address, theirs.Address, base != nullptr ? &base->Address : nullptr);
    TakeField(merged.Name, mine.Name, theirs.Name, base != nullptr ? &base->Name : nullptr);
    TakeResourceUid(merged, mine, theirs, base);
    if (answerIsTheirs) {
        merged.State = theirs.State;
        merged.Notes = theirs.Notes;
    } else {
        TakeField(merged.State, mine.State, theirs.State, base != nullptr ? &base->State : nullptr);
        TakeField(merged.Notes, mine.Notes, theirs.Notes, base != nullptr ? &base->Notes : nullptr);
    }
    return merged;
}

}  // namespace

bool IsSameEntry(const TwParticipant& a, const TwParticipant& b) {
    return SameByKey(ParticipantKey(a), a, ParticipantKey(b), b);
}

TwParticipantList MergeParticipantLists(const TwValueList* base, const TwValueList& mine, const TwValueList& theirs,
                                        const std::function<bool(const TwParticipant&)>& answerIsTheirs) {
    const KeyedList baseList(base);
    const KeyedList mineList(&mine);
    const KeyedList theirList(&theirs);
    const bool baseKnown = base != nullptr;
    TwParticipantList merged;
    for (const KeyedList::Entry& m : mineList.Entries()) {
        const TwParticipant* read = baseKnown ? baseList.Find(m) : nullptr;
        const TwParticipant* stored = theirList.Find(m);
        if (stored == nullptr) {
            // Taken off meanwhile by another writer; kept where this one added it.
            if (read == nullptr) (void)merged.Append(*m.participant);
            continue;
        }
        (void)merged.Append(MergeEntry(*m.participant, *stored, baseKnown ? read : nullptr,
                                       answerIsTheirs && answerIsTheirs(*stored)));
    }
    // Added by another writer meanwhile, unless this writer took it off.
    for (const KeyedList::Entry& t : theirList.Entries()) {
        if (!baseKnown || mineList.Find(t) != nullptr || baseList.Find(t) != nullptr) continue;
        (void)merged.Append(*t.participant);
    }
    return merged;
}

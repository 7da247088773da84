/*
 * Turns a change to one occurrence of a repeated event into updates on the level beneath.
 * UpdateObject reads the first start and end there, works out which occurrence the id names,
 * corrects the given times, moves the rules when the start moves, and then updates the whole
 * series or splits it. The helpers above it find, remove and append entries in the caller's value
 * list, which is edited in place. In a split the copy must exist before the old series is
 * shortened.
 */
#include "core/dataview/TwOccurrenceContainer.h"

#include "core/dataview/OccurrenceId.h"
#include "core/dataview/TwSendBatch.h"
#include "core/items/TwEvent.h"
#include "core/items/TwRecurrency.h"
#include "core/values/TwDuration.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwStructClass.h"

using binding::UString;

namespace {

constexpr char16_t kStartDate[] = u"StartDate";
constexpr char16_t kEndDate[] = u"EndDate";
constexpr char16_t kRecurrencies[] = u"Recurrencies";
constexpr char16_t kUid[] = u"Uid";

struct Handles {
    uint16_t uid;
    uint16_t startDate;
    uint16_t endDate;
    uint16_t recurrencies;
};

const Handles& H() {
    static const Handles handles = [] {
        TwObjectClass* cls = GetTwEventClass();
        return Handles{cls->FindProperty(UString(kUid)), cls->FindProperty(UString(kStartDate)),
                       cls->FindProperty(UString(kEndDate)), cls->FindProperty(UString(kRecurrencies))};
    }();
    return handles;
}

// The value of the first entry for handle or name, as the level beneath
// applies it (an earlier entry wins).
TwPropertyValue* GivenEntry(TwPropertyValueList& values, uint16_t handle, const char16_t* name) {
    for (uint16_t i = 0; i < values.Count(); ++i) {
        TwPropertyValue* entry = values.At(i);
        // Entry handles are signed, so the cast makes an entry's -1 compare as 65535, and such an
        // entry is then found by its name.
        if (static_cast<uint16_t>(entry->handle) == handle || entry->PropertyName == UString(name)) return entry;
    }
    return nullptr;
}

bool GivenTime(TwPropertyValueList& values, uint16_t handle, const char16_t* name, tools::DateTime& out) {
    const TwPropertyValue* entry = GivenEntry(values, handle, name);
    return entry != nullptr && ExtractDateTime(entry->Value, out);
}

void RemoveEntries(TwPropertyValueList& values, uint16_t handle, const char16_t* name) {
    // Going from the back keeps the positions still to be visited unchanged by a removal. The
    // counter is unsigned, so it runs from Count() down to 1 and the index is i - 1.
    for (uint16_t i = values.Count(); i > 0; --i) {
        const TwPropertyValue* entry = values.At(i - 1);
        if (static_cast<uint16_t>(entry->handle) == handle || entry->PropertyName == UString(name)) {
            values.Remove(static_cast<uint16_t>(i - 1));
        }
    }
}

void AppendEntry(TwPropertyValueList& values, const char16_t* name, uint16_t handle, const TwValueHolder& value) {
    TwPropertyValue* entry = values.Append();
    if (entry == nullptr) return;
    entry->PropertyName = UString(name);
    entry->handle = static_cast<int16_t>(handle);
    entry->Value = value;
}

void AppendTime(TwPropertyValueList& values, const char16_t* name, uint16_t handle, const tools::DateTime& time) {
    TwValueHolder value;
    InsertDateTime(value, time);
    AppendEntry(values, name, handle, value);
}

// The rules a holder carries; null for any other value.
TwValueList* RuleListOf(TwValueHolder& holder) {
    if (holder.GetType() != TwStructSequenceType<TwRecurrency>()) return nullptr;
    return static_cast<TwValueList*>(holder.GetMutableValue());
}

}  // namespace

TwOccurrenceContainer::TwOccurrenceContainer(TwContainer* inner) : TwFilterContainer(inner, Listeners::kBeneath) {}

TwOccurrenceContainer::~TwOccurrenceContainer() = default;

void TwOccurrenceContainer::RemoveObject(const UString& id, TwObject* object) {
    UString uid;
    ParseOccurrenceId(id, uid);
    Inner()->RemoveObject(uid, object);
}

void TwOccurrenceContainer::GetValues(TwObject*, const TwPropertyNameList&, TwPropertyValueList&) {}

// Asks the level beneath instead of the object, so both times come back in the view's zone. On
// false, start may already have been written while end was not, so neither may be used.
bool TwOccurrenceContainer::ReadTimes(TwObject* object, tools::DateTime& start, tools::DateTime& end) {
    TwPropertyNameList names;
    for (const auto& [handle, name] : {std::pair{H().startDate, kStartDate}, std::pair{H().endDate, kEndDate}}) {
        TwPropertyName* entry = names.Append();
        entry->handle = static_cast<int16_t>(handle);
        entry->PropertyName = UString(name);
    }
    TwPropertyValueList values;
    Inner()->GetValues(object, names, values);
    const TwValueHolder* s = FindPropertyValueByHandle(values, H().startDate);
    const TwValueHolder* e = FindPropertyValueByHandle(values, H().endDate);
    return s != nullptr && e != nullptr && ExtractDateTime(*s, start) && ExtractDateTime(*e, end);
}

bool TwOccurrenceContainer::GetUid(TwObject* object, UString& out) {
    const auto* event = dynamic_cast<const TwContainerObject*>(object);
    if (event == nullptr) return false;
    tools::DateTime start, end;
    if (!ReadTimes(object, start, end)) return TwContainer::GetUid(object, out);
    out = BuildOccurrenceId(event->Uid, start);
    return true;
}

void TwOccurrenceContainer::UpdateObject(const UString& id, TwObject* object, TwPropertyValueList& values,
                                         uint16_t flags) {
    auto* event = dynamic_cast<TwEvent*>(object);
    // The changes of one update reach participants together, after it.
    TwSendBatch batch;
    tools::DateTime currentStart, currentEnd;
    // The order matters: event is tested before its rules are read, and the times are read only
    // for an event with rules. That is why this branch reads them again before it uses them.
    if (event == nullptr || event->Recurrencies.Count() == 0 || !ReadTimes(object, currentStart, currentEnd)) {
        // A single item keeps its end after its start.
        tools::DateTime givenStart, givenEnd;
        const bool hasStart = GivenTime(values, H().startDate, kStartDate, givenStart);
        const bool hasEnd = GivenTime(values, H().endDate, kEndDate, givenEnd);
        if ((hasStart || hasEnd) && ReadTimes(object, currentStart, currentEnd)) {
            // For a stored 10:00 to 11:00, an end of 09:00 given alone becomes 10:00, and a start
            // of 12:00 given alone becomes 11:00. With both given they are measured against each
            // other, and the end gives way: 14:00 to 13:00 becomes 14:00 to 14:00.
            const tools::DateTime refStart = hasStart && hasEnd ? givenStart : currentStart;
            const tools::DateTime refEnd = hasStart && hasEnd ? givenEnd : currentEnd;
            if (hasEnd && givenEnd < refStart) {
                InsertDateTime(GivenEntry(values, H().endDate, kEndDate)->Value, refStart);
            } else if (hasStart && givenStart > refEnd) {
                InsertDateTime(GivenEntry(values, H().startDate, kStartDate)->Value, refEnd);
            }
        }
        Inner()->UpdateObject(id, object, values, flags);
        batch.End();
        return;
    }

    // Which occurrence: the one the id names; a plain uid names the series
    // as a whole, that is its first occurrence (never "now").
    UString uid;
    tools::DateTime occurrenceStart;
    if (!ParseOccurrenceId(id, uid, &occurrenceStart)) {
        uid = event->Uid;
        occurrenceStart = currentStart;
    }
    // The times read are those of the first occurrence, so the end of a later one is its start
    // plus the same length. With a first occurrence from 09:00 to 10:30, one that starts at 09:00
    // a week later ends at 10:30 that day.
    const TwDuration length = DurationBetween(currentStart, currentEnd);
    const tools::DateTime occurrenceEnd = AddDurationToDateTime(occurrenceStart, length);

    // The end stays after the start, measured against the occurrence itself
    // unless both are given.
    tools::DateTime givenStart, givenEnd;
    const bool hasStart = GivenTime(values, H().startDate, kStartDate, givenStart);
    const bool hasEnd = GivenTime(values, H().endDate, kEndDate, givenEnd);
    if (hasStart || hasEnd) {
        const tools::DateTime refStart = hasStart && hasEnd ? givenStart : occurrenceStart;
        const tools::DateTime refEnd = hasStart && hasEnd ? givenEnd : occurrenceEnd;
        if (hasEnd && givenEnd < refStart) {
            // Both the local time and the entry are corrected: a whole-series update writes the
            // entry, a split writes the local time.
            givenEnd = refStart;
            InsertDateTime(GivenEntry(values, H().endDate, kEndDate)->Value, givenEnd);
        } else if (hasStart && givenStart > refEnd) {
            givenStart = refEnd;
            InsertDateTime(GivenEntry(values, H().startDate, kStartDate)->Value, givenStart);
        }
    }

    const tools::DateTime newStart = hasStart ? givenStart : occurrenceStart;
    // Done before the choice between series and split, because both of them write values. An
    // occurrence that keeps its start leaves the rules alone.
    if (newStart != occurrenceStart) {
        // The rules follow the moved occurrence: the given ones in place,
        // else a copy of the stored ones joins the values.
        TwPropertyValue* given = GivenEntry(values, H().recurrencies, kRecurrencies);
        TwValueHolder stored;
        if (given == nullptr) {
            InsertRecurrencyList(stored, event->Recurrencies);
            AppendEntry(values, kRecurrencies, H().recurrencies, stored);
            given = values.At(static_cast<uint16_t>(values.Count() - 1));
        }
        if (TwValueList* rules = given != nullptr ? RuleListOf(given->Value) : nullptr) {
            for (uint16_t i = rules->Count(); i > 0; --i) {
                if (TwRecurrency* rule = TwStructAt<TwRecurrency>(*rules, static_cast<uint16_t>(i - 1))) {
                    rule->MoveStartDate(occurrenceStart, newStart);
                }
            }
        }
    }

    // A plain uid ends here too, as its occurrenceStart was set to currentStart above.
    if (occurrenceStart == currentStart) {
        // The first occurrence: the whole series changes.
        Inner()->UpdateObject(uid, object, values, flags);
        batch.End();
        return;
    }
    const tools::DateTime newEnd = hasEnd ? givenEnd : occurrenceEnd;
    // These times belong to the one occurrence. Left in, they would move the series' first
    // occurrence to it when only a title, say, was changed; a split appends them again.
    RemoveEntries(values, H().startDate, kStartDate);
    RemoveEntries(values, H().endDate, kEndDate);
    if (newStart == occurrenceStart && newEnd == occurrenceEnd) {
        // Other values only: they apply to the whole series.
        Inner()->UpdateObject(uid, object, values, flags);
        batch.End();
        return;
    }

    // A split. The copy's values are read through the level beneath, in the
    // view's zone as every value written through it, so no time is moved
    // into the item's zone twice.
    TwPropertyValueList all;
    Inner()->GetValues(object, TwPropertyNameList(), all);
    // Without this the copy would carry the old event's uid, either from the values it is inserted
    // with or from the update that follows.
    RemoveEntries(all, H().uid, kUid);
    RemoveEntries(values, H().uid, kUid);
    TwObject* copy = Inner()->InsertObject(all);
    if (copy == nullptr) {
        // Refused: ending the old series anyway would lose its occurrences.
        batch.End();
        return;
    }
    // Both times are written even if the client gave one, since the copy still holds the first
    // occurrence's.
    AppendTime(values, kStartDate, H().startDate, newStart);
    AppendTime(values, kEndDate, H().endDate, newEnd);
    UString copyUid;
    // The uid comes from the level beneath, whose UpdateObject takes it; this class's GetUid would
    // build an occurrence id.
    Inner()->GetUid(copy, copyUid);
    Inner()->UpdateObject(copyUid, copy, values, flags);

    // The old series ends the day before the occurrence.
    TwRecurrencyList ended(event->Recurrencies);
    for (uint16_t i = 0; i < ended.Count(); ++i) {
        // Counted from the occurrence's old start, not its new one: moving the 17th to the 19th
        // ends each rule on the 16th.
        ended.At(i)->EndDate.Set(occurrenceStart.GetDate() - 1);
    }
    TwValueHolder rules;
    InsertRecurrencyList(rules, ended);
    TwPropertyValueList end;
    AppendEntry(end, kRecurrencies, static_cast<uint16_t>(-1), rules);
    end.At(0)->handle = -1;
    Inner()->ResolveValueHandles(end);
    // Only the rules are written here, so the client's other changes do not reach the earlier
    // occurrences.
    Inner()->UpdateObject(uid, object, end, flags);
    batch.End();
}

/*
 * Turns the occurrences reported by a private recurrence layer into one record per occupied day.
 * The constructor fixes the range, sizes the day table and registers this object as sink; Run then
 * lets the inner layer fill the table through OccurrenceAdded and sends the records it finds. Once
 * live_ is set, the same sink methods also send updates to a listener. A day's Titles and Uids
 * must be changed in pairs, because an item's title is found at the position of its uid.
 */
#include "core/dataview/TwBusyDaysLayer.h"

#include <algorithm>
#include <string>

#include "core/dataview/TwContainer.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"

namespace {

TwPropertyNameList NameList(std::initializer_list<const char16_t*> names) {
    TwPropertyNameList list;
    for (const char16_t* name : names) {
        TwPropertyName* entry = list.Append();
        if (entry != nullptr) entry->PropertyName = binding::UString(name);
    }
    return list;
}

}  // namespace

TwBusyDaysLayer::TwBusyDaysLayer(const TwTimeZone* viewTimeZone, TwContainer* timeZones, TwContainer* beneath,
                                 const TwPropertyNameList& requestedNames, const TwPropertySetQuery& query)
    : beneath_(beneath), resultNames_(requestedNames), titleNames_(NameList({u"Title"})) {
    // Names are resolved against whatever will supply the values: the result names against the
    // busy-day class, the title and time names against the container beneath.
    ResolvePropertyNameHandles(GetTwBusyDayInfxClass(), resultNames_);
    beneath->ResolveNameHandles(titleNames_);
    TwPropertyNameList times = NameList({u"StartDate", u"EndDate"});
    beneath->ResolveNameHandles(times);
    inner_ = std::make_unique<TwRecurrenceLayer>(viewTimeZone, timeZones, beneath, times, query);
    firstDay_ = inner_->GetRangeStart().GetDate();
    // Both end days count, so a range from the 1st to the 7th gives 7 slots. A range that ends
    // before its first day gives less than 1 and is refused below.
    const int64_t count = int64_t{inner_->GetRangeEnd().GetDate() - firstDay_} + 1;
    if (count < 1 || count > kMaxDays) throw binding::IllegalArgumentException(binding::UString(), 1);
    days_.resize(static_cast<size_t>(count));
    inner_->SetSink(this);
}

// The inner layer goes first, while days_ and lock_ still exist. Members are destroyed in reverse
// order of declaration, so without the reset days_ would be gone before it.
TwBusyDaysLayer::~TwBusyDaysLayer() { inner_.reset(); }

void TwBusyDaysLayer::AppendEntry(TwPropertySetUpdateList& list, const TwBusyDayInfx& day, uint16_t type,
                                  const TwPropertyNameList* names) {
    // A removal carries only the day's uid, the other kinds also its values.
    TwPropertySetUpdate* entry = AppendUpdate(list, day.Uid, type);
    if (entry != nullptr && type != UpdateRemoved) day.GetPropertyValues(entry->Values, names);
}

void TwBusyDaysLayer::Run(TwPropertySetUpdateList& updates) {
    TwPropertySetUpdateList scratch;
    // The results arrive through the sink calls, so the list filled here is not read. live_ is
    // still false, so these calls only fill days_.
    inner_->Run(scratch);
    std::lock_guard guard(lock_);
    uint64_t busy = 0;
    // Goes from the last day of the range to the first.
    for (size_t i = days_.size(); i > 0; --i) {
        if (!days_[i - 1]) continue;
        SendIfFullLocked(updates);
        AppendEntry(updates, *days_[i - 1], UpdateAdded, &resultNames_);
        ++busy;
    }
    FinishFirstResultLocked(updates, busy);
    live_ = true;
}

void TwBusyDaysLayer::OccurrenceAdded(TwObject* object, const binding::UString& uid,
                                      const TwPropertyValueList& values) {
    const TwValueHolder* startValue = FindPropertyValueByName(values, binding::UString(u"StartDate"));
    const TwValueHolder* endValue = FindPropertyValueByName(values, binding::UString(u"EndDate"));
    tools::DateTime start, end;
    if (startValue == nullptr || endValue == nullptr || !ExtractDateTime(*startValue, start) ||
        !ExtractDateTime(*endValue, end)) {
        return;
    }
    // An end at 00:00 closes the day before (unless the event has no length).
    int32_t last = end.GetDate() - firstDay_;
    // With 22:00 on offset 2 to 00:00 on offset 3, last becomes 2. An event that starts and ends
    // at 00:00 on offset 3 keeps 3 and so marks that day.
    if (end.GetTime().GetTime() == 0 && end != start) --last;
    // Clamps to the table, so the indexing below stays in bounds. In a 7-day range, offsets -2 to
    // 1 become 0 to 1, while 8 to 9 become first 8 and last 6, and nothing is marked.
    last = std::min<int32_t>(last, static_cast<int32_t>(days_.size()) - 1);
    const int32_t first = std::max<int32_t>(start.GetDate() - firstDay_, 0);
    if (first > last) return;

    TwPropertyValueList title;
    // The inner layer was asked only for the two dates, so the title is read from the item itself.
    beneath_->GetValues(object, titleNames_, title);
    std::lock_guard guard(lock_);
    TwPropertySetUpdateList updates;
    for (int32_t offset = first; offset <= last; ++offset) {
        std::unique_ptr<TwBusyDayInfx>& day = days_[static_cast<size_t>(offset)];
        if (title.Count() > 0) {
            if (!day) {
                day = std::make_unique<TwBusyDayInfx>();
                const tools::Date date = firstDay_ + offset;
                const std::string text = std::to_string(date.GetDate());
                day->Uid = binding::UString(std::u16string(text.begin(), text.end()));
                day->Date = tools::DateTime(date, tools::Time(0));
            }
            // This first is the title entry and hides the day offset of the same name.
            const TwPropertyValue* first = title.At(0);
            if (first->PropertyName == binding::UString(u"Title")) {
                binding::UString text;
                (void)ExtractUString(first->Value, text);
                // A title that is not text is still inserted, as an empty string, to keep both
                // lists in step.
                day->Titles.Insert(day->Titles.Count(), &text);
                day->Uids.Insert(day->Uids.Count(), &uid);
            }
        }
        if (day && live_ && HasQueryListener()) AppendEntry(updates, *day, UpdateAdded, &resultNames_);
    }
    if (updates.Count() != 0) Send(updates);
}

void TwBusyDaysLayer::OccurrenceRemoved(TwObject*, const binding::UString& uid) {
    std::lock_guard guard(lock_);
    TwPropertySetUpdateList updates;
    // Only the uid is known here, not the days it covered, so each slot is searched.
    for (size_t d = days_.size(); d > 0; --d) {
        TwBusyDayInfx* day = days_[d - 1].get();
        if (day == nullptr) continue;
        // Runs backwards so that a removal does not shift entries still to be looked at.
        for (uint16_t i = day->Uids.Count(); i > 0; --i) {
            if (*static_cast<const binding::UString*>(day->Uids[i - 1]) != uid) continue;
            day->Uids.Remove(i - 1);
            day->Titles.Remove(i - 1);
            if (!live_ || !HasQueryListener()) continue;
            if (day->Uids.Count() > 0) {
                AppendEntry(updates, *day, UpdateChanged, nullptr);
            } else {
                AppendEntry(updates, *day, UpdateRemoved, nullptr);
            }
        }
    }
    if (updates.Count() != 0) Send(updates);
}

void TwBusyDaysLayer::OccurrenceChanged(TwObject* object, const binding::UString& uid, const TwPropertyValueList&) {
    // The two calls below take lock_ again on this thread, so it must be a recursive lock. Holding
    // it throughout keeps others from seeing the item half moved.
    std::lock_guard guard(lock_);
    OccurrenceRemoved(object, uid);
    TwPropertyValueList values;
    beneath_->GetValues(object, TwPropertyNameList(), values);
    OccurrenceAdded(object, uid, values);
}

/*
 * Turns the occurrences of an inner recurrence layer into alarm records. The constructor swaps the
 * AlarmDate terms for a wider date range and makes this layer the inner one's sink. Running the
 * inner layer then fills records_ through OccurrenceAdded, and Run sends what has gathered there.
 * Once live_ is set, the same sink calls also send their additions and removals themselves.
 */
#include "core/dataview/TwRemindersLayer.h"

#include "core/dataview/OccurrenceId.h"
#include "core/dataview/TwContainer.h"
#include "core/items/TwEvent.h"
#include "core/items/TwTimeZone.h"
#include "core/values/TwDuration.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"

namespace {

constexpr uint16_t kLess = 0x4010;
constexpr uint16_t kGreater = 1;
constexpr int32_t kWidening = 15;  // days the inner range reaches past the window

void AppendTerm(TwPropertySetQuery& query, const char16_t* name, uint16_t op, const tools::DateTime& value) {
    TwPropertyQuery* term = query.Query.Append();
    if (term == nullptr) return;
    term->PropertyName = binding::UString(name);
    // The recurrence layer expects terms with resolved handles, so a term added here has to bring
    // its own.
    term->handle = static_cast<int16_t>(GetTwEventClass()->FindProperty(term->PropertyName));
    term->Operator = op;
    InsertDateTime(term->Value, value);
}

// Whether id begins with uid followed by "|".
bool IsRecordOf(const binding::UString& id, const binding::UString& uid) {
    // The size test keeps v[u.size()] in range, and the bar keeps one uid from claiming a longer
    // one: "ab" owns "ab|" but not "abc|".
    const std::u16string_view v = id.View(), u = uid.View();
    return v.size() > u.size() && v.substr(0, u.size()) == u && v[u.size()] == u'|';
}

}  // namespace

TwRemindersLayer::TwRemindersLayer(const TwTimeZone* viewTimeZone, TwContainer* timeZones, TwContainer* beneath,
                                   const TwPropertyNameList& requestedNames, const TwPropertySetQuery& query)
    : alarmFrom_(tools::DateTime::Now()),
      alarmTo_(alarmFrom_),
      viewZone_(viewTimeZone),
      beneath_(beneath),
      resultNames_(requestedNames) {
    TwPropertySetQuery inner(query);
    const binding::UString alarmDate(u"AlarmDate");
    // Walks backwards so that Remove shifts only terms already seen. A term goes even when its
    // value is no date; that end of the window then keeps its earlier value.
    for (uint16_t i = inner.Query.Count(); i > 0; --i) {
        const TwPropertyQuery* term = inner.Query.At(i - 1);
        if (term->PropertyName != alarmDate || (term->Operator != kLess && term->Operator != kGreater)) continue;
        tools::DateTime t;
        if (ExtractDateTime(term->Value, t)) (term->Operator == kLess ? alarmTo_ : alarmFrom_) = t;
        inner.Query.Remove(i - 1);
    }
    // The exact window is tested per alarm later. A window from 20 to 22 June asks for items that
    // start before 7 July and end after 5 June.
    AppendTerm(inner, u"StartDate", kLess, tools::DateTime(alarmTo_.GetDate() + kWidening, alarmTo_.GetTime()));
    AppendTerm(inner, u"EndDate", kGreater,
               tools::DateTime(alarmFrom_.GetDate() - kWidening, alarmFrom_.GetTime()));
    for (const char16_t* name : {u"StartDate", u"Reminders"}) {
        TwPropertyName* entry = readNames_.Append();
        if (entry != nullptr) entry->PropertyName = binding::UString(name);
    }
    // The two name lists are read from different objects: readNames_ from items of the level
    // beneath, resultNames_ from the finished records.
    beneath->ResolveNameHandles(readNames_);
    ResolvePropertyNameHandles(GetTwReminderInfxClass(), resultNames_);
    inner_ = std::make_unique<TwRecurrenceLayer>(viewTimeZone, timeZones, beneath, readNames_, inner);
    inner_->SetSink(this);
}

// The inner layer goes first, because until it has unregistered a notice can still call the sink
// and use records_ and lock_.
TwRemindersLayer::~TwRemindersLayer() { inner_.reset(); }

tools::DateTime TwRemindersLayer::AlarmOf(tools::DateTime start, TwDuration lead) const {
    // The lead is real time: a change of clocks between the alarm and the
    // start does not move the alarm's moment.
    if (viewZone_ != nullptr) viewZone_->ToUtc(start);
    // The lead is added in UTC. Where clocks jump from 02:00 to 03:00, a start at 03:30 with a
    // lead of -3600 gives an alarm at 01:30.
    tools::DateTime alarm = AddDurationToDateTime(start, lead);
    if (viewZone_ != nullptr) viewZone_->ToLocalTime(alarm);
    return alarm;
}

void TwRemindersLayer::AppendEntry(TwPropertySetUpdateList& list, const TwReminderInfx& record) {
    TwPropertySetUpdate* entry = AppendUpdate(list, record.Uid, UpdateAdded);
    if (entry != nullptr) record.GetPropertyValues(entry->Values, &resultNames_);
}

void TwRemindersLayer::Run(TwPropertySetUpdateList& updates) {
    TwPropertySetUpdateList scratch;
    // The occurrences arrive through the sink, not in scratch. Holding lock_ here would reverse
    // the lock order of the sink calls and could deadlock.
    inner_->Run(scratch);
    std::lock_guard guard(lock_);
    // Goes from the newest record to the oldest. OccurrenceAdded stores an item's reminders last
    // to first, so three stored as 2, 1, 0 leave as 0, 1, 2.
    for (size_t i = records_.size(); i > 0; --i) {
        SendIfFullLocked(updates);
        AppendEntry(updates, records_[i - 1]);
    }
    FinishFirstResultLocked(updates, records_.size());
    // Set under the same lock as the walk: an occurrence that arrived earlier was sent by the
    // walk, and a later one sends itself, so none is missed or sent twice.
    live_ = true;
}

void TwRemindersLayer::OccurrenceAdded(TwObject*, const binding::UString& uid, const TwPropertyValueList& values) {
    const TwValueHolder* start = FindPropertyValueByName(values, binding::UString(u"StartDate"));
    const TwValueHolder* reminders = FindPropertyValueByName(values, binding::UString(u"Reminders"));
    tools::DateTime startTime;
    TwReminderList list;
    if (start == nullptr || reminders == nullptr || !ExtractDateTime(*start, startTime) ||
        !ExtractReminderList(*reminders, list)) {
        return;
    }
    std::lock_guard guard(lock_);
    TwPropertySetUpdateList updates;
    for (uint16_t i = list.Count(); i > 0; --i) {
        const TwReminder* reminder = list.At(i - 1);
        const tools::DateTime alarm = AlarmOf(startTime, reminder->Offset);
        if (alarm < alarmFrom_ || alarm > alarmTo_) continue;
        TwReminderInfx record;
        record.Type = reminder->Type;
        record.Offset = reminder->Offset;
        record.Action = reminder->Action;
        record.AlarmDate = alarm;
        std::u16string id(uid.View());
        id += u'|';
        // Index 0 adds nothing, as it would put a null character into the id.
        if (i - 1 != 0) id += static_cast<char16_t>(i - 1);
        record.Uid = binding::UString(id);
        records_.push_back(record);
        if (live_ && HasQueryListener()) AppendEntry(updates, record);
    }
    if (updates.Count() != 0) Send(updates);
}

void TwRemindersLayer::OccurrenceRemoved(TwObject*, const binding::UString& uid) {
    std::lock_guard guard(lock_);
    // Backwards, so erasing a record leaves the indexes still to be visited unchanged.
    for (size_t i = records_.size(); i > 0; --i) {
        if (!IsRecordOf(records_[i - 1].Uid, uid)) continue;
        // Copied because the erase destroys the record before its id is sent.
        const binding::UString id = records_[i - 1].Uid;
        records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i - 1));
        if (live_ && HasQueryListener()) SendOne(id, UpdateRemoved);
    }
}

bool TwRemindersLayer::HasRecordsOf(const binding::UString& uid) const {
    for (const TwReminderInfx& r : records_) {
        if (IsRecordOf(r.Uid, uid)) return true;
    }
    return false;
}

// Replaces the records instead of editing them, so a listener gets removals followed by additions.
// Both calls lock again, which needs a lock_ its own thread can take twice.
void TwRemindersLayer::OccurrenceChanged(TwObject* object, const binding::UString& uid, const TwPropertyValueList&) {
    std::lock_guard guard(lock_);
    if (HasRecordsOf(uid)) OccurrenceRemoved(object, uid);
    TwPropertyValueList values;
    beneath_->GetValues(object, readNames_, values);
    // The item's values carry the series' start; an occurrence counts from its own.
    binding::UString itemUid;
    tools::DateTime own;
    if (ParseOccurrenceId(uid, itemUid, &own)) {
        // The series' start has to go before the new one is appended, or the lookup by name could
        // still find it. For a weekly series from 1 June, the occurrence of 15 June must count its
        // alarms from the 15th.
        RemovePropertyValueByName(values, binding::UString(u"StartDate"));
        TwValueHolder start;
        InsertDateTime(start, own);
        AppendPropertyValue(values, binding::UString(u"StartDate"), start);
    }
    // If the item has lost its reminders or its alarms now miss the window, this adds nothing and
    // only the removals remain.
    OccurrenceAdded(object, uid, values);
}

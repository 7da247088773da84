#include "client/session/EventWriter.h"

#include <string>
#include <utility>

#include "client/session/TwContainerUpdates.h"
#include "client/session/TwKeyValueList.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwValueHolder.h"

using binding::UString;
using tools::Date;
using tools::DateTime;
using tools::Time;

namespace {

// The keys a drag source writes its event's times under: "yyyymmdd hhmmsscc".
constexpr char16_t kStartKey[] = u"start";
constexpr char16_t kEndKey[] = u"end";
constexpr char16_t kDayEventKey[] = u"dayevent";
// Terms joined by "and"; removed items are not found.
constexpr uint16_t kAllTerms = 2;
constexpr uint16_t kEqual = 2;

UString TimeText(const DateTime& at) {
    const std::string text = std::to_string(at.GetDate().GetDate()) + " " + std::to_string(at.GetTime().GetTime());
    return binding::Wide(text);
}

// Exactly "digits space digits", each a valid date and time; no more than
// the longest such text is looked at.
bool ParseTime(const UString& text, DateTime& out) {
    const std::string narrow = binding::Narrow(text);
    if (narrow.empty() || narrow.size() > 17) return false;
    const size_t space = narrow.find(' ');
    if (space == std::string::npos || space == 0 || space + 1 == narrow.size()) return false;
    uint64_t date = 0;
    uint64_t time = 0;
    for (size_t i = 0; i < narrow.size(); ++i) {
        if (i == space) continue;
        const char c = narrow[i];
        if (c < '0' || c > '9') return false;
        uint64_t& into = i < space ? date : time;
        into = into * 10 + static_cast<uint64_t>(c - '0');
    }
    if (date > 99991231 || time > 24000000) return false;
    const Date d(static_cast<uint32_t>(date));
    const Time t(static_cast<int32_t>(time));
    // 24:00 closes a day; nothing lies past it.
    const bool clock = t.GetMinute() < 60 && t.GetSecond() < 60 && (t.GetHour() < 24 || t == Time(24, 0));
    if (!d.IsValid() || !clock) return false;
    out = DateTime(d, t);
    return true;
}

}  // namespace

EventWriter::EventWriter(LocalDataView& view, UString container, UString calendarUid)
    : view_(view), container_(std::move(container)), calendarUid_(std::move(calendarUid)) {}

bool EventWriter::ReadTimes(const UString& container, const UString& user, const UString& uid,
                            const TwKeyValueList* item, Times& out) const {
    if (item != nullptr && TimesFromItem(*item, out)) return true;
    TwPropertySetQuery filter;
    filter.Type = kAllTerms;
    TwPropertyQuery* term = filter.Query.Append();
    term->PropertyName = item_names::kUid;
    term->Operator = kEqual;
    InsertUString(term->Value, uid);
    TwPropertyNameList names;
    for (const char16_t* name : {item_names::kStartDate, item_names::kEndDate, item_names::kDayEvent})
        names.Append()->PropertyName = name;
    TwPropertySetUpdateList found;
    view_.query(found, container, user, filter, names);
    if (found.Count() == 0) return false;
    const TwPropertyValueList& values = found.At(0)->Values;
    const TwValueHolder* start = FindPropertyValueByName(values, UString(item_names::kStartDate));
    const TwValueHolder* end = FindPropertyValueByName(values, UString(item_names::kEndDate));
    const TwValueHolder* dayEvent = FindPropertyValueByName(values, UString(item_names::kDayEvent));
    // An item without both dates is no event to place: never write it a
    // made-up date.
    if (start == nullptr || end == nullptr || !ExtractDateTime(*start, out.start) || !ExtractDateTime(*end, out.end))
        return false;
    out.dayEvent = false;
    if (dayEvent != nullptr) (void)ExtractBool(*dayEvent, out.dayEvent);
    return true;
}

bool EventWriter::TimesFromItem(const TwKeyValueList& item, Times& out) {
    Times read;
    if (!ParseTime(item.GetValue(UString(kStartKey)), read.start) ||
        !ParseTime(item.GetValue(UString(kEndKey)), read.end) || read.end < read.start)
        return false;
    read.dayEvent = item.GetValue(UString(kDayEventKey)) == UString(u"1");
    out = read;
    return true;
}

void EventWriter::TimesToItem(TwKeyValueList& item, const Times& times) {
    item.SetValue(UString(kStartKey), TimeText(times.start));
    item.SetValue(UString(kEndKey), TimeText(times.end));
    item.SetValue(UString(kDayEventKey), UString(times.dayEvent ? u"1" : u"0"));
}

void EventWriter::AppendTimes(TwPropertyValueList& values, const Times& times, bool withDayEvent) {
    TwValueHolder value;
    InsertDateTime(value, times.start);
    AppendPropertyValue(values, UString(item_names::kStartDate), value);
    InsertDateTime(value, times.end);
    AppendPropertyValue(values, UString(item_names::kEndDate), value);
    if (!withDayEvent) return;
    InsertBool(value, times.dayEvent);
    AppendPropertyValue(values, UString(item_names::kDayEvent), value);
}

void EventWriter::Move(const UString& uid, const Times& times, bool withDayEvent) const {
    TwPropertyValueList values;
    AppendTimes(values, times, withDayEvent);
    Update(uid, values);
}

void EventWriter::Copy(const UString& container, const UString& user, const UString& uid, const Times& times,
                       bool withDayEvent) const {
    TwPropertyValueList values;
    AppendTimes(values, times, withDayEvent);
    view_.createFromTemplate(container_, calendarUid_, container, user, uid, values);
}

void EventWriter::Insert(const TwObject& record, std::initializer_list<const char16_t*> names) const {
    InsertContainerItem(view_, container_, calendarUid_, record, names);
}

void EventWriter::UpdateRecord(const UString& key, const TwObject& record) const {
    UpdateContainerItem(view_, container_, calendarUid_, key, record);
}

void EventWriter::Update(const UString& uid, const TwPropertyValueList& values) const {
    TwPropertySetUpdateList changes;
    TwPropertySetUpdate* change = changes.Append();
    change->Uid = uid;
    change->Type = TwPropertySetUpdate::kUpdate;
    change->Values = values;
    view_.updateContainer(container_, calendarUid_, changes);
}

bool EventWriter::ShiftAndCopyOrMove(const UString& container, const UString& user, const UString& uid, Times times,
                                     const std::function<bool(Times&)>& place, bool copy, bool withDayEvent) const {
    if (!place(times)) return false;
    if (copy) Copy(container, user, uid, times, withDayEvent);
    else Move(uid, times, withDayEvent);
    return true;
}

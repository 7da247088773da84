/*
 * Reads an event's times and sends changes of items to one calendar through a data view. Single
 * inserts, updates and removals are built as a one-entry list in Send; copies, bulk inserts and
 * detached occurrences have calls of their own. All of them run inside Write, which gives a
 * refusal without a message a readable one and raises it again. Drops and pastes call ReadTimes
 * first and hand the result to ShiftAndCopyOrMove. The view is held by reference and must outlive
 * the writer.
 */
#include "client/session/EventWriter.h"

#include <string>
#include <utility>

#include "client/session/TwCantConnectException.h"
#include "client/session/TwKeyValueList.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"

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
// An operator of a single term, while kAllTerms is the type of the whole filter; the equal numbers
// do not make them interchangeable.
constexpr uint16_t kEqual = 2;

// Why a change was refused when the server said nothing more.
constexpr char kNoRightReason[] = "you do not have the right to make this change in this calendar";
constexpr char kNoCalendarReason[] = "the server has no such calendar";
constexpr char kNoServerReason[] = "the server cannot be reached";
constexpr char kUnsaidReason[] = "the server did not say why";

// The numbers are written without leading zeros: 9:30 on 1 May 2024 becomes "20240501 9300000",
// and midnight is "0". ParseTime therefore asks for no fixed number of digits.
UString TimeText(const DateTime& at) {
    const std::string text = std::to_string(at.GetDate().GetDate()) + " " + std::to_string(at.GetTime().GetTime());
    return binding::Wide(text);
}

// Exactly "digits space digits", each a valid date and time; no more than
// the longest such text is looked at.
bool ParseTime(const UString& text, DateTime& out) {
    const std::string narrow = binding::Narrow(text);
    // Eight digits, a space and eight digits make 17. The limit also keeps the sums below within
    // 64 bits, as one side can have 15 digits at most.
    if (narrow.empty() || narrow.size() > 17) return false;
    const size_t space = narrow.find(' ');
    if (space == std::string::npos || space == 0 || space + 1 == narrow.size()) return false;
    uint64_t date = 0;
    uint64_t time = 0;
    for (size_t i = 0; i < narrow.size(); ++i) {
        // Only the first space is skipped; a second one fails the digit test.
        if (i == space) continue;
        const char c = narrow[i];
        if (c < '0' || c > '9') return false;
        uint64_t& into = i < space ? date : time;
        into = into * 10 + static_cast<uint64_t>(c - '0');
    }
    // Checked before the casts to 32 bits, where a larger number could wrap round to a valid date
    // or time.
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

EventWriter::EventWriter(XRemoteScheduleDataView& view, UString container, UString calendarUid)
    : view_(view), container_(std::move(container)), calendarUid_(std::move(calendarUid)) {}

// The dragged item's own times win, and the server is asked only when they are missing or
// unreadable. Use out only after true: a stored start may already be in it when the end fails. The
// query runs outside Write, so its exceptions leave unchanged.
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
    // A reference into found, which must stay in scope while the values are read.
    const TwPropertyValueList& values = found.At(0)->Values;
    const TwValueHolder* start = FindPropertyValueByName(values, UString(item_names::kStartDate));
    const TwValueHolder* end = FindPropertyValueByName(values, UString(item_names::kEndDate));
    const TwValueHolder* dayEvent = FindPropertyValueByName(values, UString(item_names::kDayEvent));
    // An item without both dates is no event to place: never write it a
    // made-up date.
    if (start == nullptr || end == nullptr || !ExtractDateTime(*start, out.start) || !ExtractDateTime(*end, out.end))
        return false;
    // Set first, so an event without the flag counts as not all-day whatever the caller passed in.
    out.dayEvent = false;
    if (dayEvent != nullptr) (void)ExtractBool(*dayEvent, out.dayEvent);
    return true;
}

// Reads into a local copy, so out is untouched on failure and ReadTimes can go on to the server.
// An end before the start is refused, an equal one accepted.
bool EventWriter::TimesFromItem(const TwKeyValueList& item, Times& out) {
    Times read;
    if (!ParseTime(item.GetValue(UString(kStartKey)), read.start) ||
        !ParseTime(item.GetValue(UString(kEndKey)), read.end) || read.end < read.start)
        return false;
    // Only the exact text "1" means all-day; a missing or different value means it is not.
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
    // Leaving the flag out of the list, rather than sending false, is what lets an update keep the
    // stored one.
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
    CopyWith(container, user, uid, values);
}

void EventWriter::CopyWith(const UString& container, const UString& user, const UString& uid,
                           const TwPropertyValueList& values) const {
    // The target comes first, the writer's own container and calendar user, and then the source.
    // Swapping the pairs would copy in the wrong direction.
    Write([&] { view_.createFromTemplate(container_, calendarUid_, container, user, uid, values); });
}

void EventWriter::Insert(const TwObject& record, std::initializer_list<const char16_t*> names) const {
    TwPropertyValueList values;
    // An empty list of names means all values, not none.
    if (names.size() == 0) {
        record.GetPropertyValues(values);
    } else {
        TwPropertyNameList wanted;
        for (const char16_t* name : names) wanted.Append()->PropertyName = UString(name);
        // The names are resolved against the record's own class before the list is used to pick
        // values.
        ResolvePropertyNameHandles(record.GetClass(), wanted);
        record.GetPropertyValues(values, &wanted);
    }
    Insert(values);
}

void EventWriter::Insert(const TwPropertyValueList& values) const {
    // The change itself carries no uid; an item's uid can only travel among the values.
    Send(TwPropertySetUpdate::kInsert, UString(), values);
}

void EventWriter::InsertAll(const TwPropertySetUpdateList& inserts) const {
    // The list goes out as it is, so the caller must already have set each change to kInsert.
    Write([&] { view_.updateContainer(container_, calendarUid_, inserts); });
}

void EventWriter::UpdateRecord(const UString& key, const TwObject& record) const {
    TwPropertyValueList values;
    record.GetPropertyValues(values);
    Update(key, values);
}

void EventWriter::Update(const UString& uid, const TwPropertyValueList& values) const {
    Send(TwPropertySetUpdate::kUpdate, uid, values);
}

void EventWriter::Remove(const UString& uid) const {
    // The uid alone names the item, so the values stay empty.
    Send(TwPropertySetUpdate::kRemove, uid, TwPropertyValueList());
}

void EventWriter::RemoveRecurrency(const UString& occurrence, const UString& fresh) const {
    Write([&] { view_.removeRecurrency(container_, calendarUid_, occurrence, fresh); });
}

void EventWriter::Send(uint16_t type, const UString& uid, const TwPropertyValueList& values) const {
    TwPropertySetUpdateList changes;
    TwPropertySetUpdate* change = changes.Append();
    change->Type = type;
    change->Uid = uid;
    change->Values = values;
    // Capturing the local list by reference works because Write calls the function before it
    // returns.
    Write([&] { view_.updateContainer(container_, calendarUid_, changes); });
}

// Catches by reference and rethrows with a bare throw, so callers get the same exception with its
// original type and can still tell an access refusal from a missing calendar. A message already
// present is kept, and exceptions of other types pass through untouched.
void EventWriter::Write(const std::function<void()>& send) const {
    try {
        send();
    } catch (binding::Exception& refusal) {
        if (refusal.Message().IsEmpty()) refusal.SetMessage(binding::Wide(RefusalReason(refusal)));
        throw;
    }
}

// The failure's own text comes first; its type is looked at only when that is empty. The order of
// the casts matters, since the first match decides.
std::string EventWriter::RefusalReason(const std::exception& failure) {
    if (*failure.what() != '\0') return failure.what();
    // The client's own failure first: it is an access refusal too.
    if (dynamic_cast<const TwCantConnectException*>(&failure) != nullptr) return kNoServerReason;
    if (dynamic_cast<const binding::AccessDeniedException*>(&failure) != nullptr) return kNoRightReason;
    if (dynamic_cast<const binding::ContainerNotExistsException*>(&failure) != nullptr) return kNoCalendarReason;
    return kUnsaidReason;
}

// The times are a copy, so place can change them freely without touching the caller's. It runs
// before any write, which is why declining leaves the server as it was. If place shifts 9:00 to
// 10:00 by an hour, 10:00 to 11:00 is written.
bool EventWriter::ShiftAndCopyOrMove(const UString& container, const UString& user, const UString& uid, Times times,
                                     const std::function<bool(Times&)>& place, bool copy, bool withDayEvent) const {
    if (!place(times)) return false;
    if (copy) Copy(container, user, uid, times, withDayEvent);
    else Move(uid, times, withDayEvent);
    return true;
}

// The one writer of events the client changes in its calendar views and
// controllers: every move, resize, copy, paste and drop of the day and month
// views, the small calendar and the browsers; the new events and the
// whole-record updates of the day and month views; and the item
// controller's changes of an event. It reads an event's times (from the
// dropped item's text when the drag source wrote them there, else from the
// server), lets the caller place them anew, and copies or moves the event.
//
// Not here: the item forms and the browsers' cell edits write items of
// every kind (events, tasks, users) as their data views hand them over
// (TwFormular::StoreItem, TwDataViewBrowserSource::Send); vCalendar texts
// from elsewhere are imported through the schedule manager's cursors, read
// as PrepareVCalendarImport sets their reader up.
//
// Every read and write goes through the frame's local data view, so the
// server decides under the logged-in user's rights; the calendar written
// to is the caller's own, never one that dropped data names. Dropped times
// are only ever the event's own start and end: a text that is not a valid
// date and time is no time at all. Failures of the data view pass through
// as its exceptions.
#pragma once

#include <functional>
#include <initializer_list>

#include "client/session/LocalDataView.h"
#include "core/values/TwPropertySetUpdate.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

class TwKeyValueList;
class TwObject;

class EventWriter {
public:
    using UString = binding::UString;

    struct Times {
        tools::DateTime start;
        tools::DateTime end;
        bool dayEvent = false;
    };

    // Writes go to the events container under the calendar user calendarUid.
    EventWriter(LocalDataView& view, UString container, UString calendarUid);

    // The times of the event uid in container under user: those its dragged
    // or copied item carries when item is given and carries them, else the
    // stored ones. False when the server has no such event or it lacks a
    // start or an end.
    bool ReadTimes(const UString& container, const UString& user, const UString& uid, const TwKeyValueList* item,
                   Times& out) const;
    // The times a drag source wrote into its item; false when it wrote none
    // or they do not read as dates and times.
    static bool TimesFromItem(const TwKeyValueList& item, Times& out);
    static void TimesToItem(TwKeyValueList& item, const Times& times);

    // New times for the event (an update). Without withDayEvent the event
    // keeps its all-day flag.
    void Move(const UString& uid, const Times& times, bool withDayEvent = true) const;
    // A new event made from the event uid of container under user, with new
    // times, in the writer's calendar.
    void Copy(const UString& container, const UString& user, const UString& uid, const Times& times,
              bool withDayEvent = true) const;
    // Any other change of the event's stored values.
    void Update(const UString& uid, const TwPropertyValueList& values) const;
    // A new event of record's values (all, or those named), in the writer's
    // calendar; record's Uid is the one it gets.
    void Insert(const TwObject& record, std::initializer_list<const char16_t*> names = {}) const;
    // The event key with all of record's values.
    void UpdateRecord(const UString& key, const TwObject& record) const;

    // The routine of the drops and pastes: the event's times (ReadTimes)
    // placed anew by place, then a copy (from container under user) or a
    // move (of the event in the writer's calendar). False when place
    // declines; nothing was written then.
    bool ShiftAndCopyOrMove(const UString& container, const UString& user, const UString& uid, Times times,
                            const std::function<bool(Times&)>& place, bool copy, bool withDayEvent = true) const;

    static void AppendTimes(TwPropertyValueList& values, const Times& times, bool withDayEvent = true);

private:
    LocalDataView& view_;
    const UString container_;
    const UString calendarUid_;
};

// The one writer of what the client's views, forms, browsers and cursors
// change in a server's containers. Named for its first work, the events of
// the calendar views, it writes whatever items its callers show, for:
// - the day and month views, the small calendar and the browsers: every
//   move, resize, copy, paste and drop, the new events and the whole-record
//   updates of the views;
// - the item forms (TwFormular::StoreItem) and the item controller (delete,
//   detach an occurrence, end a series);
// - the browsers' cell edits, new rows and removals (TwDataViewBrowserSource)
//   and a browser's paste of a copied item;
// - the scripting cursors, through which imports and macros write rows.
// For the views it reads an event's times (from the dropped item's text when
// the drag source wrote them there, else from the server), lets the caller
// place them anew, and copies or moves the event.
//
// Not here: the explorer's dialogs, which write user and resource records
// and the server's options, and the resource writers (TwContainerUpdates),
// which the session also uses to fill in a user's missing e-mail address.
// How a vCalendar text's times are read before they reach a writer is
// PrepareVCalendarImport's.
//
// Zones, rights and refusals of a change are decided in this one place, the
// same for every caller. Every write goes through the data view the caller
// gives (its frame's, for views, forms and browsers), so the server reads the
// times in that view's zone and decides under the logged-in user's rights; the writer never converts a time
// itself. The calendar written to is the caller's own, never one that
// dropped data names. A refusal leaves as the data view's exception, with
// its reason as its message (RefusalReason) when the server gave none, so
// whoever tells the person names it. Dropped times are only ever the event's
// own start and end: a text that is not a valid date and time is no time at
// all.
#pragma once

#include <exception>
#include <functional>
#include <initializer_list>
#include <string>

#include "core/remote/XRemoteScheduleDataView.h"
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

    // Writes go to the container under the calendar user calendarUid.
    EventWriter(XRemoteScheduleDataView& view, UString container, UString calendarUid);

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
    // A new item made from the item uid of container under user, with
    // values over its own, in the writer's calendar.
    void CopyWith(const UString& container, const UString& user, const UString& uid,
                  const TwPropertyValueList& values) const;
    // Any other change of the item's stored values.
    void Update(const UString& uid, const TwPropertyValueList& values) const;
    // A new item of record's values (all, or those named), in the writer's
    // calendar; record's Uid is the one it gets.
    void Insert(const TwObject& record, std::initializer_list<const char16_t*> names = {}) const;
    // A new item of these values.
    void Insert(const TwPropertyValueList& values) const;
    // New items, each change of the list an insert, in one write: the
    // server takes them in one call at its own pace. A refusal of any of
    // them raises, and the others may be stored.
    void InsertAll(const TwPropertySetUpdateList& inserts) const;
    // The item key with all of record's values.
    void UpdateRecord(const UString& key, const TwObject& record) const;
    void Remove(const UString& uid) const;
    // The occurrence of a series becomes an item of its own, uid fresh.
    void RemoveRecurrency(const UString& occurrence, const UString& fresh) const;

    // The routine of the drops and pastes: the event's times (ReadTimes)
    // placed anew by place, then a copy (from container under user) or a
    // move (of the event in the writer's calendar). False when place
    // declines; nothing was written then.
    bool ShiftAndCopyOrMove(const UString& container, const UString& user, const UString& uid, Times times,
                            const std::function<bool(Times&)>& place, bool copy, bool withDayEvent = true) const;

    static void AppendTimes(TwPropertyValueList& values, const Times& times, bool withDayEvent = true);

private:
    // What refused a change, as a person reads it: the failure's own text,
    // else what its kind means (no right, no such calendar, no server).
    static std::string RefusalReason(const std::exception& failure);
    // Every write ends here: a refusal without a text leaves with its reason.
    void Write(const std::function<void()>& send) const;
    void Send(uint16_t type, const UString& uid, const TwPropertyValueList& values) const;

    XRemoteScheduleDataView& view_;
    const UString container_;
    const UString calendarUid_;
};

// vCalendar 1.0 on top of the exchange document: the word/code tables of the
// item codes (each a constexpr table walked by the document's lookups), the
// property names an exchange cursor delivers, the recurrence rules of an
// event ("RRULE" in the basic rule syntax, "EXDATE"), the cursors of an
// exchange, and events and tasks written from and read into the rows of such
// cursors ("VEVENT", "VTODO" in "VCALENDAR" envelopes).
//
// Every date-time goes out in UTC with "Z" (a day event's as dates, see
// below): the exchange cursors deliver their rows in UTC and the item's own
// zone travels in "X-TIMEZONEUID", with a description of that zone beside
// it ("TZ", and "DAYLIGHT" for the years the item spans) where the writer
// knows the zone's record. On
// reading, a "Z" time is UTC; a time without it is local time of its
// envelope: the offset of a "DAYLIGHT" period that holds it, else the "TZ"
// offset; in an envelope with neither, wall-clock time of CalendarTimeZone.
// A local time the clock skips (the hour a daylight period begins) is read
// as the time after it, as the zone's clock runs, and named. A "TZ" or
// "DAYLIGHT" line that cannot be read is named, once an envelope. A
// malformed time changes nothing. An item whose "X-TIMEZONEUID" names a
// zone the calendar's server lacks is read by the description beside it,
// as another writer's item would be by its envelope's.
// Recurrence rules of other writers count
// the days of that same zone; an item read without "X-TIMEZONEUID" lives in
// UTC, so its rules are moved onto UTC days where a recurrence holds them
// exactly. Where UTC days cannot hold them (an evening series west of UTC
// on days that cross a week's or a month's end, a position), where the
// file's other offset would move them, or where the clock the series keeps
// (the file's "DAYLIGHT", or for local times without a zone the calendar's
// own) changes its offset while the series runs, the item is given the
// stored zone whose days and clock its file has, and keeps its rules as
// written: the calendar's zone for the calendar's local times, or for a
// "TZ" offset the calendar's zone when it keeps one offset all year and
// that puts the start on the file's day, and otherwise the calendar's or a
// server's zone that shows the file's clock ("TZ" and "DAYLIGHT"). Only a
// rule that no such zone saves is named in the report and the item kept as
// a single occurrence; a series no such zone keeps on its clock is named.
// An "EXDATE" names the occurrence at its time in whatever form it is
// written: a date, a local time, or a UTC time on either side of a change
// of the clock.
// A whole-day event (a date-only start, or "X-DAYEVENT" TRUE) holds dates:
// the same wall clock in every zone, as the views show it. It is stored
// unconverted, from 00:00 of its first day to the midnight after its last,
// its rules and exceptions on the dates written; a UTC time in it names the
// day the file's clock shows (a UTC midnight its own date). It is written
// as dates alone ("DTSTART:20250412"), its alarms in local time; our older
// exports, which wrote its stored wall clock with "Z", read as they were
// meant.
//
// Only vCalendar 1.0 is read: an import in which an envelope declares
// another "VERSION" is refused before anything is stored. The recurrence
// rules of one import may cost ExpansionLimit steps (see ExpansionBudget);
// past that the import stops with an error and stores nothing more.
//
// A text over the 65,535 bytes a stored text holds leaves its item out, and
// so does a second item of a uid already read from the same import with a
// request; each is named. The report names every item that lost
// something, however many.
//
// An import changes only what the importing viewer could change by hand: a
// REQUEST replaces and a CANCEL removes an existing item only when the
// imported organiser is that item's owner (the same calendar URL when both
// have one, else the same address; a row without organiser stands for the
// importing user, UserCalendarUrl); a REPLY changes only the state and notes
// of the one participant it names; everything goes through the viewer's own
// cursors, so the server's rights decide the rest. Rows an import does not
// apply for these reasons are counted as refused.
//
// Mail (SenderAddress set) acts for nobody: it never makes or changes an
// item of the user's own (whose participants the server would tell) by a
// request or cancel, and a reply is taken only into such an item, from a
// participant other than the user. With a Plan an import stores nothing and
// lists what it would do instead, so a caller can ask first.
//
// Through a cursor that keeps rows (objmodel::XRowBatch) the items go in
// batches: the stored items of a batch's uids are looked up in one query,
// its new rows are sent in one write and its replacements in another, by
// the same rules as one at a time. A
// refused write is counted and noted and the other batches still go; the
// refusal is raised once the import's items are done.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/items/TwRecurrency.h"
#include "core/items/TwTimeZone.h"
#include "core/values/TwPropertyQuery.h"
#include "core/vcal/TwImportPlan.h"
#include "core/vcal/TwVCObjects.h"
#include "core/vcal/TwVNode.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"
#include "platform/objmodel/calendar_access.h"
#include "platform/objmodel/cursor.h"
#include "platform/objmodel/property_set_list.h"
#include "platform/tools/date_time.h"

class TwVCalendar : public TwVCObjects {
public:
    // "CLASS"
    static constexpr TwCodeMapping AccessLevelMappings[] = {
        {"PRIVATE", 1}, {"PUBLIC", 2}, {"CONFIDENTIAL", 3}, {nullptr, 0}};
    // "X-METHOD"
    static constexpr TwCodeMapping ItemMethodMappings[] = {
        {"REQUEST", 1}, {"REPLY", 2}, {"CANCEL", 3}, {nullptr, 0}};
    // "X-TASKSTATE"; the order of the rows is kept as exchanged.
    static constexpr TwCodeMapping TaskStateMappings[] = {
        {"COMPLETED", 3}, {"NOTSTARTED", 1}, {"INPROGRESS", 2}, {"WAITING", 4}, {"DEFERRED", 5}, {nullptr, 0}};
    // "X-COMPLETIONPERCENTAGE": tens only; other percentages have no word.
    static constexpr TwCodeMapping TaskComplPercMappings[] = {
        {"0", 0},   {"10", 10}, {"20", 20}, {"30", 30}, {"40", 40},   {"50", 50},
        {"60", 60}, {"70", 70}, {"80", 80}, {"90", 90}, {"100", 100}, {nullptr, 0}};
    // "X-BUSYTYPE"
    static constexpr TwCodeMapping EventBusyTypeMappings[] = {
        {"FREE", 1}, {"TENTATIVE", 2}, {"BUSY", 3}, {"OUTOFOFFICE", 4}, {nullptr, 0}};
    // "ROLE" of "ATTENDEE"; code 2 is written with its first word.
    static constexpr TwCodeMapping ParticipantRoleMappings[] = {
        {"ORGANIZER", 3}, {"X-RESPONSIBLE", 1}, {"ATTENDEE", 2}, {"DELEGATE", 2}, {nullptr, 0}};
    // "STATUS" of "ATTENDEE" when reading.
    static constexpr TwCodeMapping ParticipantStateMappings[] = {
        {"NEEDS ACTION", 1}, {"ACCEPTED", 2}, {"DECLINED", 3}, {"TENTATIVE", 4}, {"CANCELED", 5}, {nullptr, 0}};
    // "STATUS" when writing: state 1 is written without the parameter. Its
    // first row ends a word lookup at once.
    static constexpr TwCodeMapping ReadParticipantStateMappings[] = {
        {nullptr, 1}, {"ACCEPTED", 2}, {"DECLINED", 3}, {"TENTATIVE", 4}, {"CANCELED", 5}, {nullptr, 0}};
    static constexpr TwCodeMapping ItemStateMappings[] = {
        {"NEEDS ACTION", 1}, {"ACCEPTED", 2}, {"DECLINED", 3}, {"TENTATIVE", 4}, {"CANCELED", 5}, {nullptr, 0}};
    // Day words of "RRULE": 1 Monday .. 7 Sunday.
    static constexpr TwCodeMapping WeekDayMappings[] = {
        {"MO", 1}, {"TU", 2}, {"WE", 3}, {"TH", 4}, {"FR", 5}, {"SA", 6}, {"SU", 7}, {nullptr, 0}};
    // Positions of a monthly-by-position "RRULE", as TwRecurrency codes
    // them; 5, the last, is written "1-".
    static constexpr TwCodeMapping WeekNumberMappings[] = {
        {"1+", 1}, {"2+", 2}, {"3+", 3}, {"4+", 4}, {"1-", 5}, {"LD", 5},
        {"2-", 6}, {"3-", 7}, {"4-", 8}, {"5-", 9}, {"5+", 10}, {nullptr, 0}};
    // Alarm property names.
    static constexpr TwCodeMapping ReminderTypeMappings[] = {
        {"DALARM", 1}, {"AALARM", 3}, {"MALARM", 4}, {nullptr, 0}};

    // The properties an exchange cursor delivers: the class's own, then the
    // common ones of every schedule item.
    static constexpr size_t kTaskNameCount = 23;
    static constexpr size_t kEventNameCount = 24;
    static const binding::UString TaskNames[kTaskNameCount];
    static const binding::UString EventNames[kEventNameCount];

    // "PRODID" and "VERSION" of every envelope written.
    static constexpr std::string_view kProductId = "-//Tarnwell Labs, Inc.//NONSGML Quorvel 5.1//EN";
    static constexpr std::string_view kVersion = "1.0";
    // Reminders reach this far before the start, inclusive: as far as the
    // reminders layer looks ahead, so no alarm it can ring is dropped here.
    static constexpr int32_t kLongestAlarmLead = 15 * 24 * 3600;
    // The expansion steps one import may spend by default.
    static constexpr uint64_t kDefaultExpansionLimit = 1'000'000;

    // The steps of recurrence expansion an import has left. Each rule costs
    // one step, and a counted rule its count besides: the occurrences that
    // finding its end walks, or would walk where arithmetic finds it.
    struct ExpansionBudget {
        uint64_t limit = kDefaultExpansionLimit;
        uint64_t used = 0;
        bool exhausted = false;
        // Takes the steps when they fit; otherwise marks the budget exhausted.
        bool Take(uint64_t steps) noexcept;
    };

    // mode 0, 1 or 2; mode 1 also writes line feeds of quoted values as CR LF.
    //   0: an envelope per export; categories written; tasks read.
    //   1: one envelope shared by every export of the object; tasks also get
    //      "START"; no categories.
    //   2: as 0, but tasks are neither written nor read.
    explicit TwVCalendar(uint8_t mode = 0);

    uint8_t GetMode() const noexcept { return mode_; }

    // How the item's owner is written: 0 always as an "ATTENDEE", 1 unless
    // its ResourceUid is UserCalendarUrl, anything else never.
    uint8_t OwnerAsAttendee = 2;
    // {from, to} pairs applied to participants' calendar URLs when written
    // and read; the last pair for a text wins.
    std::vector<std::pair<binding::UString, binding::UString>> UidTranslations;
    // The current user's calendar URL, as participants' ResourceUid has it.
    binding::UString UserCalendarUrl;
    // The mail address an import came from, set only by the mail receiver:
    // then a request or cancel is taken only from the item's organiser and a
    // reply only from its one participant (Address or "mailto:" ResourceUid,
    // any case), as the mail names them and, for an item already stored, as
    // the stored item has them; a request or cancel never names the user
    // (UserCalendarUrl) as organiser nor touches a stored item of the user's
    // own, and a reply goes only into such an item, for another than the
    // user; other rows are refused.
    binding::UString SenderAddress;
    // The method of the envelope being read: 1 request, 2 reply, 3 cancel.
    int16_t CurrentMethod = 1;
    // While set, an import stores, changes and removes nothing: what it
    // would do with each item goes here, by the same checks.
    TwImportPlan* Plan = nullptr;
    // The zone of the calendar imported into; without it a time that no
    // envelope zone places is taken as UTC.
    std::optional<TwTimeZone> CalendarTimeZone;
    // The zones the calendar's server stores: a series of a file's own
    // "TZ" (and "DAYLIGHT") that the calendar's zone cannot hold on the
    // file's days lives in the first of them that shows the file's clock.
    // An export describes an item's zone from these and CalendarTimeZone;
    // an import reads an item whose zone is none of them by its
    // description (when the list is empty every zone counts as known).
    std::vector<TwTimeZone> ServerTimeZones;
    // More zones than any server lists: the reader compares no more.
    static constexpr size_t kMaxServerTimeZones = 1024;
    // The expansion steps each import may spend.
    uint64_t ExpansionLimit = kDefaultExpansionLimit;
    // An import in slices takes only the items [SliceStart, SliceStart +
    // SliceCount) of its kind, counted over every envelope; a slice that
    // does not start at 0 goes on with the expansion budget left before.
    uint32_t SliceStart = 0;
    uint32_t SliceCount = UINT32_MAX;
    // Set by a caller that imports both kinds from the one file: the items
    // of the other kind are then not counted as left out.
    bool OtherKindTaken = false;

    // ---- cursors ----
    // A cursor over the events (or tasks) of the calendar a calendar
    // descriptor names, opened through the schedule manager service in
    // UTC, delivering EventNames (TaskNames), neither sorted nor grouped; its
    // filter is dropped when clearFilter is set. creation set opens it empty
    // (to add rows), clear loads the rows. The descriptor is copied, so the
    // caller's configuration keeps its sorting, grouping and filter.
    // Failures of the service raise the binding's exceptions.
    static void CreateItemCursor(binding::Reference<objmodel::XCursor>& out, binding::XPropertyAccessor& calendar,
                                 bool events, bool creation, bool clearFilter);
    // A loaded cursor over one container of a service, in UTC, delivering
    // EventNames (TaskNames), filtered by filter, sorted by Title ascending.
    static void CreateContainerCursor(binding::Reference<objmodel::XCursor>& out, binding::XInterface* service,
                                      const binding::UString& containerType, const binding::UString& containerUid,
                                      bool events, const TwPropertyQueryList& filter);

    // ---- writing ----
    // Every row of the cursor as a "VEVENT" ("VTODO") in an envelope.
    void ExportEvents(const binding::Reference<objmodel::XCursor>& cursor);
    void ExportTasks(const binding::Reference<objmodel::XCursor>& cursor);
    void WriteCalendar(const binding::Reference<objmodel::XCursor>& cursor, std::string_view name);
    void WriteEvent(binding::XPropertyAccessor& row, TwVNode& item);
    void WriteTask(binding::XPropertyAccessor& row, TwVNode& item);
    // What events and tasks share, from "UID" to the links.
    void WriteItemCommon(binding::XPropertyAccessor& row, TwVNode& item);
    // An "ATTENDEE" with its "X-..." siblings, tied by one new key.
    void WriteParticipant(binding::XPropertyAccessor& participant, TwVNode& item);
    void WriteLink(binding::XPropertyAccessor& link, TwVNode& item);
    void WriteAlarm(binding::XPropertyAccessor& reminder, binding::XPropertyAccessor& row, TwVNode& item);
    // "K" and the running key number, which then goes up by one.
    binding::UString NewKey();
    // The translation of a calendar URL, or the text itself.
    binding::UString MapString(const binding::UString& text) const;

    // Value writers: the property node added, or null when none was.
    TwVNode* WriteText(TwVNode& item, std::string_view name, const char16_t* property, binding::XPropertyAccessor& row);
    TwVNode* WriteTextAlways(TwVNode& item, std::string_view name, const char16_t* property,
                             binding::XPropertyAccessor& row);
    TwVNode* WriteBool(TwVNode& item, std::string_view name, const char16_t* property, binding::XPropertyAccessor& row);
    TwVNode* WriteNumber(TwVNode& item, std::string_view name, const char16_t* property,
                         binding::XPropertyAccessor& row);
    TwVNode* WriteMapped(TwVNode& item, std::string_view name, const char16_t* property,
                         binding::XPropertyAccessor& row, const TwCodeMapping* table);
    TwVNode* WriteDateTime(TwVNode& item, std::string_view name, const char16_t* property,
                           binding::XPropertyAccessor& row);
    TwVNode* WriteDate(TwVNode& item, std::string_view name, const char16_t* property, binding::XPropertyAccessor& row);
    // A day event's time as a date alone (YYYYMMDD), as whole days are
    // written, so that every reader keeps it on its dates: the start's
    // date, and for an end the day after the last (a time within a day
    // ends it).
    TwVNode* WriteDay(TwVNode& item, std::string_view name, const char16_t* property, binding::XPropertyAccessor& row,
                      bool end);
    // The UTC text of a date-time: YYYYMMDD "T" HHMMSS "Z".
    static std::string DateTimeText(const tools::DateTime& dateTime);

    // ---- reading ----
    // Every "VEVENT" ("VTODO") of the envelopes as a new row of the cursor,
    // or, by its method, a change of the item with its uid.
    // InvalidValueException, with nothing stored, when an envelope declares a
    // version other than 1.0; InvalidValueException when the expansion steps
    // run out, with the rows before stored and the rest not.
    void ImportEvents(const binding::Reference<objmodel::XCursor>& cursor);
    // False with why when an envelope declares a version other than 1.0:
    // the imports then store nothing.
    bool CheckVersion(std::string& why) const;
    void ImportTasks(const binding::Reference<objmodel::XCursor>& cursor);
    void ImportCalendar(const binding::Reference<objmodel::XCursor>& cursor, std::string_view name);
    void ReadEvent(binding::XPropertyAccessor& row, const TwVNode& item);
    void ReadTask(binding::XPropertyAccessor& row, const TwVNode& item);
    // True when the property is one events and tasks share.
    bool ReadItemCommon(binding::XPropertyAccessor& row, const TwVNode& property, const TwVNode& item);
    void ReadParticipant(binding::XPropertyAccessor& participant, const TwVNode& attendee, const TwVNode& item);
    // "PRIORITY" 1 to 5; other numbers but 0 go to the nearest of them, named.
    void ReadPriority(binding::XPropertyAccessor& row, const TwVNode& node);
    void ReadLink(binding::XPropertyAccessor& link, const TwVNode& url, const TwVNode& item);
    // Alarms the item cannot keep are named among its notes.
    void ReadAlarms(binding::XPropertyAccessor& row, const TwVNode& item);
    // Names each alarm of the item that no reminder holds: a program's
    // (PALARM), and with all every alarm (a task keeps none).
    void NoteAlarmsLeftOut(const TwVNode& item, bool all);

    // Value readers; false when the property was left as it was.
    static bool ReadText(const char16_t* property, binding::XPropertyAccessor& row, const TwVNode& node);
    static bool ReadBool(const char16_t* property, binding::XPropertyAccessor& row, const TwVNode& node);
    static bool ReadNumber(const char16_t* property, binding::XPropertyAccessor& row, const TwVNode& node,
                           int16_t low, int16_t high);
    static bool ReadMapped(const char16_t* property, binding::XPropertyAccessor& row, const TwVNode& node,
                           const TwCodeMapping* table);
    bool ReadDateTime(const char16_t* property, binding::XPropertyAccessor& row, const TwVNode& node) const;
    // A date-time text of the envelope being read, in UTC (see the head).
    // A local time the clock skips is read as the time after it; skipped,
    // when given, gets the seconds it was moved by (0 for any other).
    std::optional<tools::DateTime> ReadTime(std::string_view text, int32_t* skipped = nullptr) const;
    // An empty text clears the date.
    static bool ReadDate(const char16_t* property, binding::XPropertyAccessor& row, const TwVNode& node);
    static void SetInt16(const char16_t* property, binding::XPropertyAccessor& row, uint16_t value);

    // A date-time text in UTC: YYYYMMDD "T" HHMMSS with "Z", or without it
    // in the zone offset (seconds east of UTC) when one is given, else as
    // written; 240000 is the next day's midnight. Nothing for any other text.
    static std::optional<tools::DateTime> ParseDateTimeText(std::string_view text, std::optional<int32_t> offset);
    // A "TZ" value, a UTC offset as the format writes it: [+-]HH, [+-]HHMM
    // or [+-]HH:MM, up to 14 hours, in seconds east of UTC.
    static std::optional<int32_t> ParseZoneOffset(std::string_view text);
    // The offset as ParseZoneOffset reads it: [+-]HH, or [+-]HH:MM where it
    // has minutes.
    static std::string ZoneOffsetText(int32_t seconds);

    // Rows of the last import that were not applied: a change of another
    // organiser's item, a reply naming no single participant of the item.
    uint32_t GetRefusedCount() const noexcept { return refused_; }
    // Rows of the last import stored: new items, replaced ones, replies.
    uint32_t GetStoredCount() const noexcept { return stored_; }
    // Of those, the rows that changed a stored item instead of adding one:
    // replacements and replies.
    uint32_t GetReplacedCount() const noexcept { return replaced_; }
    // Rows of the last import whose write was on its way when the server
    // could no longer be reached, its answer lost: the server may have
    // stored them, all or some. first and last number them among the
    // file's items of the kind, from 1 (the first and last of several such
    // writes).
    struct UnsureRows {
        uint32_t count = 0;
        uint32_t first = 0;
        uint32_t last = 0;
    };
    const UnsureRows& GetUnsure() const noexcept { return unsure_; }
    // Rows of the last import that removed a stored item (cancels).
    uint32_t GetRemovedCount() const noexcept { return removed_; }
    // Attendees and exception dates one item keeps; more are left out (a
    // list holds at most 65,535 entries).
    static constexpr size_t kMaxListEntries = 10000;
    // One line per item of the last import that lost something, naming the
    // item and what: list entries past the cap, values that cannot be read
    // (an event whose start cannot be read is not stored), rules kept as a
    // single occurrence, alarms dropped, texts past what an item holds, a
    // uid met again; a line per envelope zone line that cannot be read; and
    // a line counting the objects of the kind not imported. Every such item
    // has its line, however many.
    const std::vector<std::string>& GetLeftOut() const noexcept { return leftOut_; }
    // The expansion steps the last import spent.
    uint64_t GetExpansionSteps() const noexcept { return budget_.used; }

    // A new sequence of strings: the event names with events set, else the
    // task names.
    static void GetPropertyNames(binding::Sequence& out, bool events);

    // At most one "RRULE" for the recurrence.
    void WriteRecurrenceRule(binding::XPropertyAccessor& recurrence, TwVNode& item);
    // An "RRULE" per element of the row's Recurrencies, then one "EXDATE"
    // holding every exception date (the reader gives them all to the first
    // rule), none without exceptions.
    void WriteRecurrences(binding::XPropertyAccessor& row, TwVNode& item);
    // A recurrence per "RRULE" appended to the row's Recurrencies, then the
    // dates of every "EXDATE" behind the first one's Exceptions. With a
    // budget, the rules stop where it is exhausted. A rule no recurrence
    // holds exactly adds none (the item keeps its one occurrence); its text
    // goes to unread.
    // Exception dates past kMaxListEntries are left out; their count is
    // returned.
    // localDays is the start's date in the zone the rules count their days
    // in less its date in the item's own zone (see RuleLocalDays): the rules
    // are read from the former and moved onto the latter, and so are the
    // dates of "EXDATE".
    // With zone, the item lives in that zone, whose days are the file's:
    // the rules stay on them.
    // An "EXDATE" of a UTC time names the occurrence that starts then: the
    // date fileClock (the clock of the rule's days at a UTC time; the zone's
    // with zone, else UTC) shows where it shows the start's time of day.
    // With ownDates every "EXDATE" is a date of the rule's days, as our own
    // writer gives them (at 00:00 UTC).
    // With untilMoment (the UTC moment of a time the file writes), an end
    // with a time of day ends the series there: an occurrence on its day
    // but later is none. Without, the end's date alone counts, as our own
    // files write it.
    using MomentReader = std::function<std::optional<tools::DateTime>(std::string_view)>;
    using ClockReader = std::function<tools::DateTime(const tools::DateTime&)>;
    static size_t ReadRecurrences(const TwVNode& item, binding::XPropertyAccessor& row,
                                  ExpansionBudget* budget = nullptr, std::vector<std::string>* unread = nullptr,
                                  int localDays = 0, const TwTimeZone* zone = nullptr,
                                  const MomentReader& untilMoment = {}, const ClockReader& fileClock = {},
                                  bool ownDates = false);
    // Fills one recurrence from a rule; start is the item's first day. False
    // when the recurrence cannot hold the rule as written: an unknown kind,
    // a list of several days, positions or months, a day of the month
    // counted from its end, a sixth week day, a day of the year after 28
    // February (its date moves in leap years), an unreadable end or count.
    // Days may carry "+" (counted from the first); a yearly rule by day
    // without one is every year on the start's date. A weekly rule without
    // days is on the start's weekday; a monthly or yearly one without its
    // kind letter ("M1", "Y1") is by the day of the month or the start's date.
    [[nodiscard]] static bool ParseRecurrenceRule(const TwVNode& rule, binding::XPropertyAccessor& recurrence,
                                                  tools::Date start, ExpansionBudget* budget = nullptr);

    // A new default element behind the last of the owner's list property,
    // through the list's wrapper; empty when the property holds no list.
    static binding::Reference<binding::XPropertyAccessor> AppendListElement(binding::XPropertyAccessor& owner,
                                                                            const binding::UString& name);

    // The rule tokenizer; each removes what it returns from the front of text.
    // The next character after blanks; a blank when nothing is left.
    static char NextRuleChar(std::string& text);
    // The characters up to the next blank (the blank stays).
    static std::string NextRuleToken(std::string& text);
    // A decimal token as a signed 16-bit number; false, text unchanged, for
    // anything else.
    static bool ReadRuleNumber(std::string& text, int16_t& out);
    // ReadRuleNumber, 1 without a number, stored as Frequency.
    static int16_t ReadRuleInterval(binding::XPropertyAccessor& recurrence, std::string& text);
    // The end of a rule from what is left of it: nothing or #0 for no end,
    // a date, or a count (#n: the date of the n-th occurrence). False, with
    // no end, for any other text. A count the budget cannot pay leaves no
    // end.
    [[nodiscard]] static bool ReadRuleEndDate(binding::XPropertyAccessor& recurrence, std::string& text,
                                              tools::Date start, ExpansionBudget* budget = nullptr);
    // The date of the count-th occurrence of the rule started at start,
    // 00:00, or of its last one before the search end when the count runs
    // past that; nothing when it has none. Rules whose periods after the
    // first each offer the same number of valid days (daily, weekly,
    // monthly and yearly by a day every month or year has, by position)
    // are computed from that number; the others are walked. walked grows by
    // the occurrences expanded on the way.
    static std::optional<tools::Date> CountedEndDate(const TwRecurrency& rule, tools::Date start, uint32_t count,
                                                     uint64_t& walked);

    // The date of a date-time text (YYYYMMDD, "T", time); false when it
    // names no valid day.
    static bool ParseDateText(std::string_view text, tools::Date& out);

    // The items of one batch at most, and the bytes of their text (a batch's
    // write stays well inside one message of the wire).
    static constexpr uint32_t kMaxBatchItems = 500;
    static constexpr size_t kMaxBatchBytes = size_t{4} << 20;

private:
    // A run of the import's items whose stored items are looked up in one
    // query and whose new rows go to the server in one write, when the
    // import cursor keeps rows (objmodel::XRowBatch). Its uids are distinct,
    // so no item of a batch needs what another of it wrote.
    struct ImportBatch {
        bool open = false;
        binding::Reference<objmodel::XCursor> found;  // the stored items of the uids looked up
        std::unordered_map<std::u16string, int32_t> rows;  // a stored uid's row in found
        std::unordered_set<std::u16string> looked;         // every uid looked up
        std::vector<binding::UString> kept;                // the uids of the new rows kept
        // The cursor past the client layer that keeps the batch's
        // replacements of stored items (opened at the first), and how many.
        binding::Reference<objmodel::XCursor> replacing;
        uint32_t replaced = 0;
        uint32_t end = 0;        // the number of the item of the kind after its last
        uint32_t firstRead = 0;  // its first item, counted from 1 as the notes count
    };

    // Stores, replaces, changes or removes by CurrentMethod (see the file's
    // head); the row is the import cursor's new row. With an open batch the
    // item's stored one comes from the batch's lookup (freshUid: the row
    // kept the uid made for it, so nothing stored has it) and a new row is
    // kept for the batch's write.
    // item numbers the row among the file's items of the kind, from 1.
    void StoreImported(objmodel::XCursor& cursor, binding::XPropertyAccessor& row, uint32_t item,
                       ImportBatch* batch = nullptr, bool freshUid = false);
    // Opens a batch at the item properties[next], item first of the kind:
    // the items of the kind that follow in the envelope and the slice, up to
    // the caps and before a uid met again; looks up their stored items and
    // lets the cursor keep new rows. False, the batch closed, when the
    // cursors cannot serve one.
    bool OpenBatch(objmodel::XCursor& cursor, objmodel::XRowBatch& rows, const TwVObjectList& properties,
                   size_t next, std::string_view name, uint32_t first, ImportBatch& batch);
    // Sends the batch's kept rows in one write, then its replacements in
    // another, and closes it. A refused write is counted row by row (new
    // rows found stored after it count as stored; the replacements are sent
    // again one by one, and those taken count as stored), named among the
    // notes, and kept to be raised when the import ends; a failure to reach
    // the server leaves at once.
    void SendBatch(objmodel::XCursor& cursor, objmodel::XRowBatch& rows, ImportBatch& batch, uint32_t lastRead);
    // The new rows' write of a closed batch, counted as SendBatch says.
    void SendNewRows(objmodel::XCursor& cursor, objmodel::XRowBatch& rows, const ImportBatch& done,
                     uint32_t lastRead);
    // A loaded cursor over the items of the import cursor's container that
    // have one of uids; null when the cursor offers no such lookup.
    static binding::Reference<objmodel::XCursor> FindStored(objmodel::XCursor& cursor,
                                                            const std::vector<binding::UString>& uids);
    // Notes what the item (counted from 1) lost.
    void NoteLeftOut(binding::XPropertyAccessor& row, uint32_t item);
    // Something the item being read loses, for its note.
    void NoteItem(std::string text);

    // A start or end of the event being read.
    struct TimeRead {
        std::optional<tools::DateTime> value;  // the last readable one, UTC
        tools::Date date;                      // its date as written
        tools::DateTime wallClock;             // its date and time as written
        bool dateOnly = false;                 // written without a time
        bool utc = false;                      // written in UTC ("Z")
        int32_t skipped = 0;                   // seconds it was moved out of a skipped hour
        std::string written;                   // its name and text
        std::vector<std::string> unreadable;   // names and texts that cannot be read
    };
    // "DTSTART", "START" or "DTEND" into the property; a date alone stands
    // for its local midnight (a day event's become dates: CompleteDayTimes).
    void ReadEventTime(const char16_t* property, binding::XPropertyAccessor& row, const TwVNode& node, TimeRead& read);
    // The end the event's start implies where none can be read (the start,
    // or the end of its day for a date-only start or a day event), never one
    // before the start; a date-only start makes a day event unless the item
    // says otherwise. An event without a readable start is marked to be left
    // out.
    void CompleteEventTimes(binding::XPropertyAccessor& row, const TimeRead& start, const TimeRead& end,
                            bool dayEventGiven);
    // A whole-day event's times (a date-only start, or "X-DAYEVENT" TRUE):
    // dates, stored as the same wall clock in every zone, unconverted: its
    // first day at 00:00, its end at the midnight after its last day (a
    // day after the start at least).
    void CompleteDayTimes(binding::XPropertyAccessor& row, const TimeRead& start, const TimeRead& end);
    // The wall clock of a whole-day event's time as written: a local time
    // as it is; a UTC time on the file's clock (FileClock), unless the
    // start was a UTC midnight (daysInUtc_). With toDay a UTC midnight is
    // its own date, and another UTC time the midnight nearest it on that
    // clock: a writer's local midnight.
    tools::DateTime DayClock(const tools::DateTime& written, bool utc, bool toDay) const;
    // ReadTime, or for a whole-day event its wall clock (DayClock).
    std::optional<tools::DateTime> ReadItemTime(std::string_view text) const;
    // The days from the start's UTC date to its date in the zone of the
    // envelope's local times, where the item's own zone is UTC (the file
    // names none, and is not ours): rules of such a file count the days of
    // its zone, as its people see them. A start written in UTC in a file
    // without a zone of its own counts UTC days, whatever the calendar's
    // zone. varies is set when another offset of that zone puts the start's
    // UTC time of day on another day.
    int RuleLocalDays(binding::XPropertyAccessor& row, const TwVNode& item, bool startUtc, bool& varies) const;
    // Whether a series of the row, kept in UTC, would reach a change of the
    // clock its local times were read on after its start (the envelope's
    // daylight time, or the calendar's zone for times without a zone): that
    // clock moves against it there.
    bool SeriesMeetsClockChange(binding::XPropertyAccessor& row, objmodel::XPropertySetList& rules,
                                bool startUtc) const;
    // Whether the envelope's local times are read on the calendar's zone
    // (no "TZ" or "DAYLIGHT"), for a start so written.
    bool ReadInCalendarZone(bool startUtc) const noexcept;
    // What the clock of the rule's days shows at a UTC time: the envelope's
    // offset there, the calendar's zone for its local times, else UTC.
    tools::DateTime FileClock(const tools::DateTime& utc, bool startUtc) const;
    // True when the rules of the item keep its own zone's days: ours, or
    // an item naming its zone, unless read by its zone's description.
    bool KeepsItsZonesDays(const TwVNode& item) const;
    // The stored zone whose days the item's file counts, for an item that
    // RuleLocalDays moves: the calendar's zone for its local times; for a
    // "TZ" offset without "DAYLIGHT" the calendar's zone when it keeps one
    // offset all year that puts the start on the file's day; else, for
    // "TZ" and "DAYLIGHT", ZoneOfFileClock; nothing otherwise.
    const TwTimeZone* ZoneOfFileDays(binding::XPropertyAccessor& row, const TwVNode& item, bool startUtc) const;
    // The calendar's zone or else the first of ServerTimeZones that shows
    // the envelope's clock (ShowsFileClock), also at start; sought once an
    // envelope.
    const TwTimeZone* ZoneOfFileClock(const tools::DateTime& start) const;
    // Whether zone shows the envelope's clock: one offset all year, the
    // "TZ" one, or with "DAYLIGHT" the file's offset a day into and out of
    // each period.
    bool ShowsFileClock(const TwTimeZone& zone) const;
    // The offset the envelope's local times have at a UTC time, as ReadTime
    // takes it off.
    int64_t FileOffsetAt(const tools::DateTime& utc) const;
    // ReadDate, naming a text that cannot be read.
    void ReadTaskDate(const char16_t* property, binding::XPropertyAccessor& row, const TwVNode& node);

    // The zone of the envelope being read: "TZ", and the "DAYLIGHT" periods.
    void ReadEnvelopeZone(const TwVNode& envelope);
    // ReadEvent, for an item that describes a zone the server lacks by
    // that description, as if its envelope gave it, the item in UTC.
    void ReadEventInItsZone(binding::XPropertyAccessor& row, const TwVNode& item);
    // "TZ" and the "DAYLIGHT" periods of an envelope, or of an item that
    // describes its zone; lines that cannot be read go to zoneProblems_.
    void ReadZoneLines(const TwVNode& node);
    // Whether the item names a zone the calendar's server lacks and
    // describes it beside ("TZ").
    bool DescribesUnknownZone(const TwVNode& item);
    // "TZ" and "DAYLIGHT" of the row's zone beside its "X-TIMEZONEUID", for
    // the years from its start to its series' end (a few past an endless
    // one's start), when that zone is one the writer knows.
    void WriteZoneDescription(binding::XPropertyAccessor& row, TwVNode& item);
    // Leaves the item (node, counted from 1) out, named, when a text of its
    // row holds more than a stored text can, or when its uid was read
    // before with a request.
    void CheckStorable(binding::XPropertyAccessor& row, const TwVNode& node, uint32_t item);
    // The first of the item's properties named name whose "X-KEY" is key,
    // through an index of the item's keyed properties made once an item.
    const TwVNode* FindKeyed(const binding::UString& key, const TwVNode& item, std::string_view name);
    // YYYYMMDD "T" HHMMSS as written, and whether a "Z" follows.
    static std::optional<tools::DateTime> ParseWallClock(std::string_view text, bool& utc);

    // A daylight-saving period in UTC and its offset.
    struct DaylightPeriod {
        tools::DateTime begin;
        tools::DateTime end;
        int32_t offset;
    };

    uint8_t mode_;
    uint32_t refused_ = 0;
    uint32_t stored_ = 0;
    uint32_t replaced_ = 0;
    UnsureRows unsure_;
    uint32_t removed_ = 0;
    std::vector<std::string> leftOut_;
    size_t attendeesLeftOut_ = 0;   // of the item being read
    size_t exceptionsLeftOut_ = 0;  // of the item being read
    std::vector<std::string> itemNotes_;  // of the item being read
    bool leaveOut_ = false;               // the item being read is not stored
    // The event being read is a whole-day one (CompleteDayTimes), and its
    // start was written as a UTC midnight.
    bool readingDays_ = false;
    bool daysInUtc_ = false;
    // The "TZ" offset of the envelope being read, seconds east of UTC.
    std::optional<int32_t> zoneOffset_;
    std::vector<DaylightPeriod> daylight_;
    const TwVNode* zoneEnvelope_ = nullptr;  // whose zone the two above hold
    bool ownEnvelope_ = false;               // it was written by this product
    // The envelope's zone lines that cannot be read, named with its first
    // event.
    std::vector<std::string> zoneProblems_;
    bool zoneProblemsNamed_ = false;
    // The item being read takes its zone from its own description.
    bool describedZone_ = false;
    // The uids of the running import read with a request, and the item
    // that had each first.
    std::unordered_map<std::u16string, uint32_t> uidsRead_;
    // The uids of the zones the calendar's server holds, once gathered.
    std::unordered_set<std::u16string> knownZones_;
    bool knownZonesGathered_ = false;
    // The server zone that shows the clock a zone uid's description gives,
    // once sought for that uid (null: none).
    std::unordered_map<std::u16string, const TwTimeZone*> describedClockZones_;
    // The keyed properties of the item ReadEvent or ReadTask reads, by
    // name and key, made at the first lookup.
    const TwVNode* readingItem_ = nullptr;
    std::unordered_map<std::string, const TwVNode*> keyed_;
    bool keyedMade_ = false;
    // ZoneOfFileClock's zone for the envelope, once sought.
    mutable bool fileClockZoneSought_ = false;
    mutable const TwTimeZone* fileClockZone_ = nullptr;
    ExpansionBudget budget_;
    // The first refused write of a batch of the running import; raised when
    // the import ends, after the other batches were sent.
    std::exception_ptr refusal_;
    // Where the last slice's items ended, so that the next slice starts
    // there instead of walking every item before it (which would make a
    // sliced import cost the square of its items). The envelope and its
    // count tell that the objects are still those it was taken from.
    struct SliceResume {
        std::string_view name;  // the kind of the items; empty: nothing to resume
        uint32_t index = 0;     // the number of the next item of the kind
        size_t object = 0;      // the envelope's position in the objects
        size_t property = 0;    // the next property's position in it
        const TwVNode* envelope = nullptr;
        size_t properties = 0;  // the envelope's property count then
        uint32_t done = 0;      // properties walked before it, for the progress
    };
    SliceResume resume_;
};

// An event and a task exported from one calendar as vCalendar text and
// imported into another come back equal in every exchanged property, their
// participants and links in the same order.
#include "core/vcal/TwVCalendar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/items/TwEvent.h"
#include "core/items/TwLink.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwRecurrency.h"
#include "core/items/TwReminder.h"
#include "core/items/TwTask.h"
#include "core/items/TwTimeZone.h"
#include "core/items/TwTimeZoneInfo.h"
#include "core/remote/TwScheduleUrl.h"
#include "exchange_test_support.h"

namespace {

using binding::Narrow;
using binding::UString;
using exchangetest::ExchangeTest;
using tools::Date;
using tools::DateTime;
using tools::Time;
using namespace std::string_literals;

// The helpers from here to Rule flatten stored values into plain strings, so one EXPECT_EQ
// compares a whole person, link or rule and a mismatch prints in readable form. Non-ASCII text
// comes out as UTF-8, which is why later expectations spell titles in UTF-8 bytes.
std::string Text(const UString& text) { return Narrow(text); }

std::string Optional(const TwOptionalResourceUid& value) {
    return value.IsSet() ? "=" + Text(*value.Get()) : std::string("<none>");
}

// Folds all the compared fields of a participant into one string joined by "|". A field added to
// the exchange has to be added here too, or its loss goes unnoticed in both the Owner and the
// Participants comparison.
std::string Person(const TwParticipant& p) {
    return Text(p.Address) + "|" + Text(p.Name) + "|" + std::to_string(p.Role) + "|" + std::to_string(p.State) + "|" +
           Optional(p.ResourceUid) + "|" + Text(p.Notes) + "|" + std::to_string(p.UpdateCalendar);
}

// The result is a vector, not a set, so two lists are equal only when their people stand in the
// same order and the same number.
std::vector<std::string> People(const TwParticipantList& list) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(Person(*list.At(i)));
    return out;
}

// Keeps list order like People, so links that come back swapped make the comparison fail.
std::vector<std::string> Links(const TwStructList<TwLink>& list) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(Text(list.At(i)->Name) + "|" + Text(list.At(i)->URL));
    return out;
}

// Order is ignored here because a multiset sorts its entries, but duplicates still count: two
// identical alarms that come back as one make the sets differ.
std::multiset<std::string> Alarms(const TwStructList<TwReminder>& list) {
    std::multiset<std::string> out;
    for (uint16_t i = 0; i < list.Count(); ++i) {
        const TwReminder& r = *list.At(i);
        // An alarm 15 minutes before the start with a sound reads "3|-900|bell.wav": type, offset
        // in seconds (negative before the start), action. Tests compare against this exact form.
        out.insert(std::to_string(r.Type) + "|" + std::to_string(r.Offset.GetSeconds()) + "|" + Text(r.Action));
    }
    return out;
}

// Writes a rule as "type/frequency days ... end ... except ...", for example "2/1 days 1 end none
// except 20090119" for each Monday without an end and one date left out. The position fields
// (DayOfMonth, Month, WeekNumber, WeekDay) and ByWeekDay are not in the text; ExpectRulesEqual
// compares those by themselves.
std::string Rule(const TwRecurrency& r) {
    // Days and exceptions pass through sets, so the order in which a rule stores them, or a
    // repeated entry, makes no difference to the text.
    std::set<uint16_t> days;
    // GetObject hands out an untyped pointer, so the cast has to match what the list holds:
    // uint16_t for WeekDays, Date for Exceptions. The tests that build rules write the same types
    // through InsertDefault.
    for (uint16_t i = 0; i < r.WeekDays.Count(); ++i) days.insert(*static_cast<const uint16_t*>(r.WeekDays.GetObject(i)));
    std::set<uint32_t> exceptions;
    for (uint16_t i = 0; i < r.Exceptions.Count(); ++i) {
        exceptions.insert(static_cast<const Date*>(r.Exceptions.GetObject(i))->GetDate());
    }
    std::string text = std::to_string(r.Type) + "/" + std::to_string(r.Frequency) + " days";
    for (const uint16_t d : days) text += " " + std::to_string(d);
    // The end is optional, and its value is read only after IsSet has said there is one. A series
    // without an end reads "end none".
    text += " end " + (r.EndDate.IsSet() ? std::to_string(r.EndDate.Get()->GetDate()) : std::string("none"));
    text += " except";
    for (const uint32_t d : exceptions) text += " " + std::to_string(d);
    return text;
}

// Fixture for the round trip: items get into calendar a, Exported turns a into text, an import by
// bob puts the text into calendar b, and the tests compare what Stored finds in both. Calendars,
// users and the server come from ExchangeTest and are shared by all steps of one test, so items of
// an earlier step are still there in a later one.
class RoundTripTest : public ExchangeTest {
protected:
    // Host and port are asked of the running server and not written out, so the address fits
    // whatever the fixture set up.
    UString UrlOf(const char16_t* login) {
        UString url;
        MakeScheduleUrl(url, server_->GetHostName(), server_->GetPort(), UString(login), UString());
        return url;
    }
    // The text of a's calendar, owner written.
    std::string Exported(bool events) {
        // A new TwVCalendar for each call keeps the items of one export out of the next.
        // Everything in calendar a at that moment goes out, not just the item a test stored last.
        TwVCalendar calendar;
        // Owner and Participants are compared separately afterwards, so the owner must not come
        // back as one more participant.
        calendar.OwnerAsAttendee = 0;
        if (events) {
            calendar.ExportEvents(Loaded(*serviceA_, u"a"));
        } else {
            // The trailing false asks Loaded, and likewise ForImport, for tasks. Insert and Stored
            // work the other way round: there a trailing true means tasks.
            calendar.ExportTasks(Loaded(*serviceA_, u"a", false));
        }
        const std::optional<std::string> text = calendar.WriteToMemory();
        // A failed write turns into an empty string instead of stopping the test here, since a
        // function that returns a value cannot use the ASSERT macros.
        return text ? *text : std::string();
    }
    // Read into b's calendar by b.
    void ImportIntoB(const std::string& text, bool events) {
        // The ASSERT leaves this helper only, not the test that called it. After a failed parse
        // the caller goes on and fails at its own check that the copy exists.
        TwVCalendar calendar;
        // The length is passed beside the pointer, so a NUL byte inside the text does not cut it
        // short.
        ASSERT_TRUE(calendar.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
        if (events) {
            calendar.ImportEvents(ForImport(u"bob", u"b"));
        } else {
            calendar.ImportTasks(ForImport(u"bob", u"b", false));
        }
        // The copy must be accepted whole: an item the import refuses counts as a failure even if
        // the test does not look it up later. EXPECT lets the comparisons run all the same.
        EXPECT_EQ(calendar.GetRefusedCount(), 0u);
    }
    // Read into a's calendar by alice as events and as tasks; the counts
    // stored of each.
    void ImportIntoA(const std::string& text, uint32_t events, uint32_t tasks,
                     const std::optional<TwTimeZone>& zone = std::nullopt,
                     const std::vector<TwTimeZone>& serverZones = {}) {
        // The same text is parsed twice, into one object for events and another for tasks, so
        // neither import sees the counts or settings of the other. The zone and the server's zones
        // go to the events object alone.
        TwVCalendar eventsRead;
        eventsRead.CalendarTimeZone = zone;
        eventsRead.ServerTimeZones = serverZones;
        ASSERT_TRUE(eventsRead.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
        eventsRead.ImportEvents(ForImport(u"alice", u"a"));
        // The count is exact: a file whose broken item is skipped, or whose nested calendar is
        // missed, fails here before any single item is looked at.
        ASSERT_EQ(eventsRead.GetStoredCount(), events);
        TwVCalendar tasksRead;
        ASSERT_TRUE(tasksRead.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
        tasksRead.ImportTasks(ForImport(u"alice", u"a", false));
        ASSERT_EQ(tasksRead.GetStoredCount(), tasks);
    }
    // Compares the rules of two events pair by pair in list order. Callers that also want to know
    // that a rule exists have to check the count themselves, since two events without rules pass.
    void ExpectRulesEqual(const TwEvent& original, const TwEvent& copy) {
        // This must be an ASSERT: the loop runs to the original's count and would ask the copy for
        // entries it may not have.
        ASSERT_EQ(original.Recurrencies.Count(), copy.Recurrencies.Count());
        for (uint16_t i = 0; i < original.Recurrencies.Count(); ++i) {
            const TwRecurrency& a = *original.Recurrencies.At(i);
            const TwRecurrency& b = *copy.Recurrencies.At(i);
            EXPECT_EQ(Rule(a), Rule(b));
            EXPECT_EQ(a.ByWeekDay, b.ByWeekDay);
            EXPECT_EQ(a.DayOfMonth, b.DayOfMonth);
            EXPECT_EQ(a.Month, b.Month);
            EXPECT_EQ(a.WeekNumber, b.WeekNumber);
            EXPECT_EQ(a.WeekDay, b.WeekDay);
        }
    }
    // Covers what events and tasks have in common; dates, location, state and rules are left to
    // the caller. It includes the zone's uid, so it suits only tests in which the copy is expected
    // to name the same zone as the original.
    void ExpectCommonEqual(const TwScheduleItem& a, const TwScheduleItem& b) {
        EXPECT_EQ(Text(a.Uid), Text(b.Uid));
        EXPECT_EQ(Text(a.Title), Text(b.Title));
        EXPECT_EQ(Text(a.Extra().Description), Text(b.Extra().Description));
        EXPECT_EQ(Text(a.TimeZoneUid), Text(b.TimeZoneUid));
        EXPECT_EQ(a.Priority, b.Priority);
        EXPECT_EQ(a.AccessLevel, b.AccessLevel);
        EXPECT_EQ(a.Archived, b.Archived);
        EXPECT_EQ(Text(a.Extra().Categories), Text(b.Extra().Categories));
        EXPECT_EQ(Person(a.Owner), Person(b.Owner));
        EXPECT_EQ(People(a.Participants), People(b.Participants));
        EXPECT_EQ(Links(a.Extra().Links), Links(b.Extra().Links));
    }
    // Series of files with daylight time in these zones of the server, read
    // at a calendar at 0, exported and read again.
    void ExpectWallClocksKeptAcrossDaylightChanges(const TwTimeZone& eastern, const TwTimeZone& central,
                                                   const TwTimeZone& southern);
};

// Builds a participant whose ResourceUid is "mailto:" plus the address. UpdateCalendar keeps its
// default value. For owners the callers then replace the ResourceUid with the address UrlOf gives.
TwParticipant Someone(const char16_t* address, const char16_t* name, uint16_t role, uint16_t state,
                      const char16_t* notes) {
    TwParticipant p;
    p.Address = UString(address);
    p.Name = UString(name);
    p.Role = role;
    p.State = state;
    p.Notes = UString(notes);
    p.ResourceUid.Set(UString(u"mailto:").Concat(address));
    return p;
}

// Builds the event by hand, stores it in a and compares the two stored events, not the local one.
// What storing itself changes in an event therefore does not count as a loss in the exchange.
TEST_F(RoundTripTest, EventComesBackWithEveryExchangedProperty) {
    TwEvent event;
    event.Uid = UString(u"rt1");
    event.Title = UString(u"Steering group");
    // The line break inside the description has to survive a format in which a line break ends a
    // property.
    event.EditExtra().Description = UString(u"Agenda:\nbudget");
    event.Priority = 4;
    event.AccessLevel = 1;
    event.Archived = 1;
    event.EditExtra().Categories = UString(u"Work,Private");
    event.Owner = Someone(u"alice@example.org", u"Alice", TwParticipantRole::kOrganiser, 2, u"");
    // Replaces the "mailto:" value that Someone set, so that the owner is known by the address of
    // a user of this server.
    event.Owner.ResourceUid.Set(UrlOf(u"alice"));
    // The two people differ in role, state and notes, so a swapped order or a mixed-up parameter
    // shows in the comparison.
    event.Participants.Append(Someone(u"ann@example.org", u"Ann", TwParticipantRole::kAttendee, 2, u"Late"));
    event.Participants.Append(Someone(u"bo@example.org", u"Bo", TwParticipantRole::kResponsible, 1, u""));
    TwLink link;
    link.Name = UString(u"Minutes");
    link.URL = UString(u"http://example.org/minutes");
    event.EditExtra().Links.Append(link);
    // 1 March 1999 is a Monday, so the start lies on a day of the rule below. The rule repeats
    // every second week on days 1 and 3, Monday and Wednesday: 1, 3, 15, 17, 29 and 31 March, and
    // so on to the end of June.
    event.StartDate = DateTime(Date(1999, 3, 1), Time(10, 30));
    event.EndDate = DateTime(Date(1999, 3, 1), Time(12, 0));
    event.BusyType = 2;
    event.Location = UString(u"Room 4");
    TwRecurrency rule;
    rule.Type = 2;
    rule.Frequency = 2;
    // InsertDefault makes room for an element at the given index and returns a pointer to it,
    // which is then filled. With Count() as the index the days are appended in order.
    for (const uint16_t day : {1, 3}) *static_cast<uint16_t*>(rule.WeekDays.InsertDefault(rule.WeekDays.Count())) = day;
    rule.EndDate.Set(Date(1999, 6, 30));
    // 15 and 29 March 1999 are both Mondays in weeks in which the series takes place, so each
    // exception removes a real occurrence.
    for (const uint32_t day : {19990315u, 19990329u}) {
        *static_cast<Date*>(rule.Exceptions.InsertDefault(rule.Exceptions.Count())) = Date(day);
    }
    event.Recurrencies.Append(rule);
    TwReminder sound;
    sound.Type = 3;
    // Offsets count seconds from the start and are negative before it: -900 here and -172800 for
    // the mail two days ahead.
    sound.Offset = -15 * 60;
    sound.Action = UString(u"bell.wav");
    event.Reminders.Append(sound);
    TwReminder mail;
    mail.Type = 4;
    mail.Offset = -2 * 86400;
    mail.Action = UString(u"alice@example.org");
    event.Reminders.Append(mail);
    Insert(*viewA_, u"a", event);

    const std::string text = Exported(true);
    // An export that failed is caught here, before it could show up as a confusing parse error.
    ASSERT_FALSE(text.empty());
    ImportIntoB(text, true);
    // The dynamic_cast yields null both when nothing was stored under the uid and when the item is
    // not an event. One ASSERT_NE therefore covers both cases.
    const auto* original = dynamic_cast<TwEvent*>(Stored(u"a", UString(u"rt1")));
    const auto* copy = dynamic_cast<TwEvent*>(Stored(u"b", UString(u"rt1")));
    ASSERT_NE(original, nullptr);
    ASSERT_NE(copy, nullptr) << text;
    SCOPED_TRACE(text);
    ExpectCommonEqual(*original, *copy);
    EXPECT_EQ(original->DayEvent, copy->DayEvent);
    EXPECT_EQ(original->StartDate, copy->StartDate);
    EXPECT_EQ(original->EndDate, copy->EndDate);
    EXPECT_EQ(original->BusyType, copy->BusyType);
    EXPECT_EQ(Text(original->Location), Text(copy->Location));
    // Guards the At(0) below, and also notices a rule that was lost.
    ASSERT_EQ(copy->Recurrencies.Count(), 1u);
    EXPECT_EQ(Rule(*original->Recurrencies.At(0)), Rule(*copy->Recurrencies.At(0)));
    EXPECT_EQ(Alarms(original->Reminders), Alarms(copy->Reminders));
    // Equality alone would also hold if both events had lost their alarms, so the number is
    // checked too.
    EXPECT_EQ(Alarms(copy->Reminders).size(), 2u);
}

// Day events as the client makes them at a +09 calendar (00:00 of their
// dates, the same wall clock in every zone) go out as dates alone, their
// alarm on the same clock, and come back on the same dates at that
// calendar: a three-day trip every Saturday with a week left out and an
// alarm the evening before, and a single day.
TEST_F(RoundTripTest, DayEventsComeBackOnTheirDatesAtAnEasternCalendar) {
    const TwTimeZone nine = StoreZoneAt(9 * 3600);
    TwEvent trip;
    trip.Uid = UString(u"trip");
    trip.Title = UString(u"Trip");
    trip.TimeZoneUid = nine.Uid;
    // The end of a day event is exclusive: 12 April 00:00 to 15 April 00:00 covers the 12th, 13th
    // and 14th. 12 April 2025 is a Saturday, day 6 of the rule below.
    trip.DayEvent = 1;
    trip.StartDate = DateTime(Date(2025, 4, 12), Time(0));
    trip.EndDate = DateTime(Date(2025, 4, 15), Time(0));
    TwRecurrency rule;
    rule.Type = 2;
    rule.Frequency = 1;
    *static_cast<uint16_t*>(rule.WeekDays.InsertDefault(0)) = 6;
    // 31 May 2025 is a Saturday too, so the last occurrence falls on the end date itself. An end
    // that is cut a day short on the way would lose it.
    rule.EndDate.Set(Date(2025, 5, 31));
    *static_cast<Date*>(rule.Exceptions.InsertDefault(0)) = Date(2025, 4, 19);
    trip.Recurrencies.Append(rule);
    TwReminder evening;
    evening.Type = 1;
    // Six hours before 00:00 on 12 April is 18:00 on 11 April, the time the DALARM line below must
    // show.
    evening.Offset = -6 * 3600;
    trip.Reminders.Append(evening);
    Insert(*viewA_, u"a", trip);
    // Copies the zone, the DayEvent mark and the start from the trip. The uid has to change,
    // otherwise both events would claim the same identity, and the rule and alarm are cleared to
    // leave a plain single day.
    TwEvent day = trip;
    day.Uid = UString(u"day");
    day.Title = UString(u"Day off");
    day.EndDate = DateTime(Date(2025, 4, 13), Time(0));
    day.Recurrencies.Clear();
    day.Reminders.Clear();
    Insert(*viewA_, u"a", day);

    const std::string text = Exported(true);
    SCOPED_TRACE(text);
    // Several lines joined by CRLF are searched as one string, which checks their order and that
    // nothing stands between them. The last pair, ending on 13 April, can match only the single
    // day.
    for (const char* line : {"X-DAYEVENT:TRUE\r\nSTART:20250412\r\nDTSTART:20250412\r\nDTEND:20250415\r\n",
                             "RRULE:W1 SA 20250531T235959\r\nEXDATE:20250419\r\n", "DALARM:20250411T180000;;;Trip\r\n",
                             "DTSTART:20250412\r\nDTEND:20250413\r\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // ImportIntoB sets no calendar zone, so this test reads the text itself: dates without a zone
    // are to be placed at a calendar that is at +09 like the first one.
    TwVCalendar calendar;
    calendar.CalendarTimeZone = nine;
    calendar.ServerTimeZones = {nine};
    ASSERT_TRUE(calendar.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
    calendar.ImportEvents(ForImport(u"bob", u"b"));
    EXPECT_EQ(calendar.GetLeftOut(), std::vector<std::string>{});
    for (const char16_t* uid : {u"trip", u"day"}) {
        SCOPED_TRACE(Text(UString(uid)));
        const auto* original = dynamic_cast<TwEvent*>(Stored(u"a", UString(uid)));
        const auto* copy = dynamic_cast<TwEvent*>(Stored(u"b", UString(uid)));
        ASSERT_TRUE(original != nullptr && copy != nullptr);
        EXPECT_EQ(copy->DayEvent, 1);
        EXPECT_EQ(copy->StartDate, original->StartDate);
        EXPECT_EQ(copy->EndDate, original->EndDate);
        ExpectRulesEqual(*original, *copy);
        EXPECT_EQ(Alarms(copy->Reminders), Alarms(original->Reminders));
    }
}

// Takes the same path as the event test with the task variants of the helpers. CompletionDate is
// not set by hand, yet it is compared with the rest, so a copy that gains or loses one fails.
TEST_F(RoundTripTest, TaskComesBackWithEveryExchangedProperty) {
    TwTask task;
    task.Uid = UString(u"rt2");
    task.Title = UString(u"Quarterly report");
    task.Priority = 2;
    task.EditExtra().Categories = UString(u"Work");
    task.Owner = Someone(u"alice@example.org", u"Alice", TwParticipantRole::kOrganiser, 1, u"");
    task.Owner.ResourceUid.Set(UrlOf(u"alice"));
    task.Participants.Append(Someone(u"ann@example.org", u"Ann", TwParticipantRole::kResponsible, 4, u"Draft"));
    task.TaskState = 2;
    task.CompletionPercentage = 40;
    task.StartDate.Set(Date(1999, 2, 20));
    task.DueDate.Set(Date(1999, 3, 1));
    task.CloseDate.Set(Date(1999, 3, 5));
    Insert(*viewA_, u"a", task, true);

    ImportIntoB(Exported(false), false);
    const auto* original = dynamic_cast<TwTask*>(Stored(u"a", UString(u"rt2"), true));
    const auto* copy = dynamic_cast<TwTask*>(Stored(u"b", UString(u"rt2"), true));
    ASSERT_NE(original, nullptr);
    ASSERT_NE(copy, nullptr);
    ExpectCommonEqual(*original, *copy);
    EXPECT_EQ(original->TaskState, copy->TaskState);
    EXPECT_EQ(original->CompletionPercentage, copy->CompletionPercentage);
    // Pairs of pointers let one loop handle the four optional dates. The set state is asserted
    // first, because a value may be read only where both sides have one.
    for (const auto& [a, b] : {std::pair{&original->StartDate, &copy->StartDate},
                               std::pair{&original->DueDate, &copy->DueDate},
                               std::pair{&original->CompletionDate, &copy->CompletionDate},
                               std::pair{&original->CloseDate, &copy->CloseDate}}) {
        ASSERT_EQ(a->IsSet(), b->IsSet());
        if (a->IsSet()) {
            EXPECT_EQ(*a->Get(), *b->Get());
        }
    }
}

TEST_F(RoundTripTest, WhatAnImportReadsComesBackFromItsExport) {
    // Ends the start implies and rules read exactly, as phones write them.
    const std::string phone =
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n"
        "BEGIN:VEVENT\r\nUID:call\r\nDTSTART:20260310T090000Z\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:holiday\r\nDTSTART:20260310\r\nDTEND:20260312\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:fee\r\nDTSTART:20260201T080000Z\r\nDTEND:20260201T090000Z\r\nRRULE:YD1 32 #3\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:club\r\nDTSTART:20260318T190000Z\r\nDTEND:20260318T200000Z\r\nRRULE:MP1 #0\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:rent\r\nDTSTART:20260327T080000Z\r\nDTEND:20260327T081500Z\r\nRRULE:MD1 #4\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:payday\r\nDTSTART:20050520T090000Z\r\nDTEND:20050520T100000Z\r\n"
        "RRULE:MP3 2- FR #17\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:fifth\r\nDTSTART:20260329T100000Z\r\nDTEND:20260329T110000Z\r\n"
        "RRULE:MP12 5+ SU 20351231T000000Z\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    // The checks have two halves: the values read into a are compared with results worked out by
    // hand, and b is compared with a. The first half is needed because a rule misread at the first
    // import could come back from the export unchanged.
    TwVCalendar first;
    ASSERT_TRUE(first.ParseMemory(phone.data(), static_cast<uint32_t>(phone.size())));
    first.ImportEvents(ForImport(u"alice", u"a"));
    ASSERT_EQ(first.GetStoredCount(), 7u);
    EXPECT_TRUE(first.GetLeftOut().empty());

    const std::string text = Exported(true);
    ImportIntoB(text, true);
    SCOPED_TRACE(text);
    for (const char16_t* uid : {u"call", u"holiday", u"fee", u"club", u"rent", u"payday", u"fifth"}) {
        SCOPED_TRACE(Text(UString(uid)));
        const auto* original = dynamic_cast<TwEvent*>(Stored(u"a", UString(uid)));
        const auto* copy = dynamic_cast<TwEvent*>(Stored(u"b", UString(uid)));
        ASSERT_NE(original, nullptr);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(original->StartDate, copy->StartDate);
        EXPECT_EQ(original->EndDate, copy->EndDate);
        EXPECT_EQ(original->DayEvent, copy->DayEvent);
        ExpectRulesEqual(*original, *copy);
    }
    const auto* call = dynamic_cast<TwEvent*>(Stored(u"a", UString(u"call")));
    ASSERT_NE(call, nullptr);
    // The call has no DTEND, so it ends at the moment it starts.
    EXPECT_EQ(call->EndDate, call->StartDate);
    const auto* holiday = dynamic_cast<TwEvent*>(Stored(u"a", UString(u"holiday")));
    ASSERT_NE(holiday, nullptr);
    // An end given as a date alone, 20260312, stays exclusive and becomes 00:00 on the 12th, so
    // the holiday covers the 10th and 11th.
    EXPECT_EQ(holiday->EndDate, DateTime(Date(2026, 3, 12), Time(0, 0)));
    EXPECT_EQ(holiday->DayEvent, 1);
    const auto* fee = dynamic_cast<TwEvent*>(Stored(u"a", UString(u"fee")));
    ASSERT_NE(fee, nullptr);
    ASSERT_EQ(fee->Recurrencies.Count(), 1u);
    // "YD1 32 #3" means day 32 of the year, three times. Day 32 is 1 February in leap years as
    // well, so the rule becomes a yearly one of type 4 and its count becomes an end date: 2026,
    // 2027, 2028, hence 20280201.
    EXPECT_EQ(Rule(*fee->Recurrencies.At(0)), "4/1 days end 20280201 except");
    const auto* club = dynamic_cast<TwEvent*>(Stored(u"a", UString(u"club")));
    ASSERT_NE(club, nullptr);
    ASSERT_EQ(club->Recurrencies.Count(), 1u);
    // "MP1 #0" gives no position, so it is taken from the start. 18 March 2026 is the Wednesday
    // after the 4th and the 11th: week number 3, weekday 3.
    EXPECT_EQ(club->Recurrencies.At(0)->WeekNumber, 3);
    EXPECT_EQ(club->Recurrencies.At(0)->WeekDay, 3);
    const auto* rent = dynamic_cast<TwEvent*>(Stored(u"a", UString(u"rent")));
    ASSERT_NE(rent, nullptr);
    ASSERT_EQ(rent->Recurrencies.Count(), 1u);
    // "MD1 #4" names no day, so the 27th of the start is used. Four times from March means March,
    // April, May and June, which puts the end on 27 June.
    EXPECT_EQ(rent->Recurrencies.At(0)->DayOfMonth, 27);
    EXPECT_EQ(*rent->Recurrencies.At(0)->EndDate.Get(), Date(2026, 6, 27));
    // The second-last Friday every third month, seventeen times; the fifth
    // Sunday of March, in the years that have one.
    const auto* payday = dynamic_cast<TwEvent*>(Stored(u"a", UString(u"payday")));
    ASSERT_NE(payday, nullptr);
    ASSERT_EQ(payday->Recurrencies.Count(), 1u);
    // Seventeen occurrences span sixteen steps of three months, 48 months from May 2005 to May
    // 2009. The Fridays of that month are 1, 8, 15, 22 and 29, so the second-last is the 22nd.
    // Counting the start wrongly would move the end by three months.
    EXPECT_EQ(payday->Recurrencies.At(0)->WeekNumber, TwRecurrency::kWeekNumberSecondLast);
    EXPECT_EQ(*payday->Recurrencies.At(0)->EndDate.Get(), Date(2009, 5, 22));
    const auto* fifth = dynamic_cast<TwEvent*>(Stored(u"a", UString(u"fifth")));
    ASSERT_NE(fifth, nullptr);
    ASSERT_EQ(fifth->Recurrencies.Count(), 1u);
    // 29 March 2026 is the Sunday after the 1st, 8th, 15th and 22nd. A step of twelve months ties
    // the rule to March, so Month must read 3.
    EXPECT_EQ(fifth->Recurrencies.At(0)->WeekNumber, TwRecurrency::kWeekNumberFifth);
    EXPECT_EQ(fifth->Recurrencies.At(0)->Month, 3);
}

TEST_F(RoundTripTest, WhatPhonesInTheirZoneWriteComesBackFromItsExport) {
    // A phone at +01: a weekly Tuesday at local midnight with a day left
    // out, the 13th of each month and a birthday as whole days ending at
    // 24:00, a display alarm before its sound, a task done.
    const std::string phone =
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nTZ:+01\r\n"
        "BEGIN:VEVENT\r\nUID:tuesday\r\nDTSTART:20090112T230000Z\r\nDTEND:20090113T003000Z\r\n"
        "RRULE:W1 TU #0\r\nEXDATE:20090120T000000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:thirteenth\r\nDTSTART:20090113T000000\r\nDTEND:20090113T240000\r\n"
        "RRULE:MD1 13+ #6\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:birthday\r\nDTSTART:20090315T000000\r\nDTEND:20090315T240000\r\nRRULE:YD1 #0\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:alarm\r\nDTSTART:20090112T090000Z\r\nDALARM:20090112T084500Z;;;Call\r\n"
        "AALARM:20090112T084500Z;;;bell.wav\r\nEND:VEVENT\r\n"
        "BEGIN:VTODO\r\nUID:done\r\nSTATUS:COMPLETED\r\nEND:VTODO\r\n"
        "END:VCALENDAR\r\n";
    // Events and tasks are read by separate objects. The first import must say that it passed over
    // the task, and the second then takes it.
    TwVCalendar events;
    ASSERT_TRUE(events.ParseMemory(phone.data(), static_cast<uint32_t>(phone.size())));
    events.ImportEvents(ForImport(u"alice", u"a"));
    ASSERT_EQ(events.GetStoredCount(), 4u);
    EXPECT_EQ(events.GetLeftOut(),
              std::vector<std::string>{"1 task of the file not imported: this import takes events only"});
    TwVCalendar tasks;
    ASSERT_TRUE(tasks.ParseMemory(phone.data(), static_cast<uint32_t>(phone.size())));
    tasks.ImportTasks(ForImport(u"alice", u"a", false));
    ASSERT_EQ(tasks.GetStoredCount(), 1u);

    // On UTC days: Mondays, the 12th, 14 March.
    const auto* tuesday = dynamic_cast<TwEvent*>(Stored(u"a", UString(u"tuesday")));
    ASSERT_NE(tuesday, nullptr);
    ASSERT_EQ(tuesday->Recurrencies.Count(), 1u);
    // 23:00 UTC on 12 January is 00:00 on Tuesday the 13th at +01, so in UTC the series runs on
    // Mondays, day 1. The exception moves with it: 00:00 on 20 January at +01 is 23:00 UTC on the
    // 19th.
    EXPECT_EQ(Rule(*tuesday->Recurrencies.At(0)), "2/1 days 1 end none except 20090119");
    const auto* thirteenth = dynamic_cast<TwEvent*>(Stored(u"a", UString(u"thirteenth")));
    ASSERT_NE(thirteenth, nullptr);
    // 24:00 on the 13th is 00:00 on the 14th at +01, an hour earlier in UTC: 23:00 on the 13th.
    EXPECT_EQ(thirteenth->EndDate, DateTime(Date(2009, 1, 13), Time(23, 0)));
    ASSERT_EQ(thirteenth->Recurrencies.Count(), 1u);
    // The start at 00:00 on the 13th is 23:00 on the 12th in UTC, so the day of the month drops by
    // one. Six times from 12 January ends on 12 June; keeping 13 here would put the series a day
    // late.
    EXPECT_EQ(thirteenth->Recurrencies.At(0)->DayOfMonth, 12);
    EXPECT_EQ(*thirteenth->Recurrencies.At(0)->EndDate.Get(), Date(2009, 6, 12));
    const auto* birthday = dynamic_cast<TwEvent*>(Stored(u"a", UString(u"birthday")));
    ASSERT_NE(birthday, nullptr);
    ASSERT_EQ(birthday->Recurrencies.Count(), 1u);
    EXPECT_EQ(birthday->Recurrencies.At(0)->Type, 4);
    // 15 March 00:00 at +01 becomes 14 March 23:00 UTC, so the yearly rule must hold the 14th.
    EXPECT_EQ(birthday->Recurrencies.At(0)->Month, 3);
    EXPECT_EQ(birthday->Recurrencies.At(0)->DayOfMonth, 14);
    const auto* alarm = dynamic_cast<TwEvent*>(Stored(u"a", UString(u"alarm")));
    ASSERT_NE(alarm, nullptr);
    // Both alarm lines name 08:45 for a start at 09:00, which is -900 seconds. They become one
    // reminder, the sound with its file, and not two at the same moment.
    EXPECT_EQ(Alarms(alarm->Reminders), std::multiset<std::string>{"3|-900|bell.wav"});
    const auto* done = dynamic_cast<TwTask*>(Stored(u"a", UString(u"done"), true));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->TaskState, TwTaskState::kCompleted);

    const std::string text = Exported(true);
    ImportIntoB(text, true);
    ImportIntoB(Exported(false), false);
    SCOPED_TRACE(text);
    for (const char16_t* uid : {u"tuesday", u"thirteenth", u"birthday", u"alarm"}) {
        SCOPED_TRACE(Text(UString(uid)));
        const auto* original = dynamic_cast<TwEvent*>(Stored(u"a", UString(uid)));
        const auto* copy = dynamic_cast<TwEvent*>(Stored(u"b", UString(uid)));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(original->StartDate, copy->StartDate);
        EXPECT_EQ(original->EndDate, copy->EndDate);
        EXPECT_EQ(Alarms(original->Reminders), Alarms(copy->Reminders));
        // The event named "alarm" has no rule, so its loop does not run and its count of zero is
        // the check.
        ASSERT_EQ(original->Recurrencies.Count(), copy->Recurrencies.Count());
        for (uint16_t i = 0; i < original->Recurrencies.Count(); ++i) {
            const TwRecurrency& a = *original->Recurrencies.At(i);
            const TwRecurrency& b = *copy->Recurrencies.At(i);
            EXPECT_EQ(Rule(a), Rule(b));
            EXPECT_EQ(a.DayOfMonth, b.DayOfMonth);
            EXPECT_EQ(a.Month, b.Month);
        }
    }
    const auto* doneCopy = dynamic_cast<TwTask*>(Stored(u"b", UString(u"done"), true));
    ASSERT_NE(doneCopy, nullptr);
    EXPECT_EQ(doneCopy->TaskState, TwTaskState::kCompleted);
}

TEST_F(RoundTripTest, WhatOtherWritersLeaveOutOrBendComesBackFromItsExport) {
    // UTC starts without a zone, read by a calendar at +9; rules without
    // days or kind; an attendee naming nobody; parameters with empty values;
    // ";" in plain texts; a priority of 9; Mac Roman without a set.
    const std::string phone =
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n"
        "BEGIN:VEVENT\r\nUID:late\r\nSUMMARY:Walk; then talk;\r\nDTSTART:20060406T170000Z\r\n"
        "RRULE:W1 TH #4\r\nDESCRIPTION;X-NAME=:semicolon ; semicolon\r\nLOCATION:Hut;\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:payday\r\nDTSTART:20060421T170000Z\r\nRRULE:MP3 2- FR #4\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:nodays\r\nDTSTART:20060406T170000Z\r\nRRULE:W2 #0\r\n"
        "ATTENDEE;ROLE=ATTENDEE:\r\nATTENDEE;ROLE=ATTENDEE:ann@example.org\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:nokind\r\nDTSTART:20060131T090000Z\r\nRRULE:M1 #0\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:yearly\r\nDTSTART:20060406T230000Z\r\nRRULE:Y1 #0\r\nEND:VEVENT\r\n"
        "BEGIN:VTODO\r\nUID:low\r\nSUMMARY:Caf\x8E, gar\x8Don; later\r\nPRIORITY:9\r\nEND:VTODO\r\n"
        "END:VCALENDAR\r\n";
    // This zone is made in place and not stored at the server: a single period that starts in 1900
    // and holds +09 throughout, so all dates in the file fall into it.
    TwTimeZone zone;
    TwTimeZoneInfo* period = zone.TimeZoneInfos.Append();
    period->StartDate = DateTime(Date(1900, 1, 1), Time(0));
    period->Offset = 9 * 3600;
    ImportIntoA(phone, 5, 1, zone);

    const auto* late = dynamic_cast<TwEvent*>(Stored(u"a", UString(u"late")));
    ASSERT_NE(late, nullptr);
    // A ";" separates parts in structured properties, but a title is plain text. Both semicolons
    // have to stay, the one at the end included.
    EXPECT_EQ(Text(late->Title), "Walk; then talk;");
    // The parameter X-NAME has nothing after its "=", so the ":" right behind it already begins
    // the value.
    EXPECT_EQ(Text(late->Extra().Description), "semicolon ; semicolon");
    EXPECT_EQ(Text(late->Location), "Hut;");
    ASSERT_EQ(late->Recurrencies.Count(), 1u);
    // 17:00 UTC on Thursday 6 April 2006 is 02:00 on Friday at the calendar's +09. The rule says
    // TH, so it has to be read on the UTC days of the start: 6, 13, 20 and 27 April give day 4 and
    // the end 20060427.
    EXPECT_EQ(Rule(*late->Recurrencies.At(0)), "2/1 days 4 end 20060427 except");
    const auto* nodays = dynamic_cast<TwEvent*>(Stored(u"a", UString(u"nodays")));
    ASSERT_NE(nodays, nullptr);
    ASSERT_EQ(nodays->Recurrencies.Count(), 1u);
    // "W2 #0" names no weekday, so the start supplies it: Thursday, 4, again by its UTC day.
    EXPECT_EQ(Rule(*nodays->Recurrencies.At(0)), "2/2 days 4 end none except");
    // The first ATTENDEE line has an empty value and adds nobody; only the second yields a
    // participant.
    EXPECT_EQ(nodays->Participants.Count(), 1u);
    const auto* low = dynamic_cast<TwTask*>(Stored(u"a", UString(u"low"), true));
    ASSERT_NE(low, nullptr);
    // A priority of 9 is brought down to 5.
    EXPECT_EQ(low->Priority, 5);
    EXPECT_EQ(Text(low->Title), "Caf\xC3\xA9, gar\xC3\xA7on; later");

    const std::string text = Exported(true);
    ImportIntoB(text, true);
    ImportIntoB(Exported(false), false);
    SCOPED_TRACE(text);
    for (const char16_t* uid : {u"late", u"payday", u"nodays", u"nokind", u"yearly"}) {
        SCOPED_TRACE(Text(UString(uid)));
        const auto* original = dynamic_cast<TwEvent*>(Stored(u"a", UString(uid)));
        const auto* copy = dynamic_cast<TwEvent*>(Stored(u"b", UString(uid)));
        ASSERT_NE(original, nullptr);
        ASSERT_NE(copy, nullptr);
        ExpectCommonEqual(*original, *copy);
        EXPECT_EQ(Text(original->Location), Text(copy->Location));
        EXPECT_EQ(original->StartDate, copy->StartDate);
        // Comparing the rules alone would pass if both sides had none. The count makes sure that
        // payday, nokind and yearly, which have no expected values above, did get a rule.
        EXPECT_EQ(original->Recurrencies.Count(), 1u);
        ExpectRulesEqual(*original, *copy);
    }
    const auto* lowCopy = dynamic_cast<TwTask*>(Stored(u"b", UString(u"low"), true));
    ASSERT_NE(lowCopy, nullptr);
    ExpectCommonEqual(*low, *lowCopy);
}

TEST_F(RoundTripTest, WhatRealFilesKeepAtAZoneWestOfUtcComesBackFromItsExport) {
    // Read at -08: an evening series across a week's end and a last Friday
    // in a TZ of that offset (kept in the calendar's zone), a first
    // Wednesday past midnight at +09 and a last Friday of summer in New
    // York (kept in the server's zones of those clocks), a NUL byte, a
    // summary in Shift_JIS with a priority in words, a calendar inside the
    // calendar, a priority of twenty digits.
    const std::string phone =
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n"
        "BEGIN:VEVENT\r\nUID:evening\r\nSUMMARY:Evening\r\nDTSTART:19991102T160000\r\n"
        "RRULE:W2 SU TU TH SA 19991130T000000\r\nEXDATE:19991116T000000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:nul\r\nSUMMARY:Stand\0up\r\nDTSTART:20260310T090000Z\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:jp\r\nSUMMARY:\x8F\xAC\x90\xBC\r\nDTSTART:20260310T090000Z\r\nPRIORITY:high\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nTZ:-08\r\nBEGIN:VEVENT\r\nUID:friday\r\nSUMMARY:Friday\r\n"
        "DTSTART:19991126T210000\r\nRRULE:MP1 1- FR #4\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nTZ:+09\r\nBEGIN:VEVENT\r\nUID:tokyo\r\nSUMMARY:Tokyo\r\n"
        "DTSTART:19991201T003000\r\nRRULE:MP1 1+ WE #4\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nTZ:-05\r\nDAYLIGHT:TRUE;-04;20260308T020000;20261101T020000;EDT;EST\r\n"
        "BEGIN:VEVENT\r\nUID:eastern\r\nSUMMARY:Eastern\r\nDTSTART:20260626T210000\r\nRRULE:MP1 1- FR #5\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n"
        "BEGIN:VTODO\r\nUID:huge\r\nSUMMARY:Huge\r\nPRIORITY:99999999999999999999\r\nEND:VTODO\r\n"
        "END:VCALENDAR\r\n"s;
    // StoreZoneAt both stores the zone at the server and returns it, so its uid can later be
    // compared with the uid an event names.
    const TwTimeZone zone = StoreZoneAt(-8 * 3600);
    const TwTimeZone tokyo = StoreZoneAt(9 * 3600);
    const TwTimeZone eastern = StoreEasternZone();
    // The six events include three that stand in calendars nested inside the outer one, each with
    // a TZ of its own.
    ImportIntoA(phone, 6, 1, zone, {tokyo, eastern});

    // Each of these rules needs a zone whose days match it. Tokyo's 00:30 on Wednesday 1 December
    // is 15:30 UTC on Tuesday 30 November, and "first Wednesday of the month" cannot be said in
    // those UTC days. The last Fridays at 21:00 likewise fall on Saturdays in UTC.
    for (const auto& [uid, kept] : {std::pair{u"evening", zone}, std::pair{u"friday", zone},
                                    std::pair{u"tokyo", tokyo}, std::pair{u"eastern", eastern}}) {
        SCOPED_TRACE(Text(UString(uid)));
        const auto* event = dynamic_cast<TwEvent*>(Stored(u"a", UString(uid)));
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->TimeZoneUid, kept.Uid);
        ASSERT_EQ(event->Recurrencies.Count(), 1u);
    }
    const auto* summer = dynamic_cast<TwEvent*>(Stored(u"a", UString(u"eastern")));
    // A stored start is the wall clock of the zone the item names: 21:00 as written in the file,
    // not the 01:00 UTC of the next day. The pointer was already checked in the loop above.
    EXPECT_EQ(summer->StartDate, DateTime(Date(2026, 6, 26), Time(21, 0)));
    const auto* evening = dynamic_cast<TwEvent*>(Stored(u"a", UString(u"evening")));
    EXPECT_EQ(evening->StartDate, DateTime(Date(1999, 11, 2), Time(16, 0)));
    // The end, 30 November at 00:00, comes before that day's occurrence at 16:00. Since the rule
    // keeps only a date, the end becomes the 29th; with the 30th kept, one more Tuesday would
    // appear. The exception of the 16th applies by its date although its time is 00:00.
    EXPECT_EQ(Rule(*evening->Recurrencies.At(0)), "2/2 days 2 4 6 7 end 19991129 except 19991116");
    const auto* nul = dynamic_cast<TwEvent*>(Stored(u"a", UString(u"nul")));
    ASSERT_NE(nul, nullptr);
    // The NUL gets as far as the parser because the text is an s literal that knows its own
    // length; a plain literal would end there. The byte is dropped and the letters around it join.
    EXPECT_EQ(Text(nul->Title), "Standup");
    const auto* japanese = dynamic_cast<TwEvent*>(Stored(u"a", UString(u"jp")));
    ASSERT_NE(japanese, nullptr);
    EXPECT_EQ(Text(japanese->Title), "\xE5\xB0\x8F\xE8\xA5\xBF");
    const auto* huge = dynamic_cast<TwTask*>(Stored(u"a", UString(u"huge"), true));
    ASSERT_NE(huge, nullptr);
    // Twenty digits do not fit even a 64-bit number. The result has to be the upper limit 5, as
    // for the 9 in the test before, and not some remainder of an overflow.
    EXPECT_EQ(huge->Priority, 5);

    // a's events and tasks read into b keep what a's import kept.
    const std::string exported = Exported(true);
    ImportIntoB(exported, true);
    ImportIntoB(Exported(false), false);
    SCOPED_TRACE(exported);
    for (const char16_t* uid : {u"evening", u"friday", u"tokyo", u"eastern", u"nul", u"jp"}) {
        SCOPED_TRACE(Text(UString(uid)));
        const auto* first = dynamic_cast<TwEvent*>(Stored(u"a", UString(uid)));
        const auto* again = dynamic_cast<TwEvent*>(Stored(u"b", UString(uid)));
        ASSERT_TRUE(first != nullptr && again != nullptr);
        ExpectCommonEqual(*first, *again);
        EXPECT_EQ(first->StartDate, again->StartDate);
        ExpectRulesEqual(*first, *again);
    }
    const auto* hugeCopy = dynamic_cast<TwTask*>(Stored(u"b", UString(u"huge"), true));
    ASSERT_NE(hugeCopy, nullptr);
    ExpectCommonEqual(*huge, *hugeCopy);
}

// Text without a set is read in the one its bytes read best in, each guess
// named with its event, Latin words with accents staying Latin; the export
// names the set of every line outside ASCII, so the text comes back as it
// was read, with nothing left to guess.
TEST_F(RoundTripTest, UnnamedTextComesBackAsItWasRead) {
    // One event per case. The same title is expected after the first import and after the second,
    // while the note is expected from the first one alone.
    struct Case {
        const char* uid;
        std::string summary;  // as the file has it
        const char* title;    // UTF-8
        const char* note;     // the set named, or "" for none
    };
    // Some literals are broken in two after a hex escape. A following letter such as b is itself a
    // hex digit and would otherwise be taken into the escape.
    const Case cases[] = {
        {"latin1", "Poh\xE9n\xE9gamook", "Poh\xC3\xA9n\xC3\xA9gamook", ""},
        {"latin2", "Qu\xE9" "b\xE9" "cois", "Qu\xC3\xA9" "b\xC3\xA9" "cois", ""},
        {"latin3", "a\xE4\xE5\xE6\xE0" "b", "a\xC3\xA4\xC3\xA5\xC3\xA6\xC3\xA0" "b", ""},
        // 北京科技有限公司, 中華電信股份有限公司, 서울특별시, 小西.
        {"gb", "\xB1\xB1\xBE\xA9\xBF\xC6\xBC\xBC\xD3\xD0\xCF\xDE\xB9\xAB\xCB\xBE",
         "\xE5\x8C\x97\xE4\xBA\xAC\xE7\xA7\x91\xE6\x8A\x80\xE6\x9C\x89\xE9\x99\x90\xE5\x85\xAC\xE5\x8F\xB8", "GB18030"},
        {"big5", "\xA4\xA4\xB5\xD8\xB9q\xABH\xAA\xD1\xA5\xF7\xA6\xB3\xAD\xAD\xA4\xBD\xA5q",
         "\xE4\xB8\xAD\xE8\x8F\xAF\xE9\x9B\xBB\xE4\xBF\xA1\xE8\x82\xA1\xE4\xBB\xBD\xE6\x9C\x89\xE9\x99\x90\xE5\x85\xAC"
         "\xE5\x8F\xB8",
         "Big5"},
        {"korean", "\xBC\xAD\xBF\xEF\xC6\xAF\xBA\xB0\xBD\xC3",
         "\xEC\x84\x9C\xEC\x9A\xB8\xED\x8A\xB9\xEB\xB3\x84\xEC\x8B\x9C", "EUC-KR"},
        {"japanese", "\x8F\xAC\x90\xBC", "\xE5\xB0\x8F\xE8\xA5\xBF", "Shift_JIS"},
    };
    std::string file = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    for (const Case& c : cases) {
        file += "BEGIN:VEVENT\r\nUID:" + std::string(c.uid) + "\r\nSUMMARY:" + c.summary +
                "\r\nDTSTART:20260310T090000Z\r\nEND:VEVENT\r\n";
    }
    file += "END:VCALENDAR\r\n";
    TwVCalendar first;
    ASSERT_TRUE(first.ParseMemory(file.data(), static_cast<uint32_t>(file.size())));
    first.ImportEvents(ForImport(u"alice", u"a"));
    ASSERT_EQ(first.GetStoredCount(), std::size(cases));
    std::vector<std::string> notes;
    // The problems are collected in the order they were reported. The expected list is built in
    // the order of the cases, so the comparison also demands that reports follow the file.
    for (const TwVParser::Problem& problem : first.GetParseProblems()) notes.push_back(problem.text);
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        if (*c.note != '\0') {
            expected.push_back("event \"" + std::string(c.title) +
                               "\": its text without a character set was read as " + c.note);
        }
    }
    // Whole lists are compared: a guess reported for one of the Latin titles would be one entry
    // too many and fail.
    EXPECT_EQ(notes, expected);

    const std::string text = Exported(true);
    SCOPED_TRACE(text);
    for (size_t from = 0; from < text.size();) {
        // On the last line find may return npos, which min brings down to the end of the text.
        // Then from moves past the size and the loop ends.
        const size_t end = std::min(text.find("\r\n", from), text.size());
        const std::string_view line(text.data() + from, end - from);
        // The top bit is tested and not the value, so the result does not depend on whether char
        // is signed.
        const bool high = std::any_of(line.begin(), line.end(), [](char ch) { return (ch & 0x80) != 0; });
        // A line with high bytes must name its set before the first ":", that is, among the
        // parameters. If the set is missing, find gives npos, which is less than no position, and
        // the check fails as it should.
        EXPECT_TRUE(!high || line.find(";CHARSET=") < line.find(':')) << line;
        from = end + 2;
    }
    TwVCalendar again;
    ASSERT_TRUE(again.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
    again.ImportEvents(ForImport(u"bob", u"b"));
    // Any entry here would mean that the export left the reader something to work out.
    EXPECT_TRUE(again.GetParseProblems().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        const auto* original = dynamic_cast<TwEvent*>(Stored(u"a", UString::FromBytes(c.uid, 9)));
        const auto* copy = dynamic_cast<TwEvent*>(Stored(u"b", UString::FromBytes(c.uid, 9)));
        ASSERT_TRUE(original != nullptr && copy != nullptr);
        EXPECT_EQ(Text(original->Title), c.title);
        EXPECT_EQ(Text(copy->Title), c.title);
    }
}

// An end with a time of day ends the series at that moment: an occurrence
// on its day but after it is none, read in the file's zone, in UTC or in
// the calendar's (-08); a date alone takes its whole day. The export keeps
// the same occurrences. Mondays from 2009-01-05 to start.
TEST_F(RoundTripTest, AnEndWithATimeKeepsNoOccurrenceAfterIt) {
    struct Case {
        const char* uid;
        const char* zone;   // lines of the envelope
        const char* lines;  // of the event
        size_t occurrences;
    };
    // With Mondays at 20:00 the candidates are 5, 12 and 19 January. An end at 00:00 on the 19th
    // leaves two, one at 23:59:59 leaves three. In UTC the third starts at 04:00 on the 20th, so
    // an end at that second keeps it and one a second earlier does not. At +09 the end at 07:00
    // lies before the start at 08:00.
    const Case cases[] = {
        {"midnight at -08", "TZ:-08\r\n", "DTSTART:20090105T200000\r\nRRULE:W1 MO 20090119T000000", 2},
        {"end of its day at -08", "TZ:-08\r\n", "DTSTART:20090105T200000\r\nRRULE:W1 MO 20090119T235959", 3},
        {"the last one's moment in UTC", "TZ:-08\r\n", "DTSTART:20090105T200000\r\nRRULE:W1 MO 20090120T040000Z", 3},
        {"a second before it in UTC", "TZ:-08\r\n", "DTSTART:20090105T200000\r\nRRULE:W1 MO 20090120T035959Z", 2},
        {"a date alone", "TZ:-08\r\n", "DTSTART:20090105T200000\r\nRRULE:W1 MO 20090119", 3},
        {"morning at +09", "TZ:+09\r\n", "DTSTART:20090105T080000\r\nRRULE:W1 MO 20090119T070000", 2},
        {"the calendar's zone", "", "DTSTART:20090105T200000\r\nRRULE:W1 MO 20090119T000000", 2},
        {"days counted", "TZ:-08\r\n", "DTSTART:20090105T200000\r\nRRULE:D7 20090119T000000", 2},
    };
    std::string text;
    // Each case gets its own VCALENDAR, since TZ belongs to the calendar around an event and would
    // otherwise hold for the other cases too.
    for (const Case& c : cases) {
        text += std::string("BEGIN:VCALENDAR\r\nVERSION:1.0\r\n") + c.zone + "BEGIN:VEVENT\r\nUID:" + c.uid +
                "\r\nSUMMARY:" + c.uid + "\r\n" + c.lines + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    }
    // Counts occurrences by expanding the rule from the event's start. An event without a rule
    // gives 0, which matches no case, so a lost rule shows. The year 2100 and the 50 lie far
    // beyond the two or three expected, so a rule that lost its end gives a clearly wrong number.
    const auto count = [](const TwEvent& event) {
        std::vector<DateTime> found;
        if (event.Recurrencies.Count() == 0) return found.size();
        ExpandOccurrences(*event.Recurrencies.At(0), event.StartDate, event.StartDate,
                          DateTime(Date(2100, 1, 1), Time(0)), found, 50);
        return found.size();
    };
    // The zone at -08 serves the case without a TZ line, whose times have no other zone to be read
    // in.
    ImportIntoA(text, std::size(cases), 0, StoreZoneAt(-8 * 3600));
    const std::string exported = Exported(true);
    ImportIntoB(exported, true);
    SCOPED_TRACE(exported);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        const auto* first = dynamic_cast<TwEvent*>(Stored(u"a", UString::FromBytes(c.uid, 9)));
        const auto* again = dynamic_cast<TwEvent*>(Stored(u"b", UString::FromBytes(c.uid, 9)));
        ASSERT_TRUE(first != nullptr && again != nullptr);
        // The number is checked on both sides, because an end moved to another date by the export
        // could change the series while the starts still agree.
        EXPECT_EQ(count(*first), c.occurrences);
        EXPECT_EQ(count(*again), c.occurrences);
        EXPECT_EQ(first->StartDate, again->StartDate);
    }
}

// Every alarm the import leaves out is named: a program's, which nothing
// runs, and a task's, which keeps none; the export writes what was kept,
// and its import names nothing.
TEST_F(RoundTripTest, EveryAlarmLeftOutIsNamed) {
    struct Case {
        const char* uid;
        bool event;
        const char* lines;  // of the item
        size_t alarms;      // kept
        const char* note;
    };
    const Case cases[] = {
        {"program", true, "PALARM:20090106T005900Z;;;/bin/true", 0,
         "alarm PALARM \"20090106T005900Z\" left out: an item runs no program at its alarm"},
        {"program beside a display", true, "DALARM:20090106T005900Z;;;Call\r\nPALARM:20090106T005900Z;;;/bin/true",
         1, "alarm PALARM \"20090106T005900Z\" left out: an item runs no program at its alarm"},
        {"task", false, "DALARM:20090106T005900Z;;;Call", 0,
         "alarm DALARM \"20090106T005900Z\" left out: a task keeps no alarm"},
    };
    // The cases are read one at a time, so the item in question is number 1 in each report.
    // Calendar a is not emptied in between: the export of the second event carries the first one
    // as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        const char* const kind = c.event ? "VEVENT" : "VTODO";
        const std::string text = std::string("BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:") + kind + "\r\nUID:" + c.uid +
                                 "\r\nSUMMARY:Call\r\nDTSTART:20090106T010000Z\r\n" + c.lines + "\r\nEND:" + kind +
                                 "\r\nEND:VCALENDAR\r\n";
        TwVCalendar first;
        ASSERT_TRUE(first.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
        if (c.event) {
            first.ImportEvents(ForImport(u"alice", u"a"));
        } else {
            first.ImportTasks(ForImport(u"alice", u"a", false));
        }
        // The list must hold this one entry and no more. In the second case the display alarm,
        // kept beside the program, must not be named.
        EXPECT_EQ(first.GetLeftOut(), std::vector<std::string>{"item 1 \"Call\": " + std::string(c.note)});
        const std::string exported = Exported(c.event);
        TwVCalendar again;
        ASSERT_TRUE(again.ParseMemory(exported.data(), static_cast<uint32_t>(exported.size())));
        if (c.event) {
            again.ImportEvents(ForImport(u"bob", u"b"));
        } else {
            again.ImportTasks(ForImport(u"bob", u"b", false));
        }
        EXPECT_EQ(again.GetLeftOut(), std::vector<std::string>{}) << exported;
        if (c.event) {
            const auto* original = dynamic_cast<TwEvent*>(Stored(u"a", UString::FromBytes(c.uid, 9)));
            const auto* copy = dynamic_cast<TwEvent*>(Stored(u"b", UString::FromBytes(c.uid, 9)));
            ASSERT_TRUE(original != nullptr && copy != nullptr);
            // Tells apart the alarm that was dropped from the one that was kept: no reminder for
            // the program alone, one where a display stands beside it.
            EXPECT_EQ(Alarms(original->Reminders).size(), c.alarms);
            EXPECT_EQ(Alarms(copy->Reminders), Alarms(original->Reminders));
        }
    }
}

// Runs the fixture against a server that has no "UTC" record.
class RoundTripWithoutUtcTest : public RoundTripTest {
protected:
    // Set in the constructor, which runs after the base's constructor and before SetUp. The base
    // must therefore not read the flag earlier than SetUp, or the change has no effect.
    RoundTripWithoutUtcTest() { withUtcRecord_ = false; }
};

// Where the server has no "UTC" record, an item placed in a zone holds that
// zone's wall clock all the same, and its export reads back the same: an
// evening series of the calendar's local times and a series of a "TZ" of
// +01, each kept in UTC or in a zone whose days hold its rule, at -08 and
// +09.
TEST_F(RoundTripWithoutUtcTest, AnItemPlacedInAZoneKeepsItsWallClock) {
    const TwTimeZone plusOne = StoreZoneAt(3600);
    // Both offsets are tried on the same server, one on each side of UTC.
    for (const int32_t offset : {-8 * 3600, 9 * 3600}) {
        SCOPED_TRACE("calendar at " + std::to_string(offset) + " s");
        // The offset goes in front of each uid, so the items of the second round do not replace
        // those of the first.
        const std::string prefix = std::to_string(offset) + " ";
        const std::string text =
            "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nUID:" + prefix + "evening\r\nSUMMARY:Evening\r\n"
            "DTSTART:19991102T160000\r\nRRULE:W2 SU TU TH SA 19991130T000000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
            "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nTZ:+01\r\nBEGIN:VEVENT\r\nUID:" + prefix + "wednesday\r\n"
            "SUMMARY:Wednesday\r\nDTSTART:20090114T003000\r\nRRULE:MP1 2+ WE #3\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        const TwTimeZone zone = StoreZoneAt(offset);
        ImportIntoA(text, 2, 0, zone, {plusOne});
        const std::string exported = Exported(true);
        ImportIntoB(exported, true);
        SCOPED_TRACE(exported);
        // UTC is the local time less the offset. At -08, 16:00 on 2 November becomes 00:00 on the
        // 3rd; at +09 it becomes 07:00 on the 2nd.
        const DateTime evening = AddDurationToDateTime(DateTime(Date(1999, 11, 2), Time(16, 0)), -offset);
        // The second series does not depend on the calendar's offset: its TZ of +01 puts 00:30 on
        // 14 January at 23:30 UTC on the 13th in both rounds.
        for (const auto& [uid, utc] : {std::pair{"evening", evening},
                                       std::pair{"wednesday", DateTime(Date(2009, 1, 13), Time(23, 30))}}) {
            SCOPED_TRACE(uid);
            for (const char16_t* calendar : {u"a", u"b"}) {
                const auto* event = dynamic_cast<TwEvent*>(Stored(calendar, UString::FromBytes(prefix + uid, 9)));
                ASSERT_NE(event, nullptr);
                EXPECT_EQ(event->Recurrencies.Count(), 1u);
                // The start in UTC, by the zone the item names.
                DateTime start = event->StartDate;
                // The test does not prescribe which zone the import picks, only that the start
                // means the right moment there. ToUtc changes its argument, which is why it works
                // on a copy of the start.
                if (event->TimeZoneUid == zone.Uid) {
                    zone.ToUtc(start);
                } else if (event->TimeZoneUid == plusOne.Uid) {
                    plusOne.ToUtc(start);
                } else {
                    // An item in neither zone must name "UTC", and then its start is compared as
                    // it stands.
                    EXPECT_EQ(Text(event->TimeZoneUid), "UTC");
                }
                EXPECT_EQ(start, utc);
            }
        }
    }
}

// A series from a file that gives its daylight time keeps the file's wall
// clock across the change: it lives in the server's zone that follows those
// rules, at -05 (New York), +01 (Berlin) and +10 (Sydney, whose summer
// spans the year's end). Where the server has no such zone, the report
// names the item whose local time moves. The calendar is at 0.
TEST_F(RoundTripTest, ASeriesKeepsTheFilesWallClockAcrossItsDaylightChange) {
    // Offsets are in seconds: the central zone has 3600 in winter and 7200 in summer, the southern
    // one 36000 and 39600 with its summer beginning in October.
    ExpectWallClocksKeptAcrossDaylightChanges(StoreEasternZone(),
                                              StoreDaylightZone(u"central", 3600, 10, 25, 7200, 3, 25),
                                              StoreDaylightZone(u"southern", 10 * 3600, 4, 1, 11 * 3600, 10, 1));
}

// The same with the zones a server ships.
class RoundTripShippedZonesTest : public RoundTripTest {
protected:
    // Points the server at the default data of the source tree, so the zones under test are the
    // shipped ones and not ones made by the test. As in the fixture above, the constructor is the
    // place to set this.
    RoundTripShippedZonesTest() {
        withUtcRecord_ = false;
        defaultDataPath_ = std::string(TW_TEST_DATA_DIR) + "/../../../resources/defcal.txt";
    }
    // Finds a shipped zone by its uid and returns a copy. A missing container or zone is reported,
    // and the function then returns an empty zone, because ASSERT is not allowed in a function
    // with a result; the checks that follow will fail too.
    TwTimeZone Shipped(const char16_t* uid) {
        TwStoredContainer* zones = server_->GetBaseContainer(UString(TwScheduleServer::kTimeZonesName), UString());
        const auto* zone = dynamic_cast<const TwTimeZone*>(zones != nullptr ? zones->FindByUid(UString(uid)) : nullptr);
        EXPECT_NE(zone, nullptr) << Text(UString(uid));
        return zone != nullptr ? *zone : TwTimeZone();
    }
};

TEST_F(RoundTripShippedZonesTest, ASeriesKeepsTheFilesWallClockAcrossItsDaylightChange) {
    ExpectWallClocksKeptAcrossDaylightChanges(Shipped(u"ET(America/New_York)"), Shipped(u"CET(Europe/Berlin)"),
                                              Shipped(u"AET(Australia/Sydney)"));
}

// Shared body of the two tests above. Four series in one text, each crossing a daylight change,
// are imported into a and from a's export into b; then each occurrence in both calendars is
// checked for the file's time of day.
void RoundTripTest::ExpectWallClocksKeptAcrossDaylightChanges(const TwTimeZone& eastern, const TwTimeZone& central,
                                                              const TwTimeZone& southern) {
    struct Case {
        const char* uid;
        const char* zone;  // lines of the envelope
        const char* lines;  // of the event
        // Points at one of the parameters, so the cases must not outlive this call.
        const TwTimeZone* kept;  // null: UTC, named
        Time wallClock;
    };
    // In UTC none of these series keeps one time: 22:00 in New York is 03:00 UTC before 8 March
    // and 02:00 after it, and 08:00 in Berlin goes from 07:00 to 06:00. Only a zone with the same
    // changes can hold them as one rule.
    const Case cases[] = {
        // Thursdays at 22:00 across 2026-03-08.
        {"new york", "TZ:-05\r\nDAYLIGHT:TRUE;-04;20260308T020000;20261101T020000;EDT;EST\r\n",
         "DTSTART:20260219T220000\r\nRRULE:W1 TH #6", &eastern, Time(22, 0)},
        // Mondays at 08:00 across 2026-03-29.
        {"berlin", "TZ:+01\r\nDAYLIGHT:TRUE;+02;20260329T020000;20261025T030000;CET;CEST\r\n",
         "DTSTART:20260316T080000\r\nRRULE:W1 MO #4", &central, Time(8, 0)},
        // Sundays at 08:00 across 2026-04-05.
        {"sydney",
         "TZ:+10\r\nDAYLIGHT:TRUE;+11;20251005T020000;20260405T030000;AEST;AEDT\r\n"
         "DAYLIGHT:TRUE;+11;20261004T020000;20270404T030000;AEST;AEDT\r\n",
         "DTSTART:20260322T080000\r\nRRULE:W1 SU #4", &southern, Time(8, 0)},
        // Sundays at 08:00 across 2026-10-18, in a zone the server lacks.
        {"elsewhere", "TZ:-03\r\nDAYLIGHT:TRUE;-02;20261018T000000;20270221T000000;BRT;BRST\r\n",
         "DTSTART:20261004T080000\r\nRRULE:W1 SU #4", nullptr, Time(8, 0)},
    };
    std::string text;
    for (const Case& c : cases) {
        text += std::string("BEGIN:VCALENDAR\r\nVERSION:1.0\r\n") + c.zone + "BEGIN:VEVENT\r\nUID:" + c.uid +
                "\r\nSUMMARY:" + c.uid + "\r\n" + c.lines + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    }
    TwVCalendar first;
    first.CalendarTimeZone = StoreZoneAt(0);
    first.ServerTimeZones = {eastern, central, southern};
    ASSERT_TRUE(first.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
    first.ImportEvents(ForImport(u"alice", u"a"));
    ASSERT_EQ(first.GetStoredCount(), std::size(cases));
    // The fourth calendar of the text is the one whose zone matches none of the three given, so it
    // alone is reported. The other series must raise no note.
    EXPECT_EQ(first.GetLeftOut(),
              std::vector<std::string>{"item 4 \"elsewhere\": its series keeps the start's time of day in UTC, so its "
                                       "local time moves by an hour where the file's daylight time begins or ends"});
    const std::string exported = Exported(true);
    // This second reader is given no calendar zone and no list of server zones, yet the copies in
    // b must name the same zones as the originals.
    ImportIntoB(exported, true);
    SCOPED_TRACE(exported);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        for (const char16_t* calendar : {u"a", u"b"}) {
            const auto* event = dynamic_cast<TwEvent*>(Stored(calendar, UString::FromBytes(c.uid, 9)));
            ASSERT_NE(event, nullptr);
            ASSERT_EQ(event->Recurrencies.Count(), 1u);
            std::vector<DateTime> found;
            ExpandOccurrences(*event->Recurrencies.At(0), event->StartDate, event->StartDate,
                              DateTime(Date(2100, 1, 1), Time(0)), found, 10);
            // The series has four occurrences, or six for New York, whose rule says #6. The limit
            // of 10 leaves room for a rule that runs too long to show itself.
            ASSERT_EQ(found.size(), 4u + (c.kept == &eastern ? 2u : 0u));
            // The series kept in UTC cannot hold its local time, as its note says, so just the
            // zone's name is checked.
            if (c.kept == nullptr) {
                EXPECT_EQ(Text(event->TimeZoneUid), "UTC");
                continue;
            }
            EXPECT_EQ(event->TimeZoneUid, c.kept->Uid);
            // The zone's wall clock, the same before and after the change.
            for (const DateTime& at : found) EXPECT_EQ(at.GetTime(), c.wallClock) << at.GetDate().GetDate();
        }
    }
}

// Our export describes a series' zone beside its uid, so a calendar whose
// server has no record of that zone (taken away after the export) still
// reads the series on the zone's days and clock: Sundays at 08:00 in Tokyo
// (Saturdays at 23:00 UTC) and Thursdays at 22:00 in New York across its
// change on 9 March 2025; and Thursday evenings at 19:00 in New York (00:00
// UTC on Fridays) but one, whose exception the export gives as that
// Thursday's date. Read at -08 and in Berlin, New York's series across the
// change lives in a zone of the reader's server that keeps its clock under
// another uid; at -08 on a server without one it lives in UTC, named.
TEST_F(RoundTripTest, AnExportedSeriesKeepsItsDaysWhereTheReaderLacksItsZone) {
    const TwTimeZone tokyo = StoreZoneAt(9 * 3600);
    const TwTimeZone newYork = StoreNewYork();
    // Makes a weekly event of one hour. The start is given in UTC, while the weekday, the last
    // date and the exception are days of the event's zone; the two can differ by a day.
    const auto series = [](const char16_t* uid, const TwTimeZone& zone, const DateTime& utcStart, uint16_t day,
                           const Date& last, std::optional<Date> except = std::nullopt) {
        TwEvent event;
        event.Uid = UString(uid);
        event.Title = UString(uid);
        event.TimeZoneUid = zone.Uid;
        event.StartDate = utcStart;
        event.EndDate = AddDurationToDateTime(utcStart, 3600);
        TwRecurrency rule;
        rule.Type = 2;
        rule.Frequency = 1;
        *static_cast<uint16_t*>(rule.WeekDays.InsertDefault(0)) = day;
        rule.EndDate.Set(last);
        if (except) *static_cast<Date*>(rule.Exceptions.InsertDefault(0)) = *except;
        event.Recurrencies.Append(rule);
        return event;
    };
    // 23:00 UTC on Saturday 1 March is 08:00 on Sunday the 2nd in Tokyo, hence day 7. Thursday's
    // start at 03:00 UTC on 28 February is 22:00 on the 27th in New York, hence day 4.
    Insert(*viewA_, u"a", series(u"sunday", tokyo, DateTime(Date(2025, 3, 1), Time(23, 0)), 7, Date(2025, 3, 23)));
    Insert(*viewA_, u"a", series(u"thursday", newYork, DateTime(Date(2025, 2, 28), Time(3, 0)), 4, Date(2025, 3, 20)));
    Insert(*viewA_, u"a",
           series(u"evening", newYork, DateTime(Date(2025, 2, 21), Time(0, 0)), 4, Date(2025, 3, 6), Date(2025, 2, 27)));
    // Exported gives the writer no server zones. Here they are set by hand so that the export can
    // describe the zones of the series.
    TwVCalendar writer;
    writer.ServerTimeZones = {tokyo, newYork};
    writer.ExportEvents(Loaded(*serviceA_, u"a"));
    const std::optional<std::string> exported = writer.WriteToMemory();
    ASSERT_TRUE(exported);
    SCOPED_TRACE(*exported);
    TwStoredContainer* zones = server_->GetBaseContainer(UString(TwScheduleServer::kTimeZonesName), UString());
    ASSERT_NE(zones, nullptr);
    // The zones are removed after the export and before the first import, which is the point of
    // the test. Removed earlier, they could not be described; left in place, the reader could find
    // them by uid.
    for (const TwTimeZone* zone : {&tokyo, &newYork}) {
        ASSERT_TRUE(zones->RemoveObject(zones->FindByUid(zone->Uid), false));
    }

    // Has New York's offsets and change dates under a uid of its own, so a match must come from
    // its clock and not from its name.
    const TwTimeZone eastern = StoreDaylightZone(u"eastern clock", -5 * 3600, 11, 1, -4 * 3600, 3, 8, Time(1, 0),
                                                 Time(3, 0));
    const TwTimeZone west = StoreZoneAt(-8 * 3600);
    const TwTimeZone berlin = StoreBerlin();
    const auto at = [](uint32_t day, int hour) { return DateTime(Date(day), Time(hour, 0)); };
    const std::vector<DateTime> saturdays = {at(20250301, 23), at(20250308, 23), at(20250315, 23), at(20250322, 23)};
    // 22:00 in New York is 03:00 UTC on the following day until 9 March and 02:00 afterwards, so
    // the last two times are an hour earlier.
    const std::vector<DateTime> thursdays = {at(20250228, 3), at(20250307, 3), at(20250314, 2), at(20250321, 2)};
    // 20 February and 6 March at 19:00 in New York, with the 27th left out. An exception taken for
    // a UTC date would miss the occurrence at 00:00 on the 28th.
    const std::vector<DateTime> evenings = {at(20250221, 0), at(20250307, 0)};
    // What a reader has, its own zone and the server's zones, and what it should get. Just the
    // Thursday series depends on the reader; the other two cross no change of their zone and give
    // the same times for all.
    struct Reader {
        const char* label;
        TwTimeZone zone;
        std::vector<TwTimeZone> server;
        std::vector<DateTime> thursdays;  // in UTC
        std::vector<std::string> notes;
    };
    const Reader readers[] = {
        {"at -08", west, {west, eastern, berlin}, thursdays, {}},
        {"in Berlin", berlin, {west, eastern, berlin}, thursdays, {}},
        {"at -08 without New York's clock",
         west,
         {west, berlin},
         {at(20250228, 3), at(20250307, 3), at(20250314, 3), at(20250321, 3)},
         {"item 2 \"thursday\": its series keeps the start's time of day in UTC, so its local time moves by an hour "
          "where the file's daylight time begins or ends"}},
    };
    // Without New York's clock the series stays at 03:00 UTC throughout, so its last two times
    // differ from the list above by an hour. The evening series is not named, because it ends
    // before the change.
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.label);
        // Each reader's items apart, so none replaces another's.
        const std::string prefix = std::string(reader.label) + " ";
        std::string text = *exported;
        // The prefix goes in right after "\nUID:", five characters on. With the line break in the
        // search, just a property that is called UID matches, and going on from at + 1 finds the
        // next one without meeting the same again.
        for (size_t at = text.find("\nUID:"); at != std::string::npos; at = text.find("\nUID:", at + 1)) {
            text.insert(at + 5, prefix);
        }
        TwVCalendar calendar;
        calendar.CalendarTimeZone = reader.zone;
        calendar.ServerTimeZones = reader.server;
        ASSERT_TRUE(calendar.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
        calendar.ImportEvents(ForImport(u"bob", u"b"));
        // For the first two readers the list must be empty: finding the same clock under another
        // uid is no loss and needs no note.
        EXPECT_EQ(calendar.GetLeftOut(), reader.notes);
        for (const auto& [uid, expected] : {std::pair{"sunday", saturdays}, std::pair{"thursday", reader.thursdays},
                                            std::pair{"evening", evenings}}) {
            SCOPED_TRACE(uid);
            const auto* event = dynamic_cast<TwEvent*>(Stored(u"b", UString::FromBytes(prefix + uid, 9)));
            ASSERT_NE(event, nullptr);
            ASSERT_EQ(event->Recurrencies.Count(), 1u);
            std::vector<DateTime> found;
            ExpandOccurrences(*event->Recurrencies.At(0), event->StartDate, event->StartDate,
                              DateTime(Date(2100, 1, 1), Time(0)), found, 10);
            // The occurrences are in the wall clock of the zone the event names, so they are
            // turned into UTC by that zone. For an event in UTC no zone matches and the times stay
            // as they are.
            for (const TwTimeZone& zone : {west, berlin, eastern}) {
                if (zone.Uid != event->TimeZoneUid) continue;
                for (DateTime& time : found) zone.ToUtc(time);
            }
            // Comparing moments in UTC leaves the import free to choose the zone. Tokyo's Sundays
            // may well be stored as Saturdays, as long as they mean the same times.
            EXPECT_EQ(found, expected);
        }
    }
}

}  // namespace

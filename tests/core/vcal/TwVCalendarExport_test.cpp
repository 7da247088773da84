// Events and tasks written as vCalendar from exchange cursors over a real
// data view: the text of one event byte for byte, task dates, the three
// modes, calendar-URL translations, the owner, and the cursors the exchange
// opens.
#include "core/vcal/TwVCalendar.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/items/TwEvent.h"
#include "core/items/TwLink.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwReminder.h"
#include "core/items/TwTask.h"
#include "exchange_test_support.h"

namespace {

using binding::UString;
// The fixture: the exchange's own, or the one a test program names before
// it includes this file.
#ifdef EXCHANGE_TEST_FIXTURE
using ExchangeTest = EXCHANGE_TEST_FIXTURE;
#else
using exchangetest::ExchangeTest;
#endif
using tools::Date;
using tools::DateTime;
using tools::Time;

// Without url, ResourceUid stays unset instead of becoming an empty text. The export then writes
// no X-CALENDARURL line, as for Bo in the expected text below.
TwParticipant Person(const char16_t* address, const char16_t* name, uint16_t role, uint16_t state,
                     const char16_t* url = nullptr) {
    TwParticipant p;
    p.Address = UString(address);
    p.Name = UString(name);
    p.Role = role;
    p.State = state;
    if (url != nullptr) p.ResourceUid.Set(UString(url));
    return p;
}

// The base event of most tests here, which clear or replace the parts they are not about. It
// leaves priority, class and busy type at their defaults, so PRIORITY:1, CLASS:PUBLIC and
// X-BUSYTYPE:BUSY in the exact text come from TwEvent and the export. A change here also changes
// that text.
TwEvent Review() {
    TwEvent event;
    event.Uid = UString(u"e1");
    event.Title = UString(u"Review");
    event.TimeZoneUid = UString(u"UTC");
    // Stored with a comma between the names; the export writes a semicolon,
    // CATEGORIES:Work;Private.
    event.EditExtra().Categories = UString(u"Work,Private");
    event.StartDate = DateTime(Date(1999, 3, 1), Time(10, 30));
    event.EndDate = DateTime(Date(1999, 3, 1), Time(11, 30));
    event.Location = UString(u"Room 1");
    event.Participants.Append(Person(u"ann@example.org", u"Ann", TwParticipantRole::kAttendee,
                                     TwParticipantState::kAccepted, u"mailto:ann@example.org"));
    event.Participants.Append(Person(u"bo@example.org", u"Bo", TwParticipantRole::kResponsible,
                                     TwParticipantState::kNeedsAction));
    TwLink link;
    link.Name = UString(u"Agenda");
    link.URL = UString(u"http://example.org/agenda");
    // Links share the key numbering of the participants: Ann is K0, Bo is K1, so this link becomes
    // K2.
    event.EditExtra().Links.Append(link);
    TwReminder reminder;
    reminder.Type = 1;
    // Seconds relative to the start, negative for before it: 10:30 less 900 seconds gives the
    // alarm at 10:15.
    reminder.Offset = -15 * 60;
    event.Reminders.Append(reminder);
    return event;
}

// Both dates are whole days without a time of day, so the T000000Z in the written text is the
// export's own doing.
TwTask Report() {
    TwTask task;
    task.Uid = UString(u"t1");
    task.Title = UString(u"Report");
    task.TimeZoneUid = UString(u"UTC");
    task.EditExtra().Categories = UString(u"Work");
    task.StartDate.Set(Date(1999, 2, 20));
    task.DueDate.Set(Date(1999, 3, 1));
    return task;
}

// A refused write turns into a marker text, so a comparison fails with something readable instead
// of reading an empty optional.
std::string Text(const TwVCalendar& calendar) {
    const std::optional<std::string> text = calendar.WriteToMemory();
    return text ? *text : std::string("<refused>");
}

// The search goes on one character after each hit, so what may also be the tail of a longer name:
// "ALARM:" counts AALARM, DALARM and MALARM alike.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The tests use viewA_, serviceA_, Insert, Loaded, Calendar, CalendarWithoutService,
// EventDescriptorOf and ZonesSet, so a fixture named through EXCHANGE_TEST_FIXTURE has to offer
// them all.
class ExportTest : public ExchangeTest {};

TEST_F(ExportTest, OneEventIsWrittenByteForByte) {
    Insert(*viewA_, u"a", Review());
    TwVCalendar calendar;
    calendar.ExportEvents(Loaded(*serviceA_, u"a"));
    // Order and line ends count here as much as the values. X-KEY ties the X-NAME, X-CALENDARURL
    // and X-UPDATECALENDAR lines to the ATTENDEE or URL line they belong to. Ann's accepted state
    // gives a STATUS, while Bo's kNeedsAction gives none.
    const std::string expected =
        "BEGIN:VCALENDAR\r\n"
        "PRODID:-//Tarnwell Labs, Inc.//NONSGML Quorvel 5.1//EN\r\n"
        "VERSION:1.0\r\n"
        "BEGIN:VEVENT\r\n"
        "X-TIMEZONEUID:UTC\r\n"
        "UID:e1\r\n"
        "SUMMARY:Review\r\n"
        "PRIORITY:1\r\n"
        "CLASS:PUBLIC\r\n"
        "X-ARCHIVED:FALSE\r\n"
        "CATEGORIES:Work;Private\r\n"
        "ATTENDEE;ROLE=ATTENDEE;STATUS=ACCEPTED;X-KEY=K0:ann@example.org\r\n"
        "X-NAME;X-KEY=K0:Ann\r\n"
        "X-CALENDARURL;X-KEY=K0:mailto:ann@example.org\r\n"
        "X-UPDATECALENDAR;X-KEY=K0:FALSE\r\n"
        "ATTENDEE;ROLE=X-RESPONSIBLE;X-KEY=K1:bo@example.org\r\n"
        "X-NAME;X-KEY=K1:Bo\r\n"
        "X-UPDATECALENDAR;X-KEY=K1:FALSE\r\n"
        "URL;X-KEY=K2:http://example.org/agenda\r\n"
        "X-NAME;X-KEY=K2:Agenda\r\n"
        "X-DAYEVENT:FALSE\r\n"
        "START:19990301T103000Z\r\n"
        "DTSTART:19990301T103000Z\r\n"
        "DTEND:19990301T113000Z\r\n"
        "X-BUSYTYPE:BUSY\r\n"
        "LOCATION:Room 1\r\n"
        "DALARM:19990301T101500Z;;;Review\r\n"
        "END:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    EXPECT_EQ(Text(calendar), expected);
}

TEST_F(ExportTest, TaskDatesEndAtMidnightUtcAndOnlyModeOneWritesStart) {
    // The two flags run opposite ways: true makes Insert store a task, while false makes Loaded
    // open the tasks.
    Insert(*viewA_, u"a", Report(), true);
    TwVCalendar plain(0);
    plain.ExportTasks(Loaded(*serviceA_, u"a", false));
    const std::string text = Text(plain);
    EXPECT_NE(text.find("DUE:19990301T000000Z\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DTSTART:19990220T000000Z\r\n"), std::string::npos) << text;
    // "START:19990220" also occurs inside "DTSTART:19990220", two characters in. If the first hit
    // lies exactly there, no START line came before it, which is where mode 1 puts one.
    EXPECT_EQ(text.find("START:19990220"), text.find("DTSTART:19990220") + 2) << "no START of its own in mode 0";
    EXPECT_NE(text.find("CATEGORIES:Work\r\n"), std::string::npos);

    TwVCalendar shared(1);
    shared.ExportTasks(Loaded(*serviceA_, u"a", false));
    const std::string withStart = Text(shared);
    // The leading CR LF ties the match to the beginning of a line; without it the tail of DTSTART
    // would match as well.
    const size_t start = withStart.find("\r\nSTART:19990220T000000Z\r\n");
    ASSERT_NE(start, std::string::npos) << withStart;
    EXPECT_LT(start, withStart.find("DTSTART:"));
    // The same task has its CATEGORIES line in mode 0, so it is the mode that drops it, not
    // missing data.
    EXPECT_EQ(withStart.find("CATEGORIES"), std::string::npos);
}

TEST_F(ExportTest, ModesDecideEnvelopesAndTasks) {
    Insert(*viewA_, u"a", Review());
    Insert(*viewA_, u"a", Report(), true);
    struct Case {
        uint8_t mode;
        size_t envelopes;
        size_t tasks;
    };
    // Mode 0 opens an envelope for each of the two export calls, mode 1 puts the event and the
    // task into one, and mode 2 skips the task and so writes one envelope with the event alone.
    for (const Case c : {Case{0, 2, 1}, Case{1, 1, 1}, Case{2, 1, 0}}) {
        // Cast because a uint8_t would be printed as a character.
        SCOPED_TRACE(int(c.mode));
        TwVCalendar calendar(c.mode);
        calendar.ExportEvents(Loaded(*serviceA_, u"a"));
        calendar.ExportTasks(Loaded(*serviceA_, u"a", false));
        const std::string text = Text(calendar);
        EXPECT_EQ(Count(text, "BEGIN:VCALENDAR"), c.envelopes);
        EXPECT_EQ(Count(text, "BEGIN:VEVENT"), 1u);
        EXPECT_EQ(Count(text, "BEGIN:VTODO"), c.tasks);
    }
}

TEST_F(ExportTest, EmptyOrMissingCursorWritesNothing) {
    TwVCalendar calendar;
    calendar.ExportEvents(Loaded(*serviceA_, u"a"));
    // A null cursor is accepted like one without rows, and neither leaves an empty envelope behind
    // in the objects.
    calendar.ExportEvents({});
    EXPECT_TRUE(calendar.GetObjects().empty());
}

TEST_F(ExportTest, LastTranslationOfACalendarUrlIsWritten) {
    TwEvent event = Review();
    event.Participants.Clear();
    event.Participants.Append(Person(u"x@example.org", u"X", 2, 1, u"u"));
    event.Participants.Append(Person(u"y@example.org", u"Y", 2, 1, u"other"));
    Insert(*viewA_, u"a", event);
    TwVCalendar calendar;
    // Two entries for the same URL: the later one wins, so u is written as w and v must not
    // appear. The second participant's URL has no entry and goes out unchanged.
    calendar.UidTranslations.push_back({UString(u"u"), UString(u"v")});
    calendar.UidTranslations.push_back({UString(u"u"), UString(u"w")});
    calendar.ExportEvents(Loaded(*serviceA_, u"a"));
    const std::string text = Text(calendar);
    EXPECT_NE(text.find("X-CALENDARURL;X-KEY=K0:w\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("X-CALENDARURL;X-KEY=K1:other\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(":v\r\n"), std::string::npos);
}

TEST_F(ExportTest, OwnerIsWrittenByTheSetting) {
    TwEvent event = Review();
    // With participants and links gone the owner takes the first key, which the line searched for
    // below relies on with its K0.
    event.Participants.Clear();
    event.EditExtra().Links.Clear();
    event.Owner = Person(u"al@example.org", u"Al", TwParticipantRole::kOrganiser, 1, u"mailto:al@example.org");
    Insert(*viewA_, u"a", event);
    struct Case {
        uint8_t setting;
        const char16_t* userUrl;
        bool written;
    };
    // Setting 0 writes the owner even when he is the user. Setting 1 leaves him out when his
    // calendar URL equals UserCalendarUrl and writes him otherwise. Setting 2 leaves him out in
    // the case tried here.
    for (const Case c : {Case{0, u"mailto:al@example.org", true}, Case{1, u"mailto:al@example.org", false},
                         Case{1, u"mailto:someone@example.org", true}, Case{2, u"", false}}) {
        SCOPED_TRACE(int(c.setting));
        TwVCalendar calendar;
        calendar.OwnerAsAttendee = c.setting;
        calendar.UserCalendarUrl = UString(c.userUrl);
        calendar.ExportEvents(Loaded(*serviceA_, u"a"));
        const std::string text = Text(calendar);
        EXPECT_EQ(text.find("ATTENDEE;ROLE=ORGANIZER;X-KEY=K0:al@example.org\r\n") != std::string::npos, c.written)
            << text;
    }
}

TEST_F(ExportTest, ReminderKindsGiveTheirAlarms) {
    TwEvent event = Review();
    event.Participants.Clear();
    event.EditExtra().Links.Clear();
    event.Reminders.Clear();
    TwReminder mail;
    mail.Type = 4;
    mail.Offset = -3600;
    mail.Action = UString(u"al@example.org");
    event.Reminders.Append(mail);
    TwReminder sound;
    sound.Type = 3;
    sound.Offset = -600;
    sound.Action = UString(u"bell.wav");
    event.Reminders.Append(sound);
    // A reminder of this type gives no alarm line at all, so the three lines counted below come
    // from the other two reminders.
    TwReminder none;
    none.Type = 2;
    event.Reminders.Append(none);
    Insert(*viewA_, u"a", event);
    TwVCalendar calendar;
    calendar.ExportEvents(Loaded(*serviceA_, u"a"));
    const std::string text = Text(calendar);
    // One search over the joined lines also checks that they follow each other directly. The mail
    // reminder was added first but is written last. The sound at 10:30 less 600 seconds gives an
    // AALARM and a DALARM with the title, both at 10:20; the mail an hour before gives 09:30.
    EXPECT_NE(text.find("AALARM:19990301T102000Z;;;bell.wav\r\n"
                        "DALARM:19990301T102000Z;;;Review\r\n"
                        "MALARM:19990301T093000Z;;;al@example.org;Review\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(Count(text, "ALARM:"), 3u);
}

TEST_F(ExportTest, ProgressCountsTheRows) {
    struct Recorder final : binding::RemoteObject, XStatusIndicator {
        void setText(const UString&) override {}
        void setValue(int32_t value) override { values.push_back(value); }
        std::vector<int32_t> values;
    };
    TwEvent second = Review();
    // A uid of its own, so that the calendar holds two rows to count.
    second.Uid = UString(u"e2");
    Insert(*viewA_, u"a", Review());
    Insert(*viewA_, u"a", second);
    const binding::Reference<Recorder> recorder = tools::Make<Recorder>();
    TwVCalendar calendar;
    calendar.SetProgress(binding::Reference<XStatusIndicator>(recorder.get()), UString(u"Export"), 100, 0);
    calendar.ExportEvents(Loaded(*serviceA_, u"a"));
    // Two rows over a range of 100 give 50 after the first and 100 after the second; the recorder
    // keeps each call, so a repeated or missing step would show.
    EXPECT_EQ(recorder->values, (std::vector<int32_t>{50, 100}));
}

// --- the cursors of an exchange ------------------------------------------

TEST_F(ExportTest, ItemCursorIsUtcUnsortedWithTheExchangedNamesAndLeavesTheConfigurationAlone) {
    Insert(*viewA_, u"a", Review());
    Insert(*viewA_, u"a", Report(), true);
    const binding::Reference<binding::XPropertyAccessor> calendar = Calendar(u"alice", u"a");
    {
        // This points at the calendar's own descriptor, not a copy, so the entries added here are
        // the user's settings that the new cursors start from.
        TwCursorDescriptor* configured = EventDescriptorOf(calendar);
        ASSERT_NE(configured, nullptr);
        configured->Sorting.Append();
        configured->Grouping.Append();
        TwPropertyQuery* term = configured->Filter.Append();
        term->PropertyName = UString(u"Title");
        term->Operator = 2;
        // The term matches the stored event, so the cursor finds a row whether the filter is kept
        // or cleared.
        InsertUString(term->Value, UString(u"Review"));
    }
    // Asks the cursor for a descriptor and unwraps the object behind its property set. The result
    // is returned by value because the wrapper's reference ends with the call. An unexpected type
    // gives an empty descriptor instead of a null access.
    const auto descriptorOf = [](const binding::Reference<objmodel::XCursor>& cursor) {
        const auto descriptors =
            objmodel::Query<objmodel::XCursorDescriptorFactory>(cursor.get(), objmodel::CursorDescriptorFactoryKey());
        const auto copy = descriptors->createCursorDescriptor();
        const auto* d = dynamic_cast<TwCursorDescriptor*>(TwPropertySet::CastTo(copy.get())->GetWrappedObject());
        return d != nullptr ? *d : TwCursorDescriptor();
    };
    for (const bool clearFilter : {false, true}) {
        SCOPED_TRACE(clearFilter);
        binding::Reference<objmodel::XCursor> cursor;
        TwVCalendar::CreateItemCursor(cursor, *calendar, true, false, clearFilter);
        ASSERT_TRUE(cursor);
        // Checked first because back() on an empty list is undefined.
        ASSERT_FALSE(ZonesSet(u"alice").empty());
        EXPECT_EQ(ZonesSet(u"alice").back(), UString(u"UTC"));
        // Loaded once: on the first row.
        EXPECT_TRUE(cursor->isOnRow());

        const TwCursorDescriptor d = descriptorOf(cursor);
        EXPECT_EQ(d.Sorting.Count(), 0u);
        EXPECT_EQ(d.Grouping.Count(), 0u);
        // Sorting and grouping are dropped in both rounds, but the user's filter goes only when
        // the caller asks for it.
        EXPECT_EQ(d.Filter.Count(), clearFilter ? 0u : 1u);
        EXPECT_EQ(d.PropertyNames.Count(), TwVCalendar::kEventNameCount);
    }
    // The view the user configured keeps its order and filter.
    const TwCursorDescriptor* configured = EventDescriptorOf(calendar);
    // The counts are still those set up above, so CreateItemCursor changed a descriptor of its own
    // and not the calendar's.
    EXPECT_EQ(configured->Sorting.Count(), 1u);
    EXPECT_EQ(configured->Grouping.Count(), 1u);
    EXPECT_EQ(configured->Filter.Count(), 1u);

    // Opened for creation: the stored task is not loaded.
    binding::Reference<objmodel::XCursor> tasks;
    TwVCalendar::CreateItemCursor(tasks, *calendar, false, true, true);
    ASSERT_TRUE(tasks);
    EXPECT_EQ(descriptorOf(tasks).ContainerType, UString(u"Client.Rights.Tasks"));
    EXPECT_FALSE(tasks->isOnRow());
    // A failing moveFirst shows that the cursor holds no rows, and is not just standing before the
    // first one, although a task is stored.
    EXPECT_FALSE(tasks->moveFirst());
}

TEST_F(ExportTest, ItemCursorWithoutManagerOrServiceIsAnError) {
    const binding::Reference<binding::XPropertyAccessor> calendar = CalendarWithoutService();
    binding::Reference<objmodel::XCursor> cursor;
    EXPECT_THROW(TwVCalendar::CreateItemCursor(cursor, *calendar, true, false, true), binding::RbSystemException);
    ASSERT_TRUE(binding::ServiceManager::Instance().Unregister(UString(objmodel::kScheduleManagerService)));
    EXPECT_THROW(TwVCalendar::CreateItemCursor(cursor, *calendar, true, false, true), binding::RbSystemException);
    // Neither failed call may leave a half-made cursor in the caller's reference.
    EXPECT_FALSE(cursor);
}

TEST_F(ExportTest, ContainerCursorIsFilteredAndLoaded) {
    Insert(*viewA_, u"a", Review());
    TwEvent other = Review();
    other.Uid = UString(u"e2");
    // Apart from its uid, only the title differs from the first event, and it tells below which of
    // the two was loaded.
    other.Title = UString(u"Other");
    Insert(*viewA_, u"a", other);
    TwPropertyQueryList filter;
    TwPropertyQuery* term = filter.Append();
    term->PropertyName = UString(u"Uid");
    term->Operator = 2;
    InsertUString(term->Value, UString(u"e2"));
    binding::Reference<objmodel::XCursor> cursor;
    TwVCalendar::CreateContainerCursor(cursor, static_cast<objmodel::XServiceTimeZone*>(serviceA_.get()),
                                       UString(u"Client.Rights.Events"), UString(u"a"), true, filter);
    ASSERT_TRUE(cursor && cursor->isOnRow());
    // Being on a row that is also the last, right after loading, shows that the filter let a
    // single event through.
    EXPECT_TRUE(cursor->isLast());
    UString title;
    EXPECT_TRUE(cursor->getCurrentRow()->GetPropertyValue(u"Title").GetString(title));
    EXPECT_EQ(title, UString(u"Other"));
    EXPECT_EQ(serviceA_->zones.back(), UString(u"UTC"));
    // A null service is the caller's mistake and gives IllegalArgumentException, unlike the
    // RbSystemException of CreateItemCursor when a calendar has no service behind it.
    EXPECT_THROW(TwVCalendar::CreateContainerCursor(cursor, nullptr, UString(u"Client.Rights.Events"), UString(u"a"),
                                                    true, filter),
                 binding::IllegalArgumentException);
}

}  // namespace

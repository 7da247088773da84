// The import writer over the registered schedule manager and the local
// calendar of a session in a scratch folder: one stored item per record,
// with the rules that complete an item after its fields are written.
#include "client/session/TwImportWriteProperty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/scripting/RegisterScriptingServices.h"
#include "client/scripting/TwManager.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwImportCsvEvents.h"
#include "client/session/TwImportCsvTasks.h"
#include "client/session/TwImportTextEvents.h"
#include "client/session/TwImportTextYearlyEvents.h"
#include "core/dataview/TwFormatManager.h"
#include "core/values/TwLibraryServices.h"
#include "core/vcal/TwVCalendar.h"
#include "platform/binding/property_set.h"
#include "platform/binding/remote_object.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/objmodel/date_time_types.h"
#include "platform/objmodel/property_set_list.h"
#include "platform/tools/memory_stream.h"
#include "tests/client/scripting/recording_indicator.h"
#include "tests/client/session/scratch_session_test.h"
#include "tests/support/test_support.h"

namespace {

using binding::Any;
using binding::Reference;
using binding::UString;
using binding::XPropertyAccessor;

// Imports short texts into the default environment's calendar and compares what is stored with
// what the rules promise. Import runs a reader and the writer over one text and keeps the writer's
// notes; Read then opens a cursor of its own and copies each row into a Stored, with SetOf and
// ListOf unwrapping the values that hold objects. Both work on target_, which SetUp looks up
// through the schedule manager. Two tests rebuild the fixture for each of their cases, so that
// each case starts from an empty calendar.
Reference<XPropertyAccessor> SetOf(const Any& any) {
    Reference<binding::XInterface> out;
    if (!any.GetInterface(out)) return {};
    return binding::QueryInterfaceAs<XPropertyAccessor>(out.get(), binding::keys::kXPropertyAccessor);
}

// Takes the interface out of the value first and asks it for the list second; an empty reference
// stands for failure of either step, so callers can test it in an if.
Reference<objmodel::XPropertySetList> ListOf(const Any& any) {
    Reference<binding::XInterface> ref;
    if (!any.GetInterface(ref)) return {};
    return binding::QueryInterfaceAs<objmodel::XPropertySetList>(ref.get(), objmodel::PropertySetListKey());
}

// A property set that is none of the library's wrappers: no service opens it.
class ForeignSet final : public binding::RemoteObject, public XPropertyAccessor {
public:
    Reference<binding::XPropertyCatalog> GetInfo() override { return {}; }
    void SetPropertyValue(const UString&, const Any&) override {}
    Any GetPropertyValue(const UString&) override { return {}; }
    void AddChangeListener(const UString&, const Reference<binding::XPropertyChangeListener>&) override {}
    void RemoveChangeListener(const UString&, const Reference<binding::XPropertyChangeListener>&) override {}
    void AddVetoListener(const UString&, const Reference<binding::XVetoableChangeListener>&) override {}
    void RemoveVetoListener(const UString&, const Reference<binding::XVetoableChangeListener>&) override {}
};

// What a stored item holds, read back through a cursor of the calendar.
struct Stored {
    UString title;
    UString categories;
    std::optional<tools::DateTime> start;
    std::optional<tools::DateTime> end;
    std::optional<tools::Date> completion;
    bool dayEvent = false;
    // Tasks keep this -1, which NumberOf cannot return, so an unread value stands apart from a
    // stored 0.
    int32_t busyType = -1;
    // In seconds from the start of the event: -3600 is an hour before it.
    std::vector<int32_t> reminderOffsets;
    struct Rule {
        uint16_t type = 0, frequency = 0, month = 0, dayOfMonth = 0;
        bool hasEnd = true;
    };
    std::vector<Rule> rules;
};

// Accepts a value held as either 16-bit type. A negative one wraps, -1 to 65535, and anything else
// gives 0, so a missing value looks like a stored 0.
uint16_t NumberOf(const Any& any) {
    uint16_t u = 0;
    int16_t s = 0;
    if (any.GetUInt16(u)) return u;
    if (any.GetInt16(s)) return static_cast<uint16_t>(s);
    return 0;
}

// Maps just the words for true and false: Yes to 1 and No to 0, the words EventLine writes for its
// day and remind fields.
TwImportIniMapping ExportMapping() {
    TwImportIniMapping m;
    m.boolList = {binding::Wide("Yes(1), No(0)")};
    return m;
}

// A record of the events' default 21 columns.
struct EventLine {
    std::string title = "", startDate = "", startTime = "", endDate = "", endTime = "", day = "No", remind = "No",
                remindDate = "", remindTime = "", description = "", categories = "", busy = "";
    // The runs of commas put each field in its column: six after the reminder time, the ninth,
    // make the description the fifteenth, and five after the categories, the sixteenth, make the
    // busy type the twenty-first. Nothing is quoted here, so a value with a comma or line break
    // must bring its own quotes.
    std::string Text() const {
        return title + "," + startDate + "," + startTime + "," + endDate + "," + endTime + "," + day + "," + remind +
               "," + remindDate + "," + remindTime + ",,,,,," + description + "," + categories + ",,,,," + busy +
               "\n";
    }
};

// Twenty-one names to match the 21 fields of EventLine. The names themselves carry no meaning, as
// Import has the reader take its expected columns after the header.
const char kEventHeader[] = "h1,h2,h3,h4,h5,h6,h7,h8,h9,h10,h11,h12,h13,h14,h15,h16,h17,h18,h19,h20,h21\n";

tools::Date D(uint32_t y, uint32_t m, uint32_t d) { return tools::Date(y * 10000 + m * 100 + d); }

class TwImportWritePropertyTest : public session_test::ScratchSessionTest {
protected:
    // The environment is found by its uid, but the manager looks it up by name, so the options are
    // searched first. The result, target_, is the property set that imports write to and Read
    // reads from. Two tests call this again after TearDown, so it must work more than once on one
    // fixture.
    void SetUp() override {
        ScratchSessionTest::SetUp();
        TwOptions& options = TwClientSession::Get().GetOptions();
        ASSERT_TRUE(RegisterScriptingServices(binding::ServiceManager::Instance()));
        manager_ = tools::Make<TwManager>();
        const TwEnvironmentOptions* events = nullptr;
        for (uint16_t i = 0; i < options.Environments.Count(); ++i) {
            if (options.Environments.At(i)->Uid == options.DefaultEnvironmentUid) events = options.Environments.At(i);
        }
        ASSERT_NE(events, nullptr);
        target_ = SetOf(manager_->getEnvironments()->lookup(events->Name));
        ASSERT_TRUE(target_);
    }
    // Drops the references into the session before the services are unregistered and the base ends
    // the session. indicator_ and notes_ are left alone, so what the indicator recorded stays over
    // a rebuild.
    void TearDown() override {
        target_.Clear();
        manager_.Clear();
        for (const TwScriptingService& row : GetScriptingServices()) {
            (void)binding::ServiceManager::Instance().Unregister(UString(row.serviceName));
        }
        TwHookRegistry::Get().SetServiceMaker(nullptr);
        TwHookRegistry::Get().SetTemplatePrinter(nullptr);
        ScratchSessionTest::TearDown();
    }

    // Reads the header and columns, then writes every record.
    template <class Reader, class... Args>
    std::vector<uint32_t> Import(const std::string& text, bool events, Args... args) {
        tools::MemoryStream stream(text.data(), static_cast<uint32_t>(text.size()));
        Reader reader(stream, args...);
        reader.ReadHeader();
        reader.SetExpectedColumns();
        TwImportWriteProperty writer(reader);
        writer.SetProgress(Reference<XStatusIndicator>(indicator_.get()), UString(u"Importing"), 100, 0);
        if (events) {
            writer.ImportEvents(*target_);
        } else {
            writer.ImportTasks(*target_);
        }
        notes_ = writer.GetLineNotes("unreadable");
        return writer.SkippedLines();
    }

    std::vector<Stored> Read(bool events) {
        Reference<objmodel::XCursor> cursor;
        TwVCalendar::CreateItemCursor(cursor, *target_, events, false, true);
        std::vector<Stored> out;
        // moveFirst puts the cursor on a row or returns false, so the loop below may read before
        // it moves.
        if (!cursor || !cursor->moveFirst()) return out;
        do {
            const Reference<XPropertyAccessor> row = cursor->getCurrentRow();
            Stored s;
            (void)row->GetPropertyValue(u"Title").GetString(s.title);
            (void)row->GetPropertyValue(u"Categories").GetString(s.categories);
            tools::DateTime dt;
            tools::Date date;
            if (objmodel::FromAny(row->GetPropertyValue(u"StartDate"), dt)) s.start = dt;
            // dt serves the start as well, so it is copied only when the conversion succeeds;
            // otherwise a missing end would show the start.
            if (events && objmodel::FromAny(row->GetPropertyValue(u"EndDate"), dt)) s.end = dt;
            if (!events && objmodel::FromAny(row->GetPropertyValue(u"CompletionDate"), date)) s.completion = date;
            if (events) {
                (void)row->GetPropertyValue(u"DayEvent").GetBool(s.dayEvent);
                s.busyType = NumberOf(row->GetPropertyValue(u"BusyType"));
                // Without a list, or when an entry's offset does not read as a duration, nothing
                // is added, so an empty vector means no usable reminder.
                if (const auto list = ListOf(row->GetPropertyValue(u"Reminders"))) {
                    for (int32_t i = 0; i < list->GetCount(); ++i) {
                        int32_t seconds = 0;
                        if (const auto r = SetOf(list->GetAt(i));
                            r && objmodel::DurationFromAny(r->GetPropertyValue(u"Offset"), seconds))
                            s.reminderOffsets.push_back(seconds);
                    }
                }
                if (const auto list = ListOf(row->GetPropertyValue(u"Recurrencies"))) {
                    for (int32_t i = 0; i < list->GetCount(); ++i) {
                        const auto r = SetOf(list->GetAt(i));
                        if (!r) continue;
                        tools::Date until;
                        s.rules.push_back({NumberOf(r->GetPropertyValue(u"Type")),
                                           NumberOf(r->GetPropertyValue(u"Frequency")),
                                           NumberOf(r->GetPropertyValue(u"Month")),
                                           NumberOf(r->GetPropertyValue(u"DayOfMonth")),
                                           objmodel::FromAny(r->GetPropertyValue(u"EndDate"), until)});
                    }
                }
            }
            out.push_back(s);
        } while (cursor->moveBy(1));
        return out;
    }

    Reference<TwManager> manager_;
    Reference<XPropertyAccessor> target_;
    std::vector<TwImportWriteProperty::LineNote> notes_;  // of the last import
    // Made once with the fixture, so texts and values of all imports in one test add up.
    Reference<test_support::RecordingIndicator> indicator_{new test_support::RecordingIndicator};
};

// One record per case, each about one rule. A reminder counts from less than two weeks before the
// start up to the start itself: 14 days are 1209600 seconds, so one minute less gives the offset
// -1209540 and is kept, while exactly 14 days, or a minute after the start, sets none. The
// description stands in for a title only when there is none.
TEST_F(TwImportWritePropertyTest, DelimitedEventsAreCompletedByTheirRules) {
    const struct {
        const char* what;
        EventLine line;
        std::function<void(const Stored&)> check;
    } cases[] = {
        {"a day event without an end ends the next day",
         {.title = "Fair", .startDate = "24.12.1998", .startTime = "10:00", .day = "Yes"},
         [](const Stored& s) {
             ASSERT_TRUE(s.end);
             // The start's 10:00 is not carried over: the end is midnight at the start of the next
             // day.
             EXPECT_EQ(*s.end, tools::DateTime(D(1998, 12, 25), tools::Time(0, 0)));
             EXPECT_TRUE(s.dayEvent);
         }},
        {"a valid end stays",
         {.title = "Fair", .startDate = "24.12.1998", .startTime = "10:00", .endDate = "27.12.1998",
          .endTime = "9:00", .day = "Yes"},
         [](const Stored& s) {
             ASSERT_TRUE(s.end);
             EXPECT_EQ(*s.end, tools::DateTime(D(1998, 12, 27), tools::Time(9, 0)));
         }},
        {"no title: the first line of the description, without its CR",
         {.startDate = "24.12.1998", .startTime = "10:00", .description = "\"First\r\nSecond\""},
         [](const Stored& s) { EXPECT_EQ(s.title, UString(u"First")); }},
        {"a description of one line is the whole title",
         {.startDate = "24.12.1998", .startTime = "10:00", .description = "Only"},
         [](const Stored& s) { EXPECT_EQ(s.title, UString(u"Only")); }},
        {"categories are separated by commas",
         {.title = "T", .startDate = "24.12.1998", .startTime = "10:00", .categories = "a;b;c"},
         [](const Stored& s) { EXPECT_EQ(s.categories, UString(u"a,b,c")); }},
        {"busy type 3 is stored as 1",
         {.title = "T", .startDate = "24.12.1998", .startTime = "10:00", .busy = "3"},
         [](const Stored& s) { EXPECT_EQ(s.busyType, 1); }},
        {"a reminder at the start has offset 0",
         {.title = "T", .startDate = "24.12.1998", .startTime = "10:00", .remind = "Yes",
          .remindDate = "24.12.1998", .remindTime = "10:00"},
         [](const Stored& s) { EXPECT_EQ(s.reminderOffsets, std::vector<int32_t>{0}); }},
        {"a reminder an hour before",
         {.title = "T", .startDate = "24.12.1998", .startTime = "10:00", .remind = "Yes",
          .remindDate = "24.12.1998", .remindTime = "9:00"},
         [](const Stored& s) { EXPECT_EQ(s.reminderOffsets, std::vector<int32_t>{-3600}); }},
        {"a reminder after the start is none",
         {.title = "T", .startDate = "24.12.1998", .startTime = "10:00", .remind = "Yes",
          .remindDate = "24.12.1998", .remindTime = "10:01"},
         [](const Stored& s) { EXPECT_TRUE(s.reminderOffsets.empty()); }},
        {"a reminder two weeks before is none",
         {.title = "T", .startDate = "24.12.1998", .startTime = "10:00", .remind = "Yes",
          .remindDate = "10.12.1998", .remindTime = "10:00"},
         [](const Stored& s) { EXPECT_TRUE(s.reminderOffsets.empty()); }},
        {"a reminder just under two weeks before",
         {.title = "T", .startDate = "24.12.1998", .startTime = "10:00", .remind = "Yes",
          .remindDate = "10.12.1998", .remindTime = "10:01"},
         [](const Stored& s) { EXPECT_EQ(s.reminderOffsets, std::vector<int32_t>{-1209540}); }},
        {"a reminder switched off is none",
         {.title = "T", .startDate = "24.12.1998", .startTime = "10:00", .remindDate = "24.12.1998",
          .remindTime = "9:00"},
         [](const Stored& s) { EXPECT_TRUE(s.reminderOffsets.empty()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // TearDown comes first because the framework has already run SetUp; the framework's own
        // TearDown then closes the last round.
        TearDown();
        SetUp();
        EXPECT_TRUE(Import<TwImportCsvEvents>(kEventHeader + c.line.Text(), true, ExportMapping()).empty());
        const std::vector<Stored> stored = Read(true);
        ASSERT_EQ(stored.size(), 1u);
        c.check(stored[0]);
    }
}

// A busy type of 7 must leave the default of a new item in place. The default is not written here
// as a number but read from an item imported without that column.
TEST_F(TwImportWritePropertyTest, BusyTypeOutsideItsRangeIsNotStored) {
    const EventLine seven{.title = "Seven", .startDate = "24.12.1998", .startTime = "10:00", .busy = "7"};
    const EventLine two{.title = "Three", .startDate = "24.12.1998", .startTime = "10:00", .busy = "3"};
    Import<TwImportCsvEvents>(kEventHeader + two.Text() + seven.Text(), true, ExportMapping());
    std::vector<Stored> stored = Read(true);
    ASSERT_EQ(stored.size(), 2u);
    const Stored& other = stored[0].title == UString(u"Seven") ? stored[1] : stored[0];
    const Stored& s = stored[0].title == UString(u"Seven") ? stored[0] : stored[1];
    EXPECT_EQ(other.busyType, 1);
    // The new item's default, as an item without a busy type column has it.
    Import<TwImportTextEvents>("h\n,,24.12.1998 10:00:00,,x,,,\n", true);
    // Read into a new vector, since s and other refer into stored and assigning to it could
    // invalidate them.
    const std::vector<Stored> all = Read(true);
    // No stored value reads as -1, so the comparison below fails if the item x is not found.
    int32_t fresh = -1;
    for (const Stored& e : all) {
        if (e.title == UString(u"x")) fresh = e.busyType;
    }
    EXPECT_EQ(s.busyType, fresh);
}

TEST_F(TwImportWritePropertyTest, TasksAtFullCompletionAreDoneToday) {
    const std::string header = "h1,h2,h3,h4,h5,h6,h7,h8,h9,h10,h11,h12,h13,h14,h15,h16,h17,h18,h19,h20\n";
    // Column seven holds the completion date and column eight the share done. A share of 1
    // replaces the given 1.1.1999 with today's date; 0.5 leaves it.
    Import<TwImportCsvTasks>(header + "Done,,,No,,,1.1.1999,1,,,,a;b,,,,,,,,\n" + "Half,,,No,,,1.1.1999,0.5,,,,,,,,,,,,\n",
                             false, ExportMapping());
    const std::vector<Stored> stored = Read(false);
    ASSERT_EQ(stored.size(), 2u);
    for (const Stored& s : stored) {
        SCOPED_TRACE(binding::Narrow(s.title));
        ASSERT_TRUE(s.completion);
        EXPECT_EQ(*s.completion, s.title == UString(u"Done") ? tools::Date::Today() : D(1999, 1, 1));
        if (s.title == UString(u"Done")) {
            EXPECT_EQ(s.categories, UString(u"a,b"));
        }
    }
}

// A start with a time gives an all-day event to the next midnight, and 1 in the repeat column adds
// a rule while 2 adds none. A start without a time cannot be read and stores nothing.
TEST_F(TwImportWritePropertyTest, YearlyEventsRecurWhenAsked) {
    const struct {
        const char* what;
        const char* start;
        const char* repeated;
        bool hasStart;
        size_t rules;
    } cases[] = {
        {"repeated yearly", "24.12.1998 00:00:00", "1", true, 1},
        {"another value", "24.12.1998 00:00:00", "2", true, 0},
        {"no time", "24.12.1998", "1", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Import<TwImportTextYearlyEvents>(std::string("h\n,,") + c.start + ",Birthday,,," + c.repeated + ",\n", true);
        const std::vector<Stored> stored = Read(true);
        if (!c.hasStart) {
            // No start is made up: the record is left out and named.
            EXPECT_TRUE(stored.empty());
            ASSERT_EQ(notes_.size(), 1u);
            EXPECT_EQ(notes_[0].line, 2u);
            continue;
        }
        ASSERT_EQ(stored.size(), 1u);
        const Stored& s = stored[0];
        EXPECT_EQ(s.title, UString(u"Birthday"));
        EXPECT_TRUE(s.dayEvent);
        EXPECT_EQ(s.rules.size(), c.rules);
        ASSERT_TRUE(s.start);
        ASSERT_TRUE(s.end);
        EXPECT_EQ(*s.start, tools::DateTime(D(1998, 12, 24), tools::Time(0, 0)));
        EXPECT_EQ(*s.end, tools::DateTime(D(1998, 12, 25), tools::Time(0, 0)));
        // Month and day come from the start, 24 December, and the rule has no end date, so it goes
        // on.
        if (c.rules == 1) {
            EXPECT_EQ(s.rules[0].type, 4);
            EXPECT_EQ(s.rules[0].frequency, 1);
            EXPECT_EQ(s.rules[0].month, 12);
            EXPECT_EQ(s.rules[0].dayOfMonth, 24);
            EXPECT_FALSE(s.rules[0].hasEnd);
        }
    }
}

// An unreadable start costs the whole record, as in B and C, while an unreadable end or reminder
// costs only that field, as in D and E. Each note quotes the text as joined from the date and time
// columns.
TEST_F(TwImportWritePropertyTest, DatesThatCannotBeReadAreNamedAndNoneIsMadeUp) {
    const struct {
        EventLine line;
        const char* note;  // on the record's line; empty for none
    } cases[] = {
        {{.title = "A", .startDate = "24.12.1998", .startTime = "10:00"}, ""},
        {{.title = "B", .startDate = "31.02.2026", .startTime = "10:00"},
         "StartDate \"31.02.2026 10:00\" cannot be read, so the record was left out"},
        {{.title = "C", .startDate = "24.12.1998", .startTime = "24:00"},
         "StartDate \"24.12.1998 24:00\" cannot be read, so the record was left out"},
        {{.title = "D", .startDate = "24.12.1998", .startTime = "10:00", .endDate = "31.02.2026", .endTime = "9:00"},
         "EndDate \"31.02.2026 9:00\" cannot be read; the end follows from the start"},
        {{.title = "E", .startDate = "24.12.1998", .startTime = "10:00", .remind = "Yes", .remindDate = "24.12.1998",
          .remindTime = "9:75"},
         "Reminders \"24.12.1998 9:75\" cannot be read; no reminder was set"},
    };
    std::string text = kEventHeader;
    std::vector<std::pair<uint32_t, std::string>> expected;
    for (const auto& c : cases) {
        text += c.line.Text();
        if (*c.note != '\0') expected.emplace_back(static_cast<uint32_t>(&c - cases) + 2, c.note);
    }
    // Records left out for their dates are not among the skipped lines; they show in the notes
    // alone.
    EXPECT_TRUE(Import<TwImportCsvEvents>(text, true, ExportMapping()).empty());
    std::vector<std::pair<uint32_t, std::string>> notes;
    for (const auto& note : notes_) notes.emplace_back(note.line, note.text);
    EXPECT_EQ(notes, expected);
    const std::vector<Stored> stored = Read(true);
    std::vector<std::string> titles;
    for (const Stored& s : stored) {
        titles.push_back(binding::Narrow(s.title));
        // Every end is the start or later.
        ASSERT_TRUE(s.start && s.end);
        EXPECT_GE(*s.end, *s.start) << titles.back();
        EXPECT_EQ(s.start->GetDate(), D(1998, 12, 24)) << titles.back();
    }
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"A", "D", "E"}));
}

// Without records the indicator gets neither a text nor a value, so a caller's status bar stays as
// it was.
TEST_F(TwImportWritePropertyTest, HeaderOnlyWritesNothingAndLeavesTheIndicator) {
    Import<TwImportCsvEvents>(kEventHeader, true, ExportMapping());
    EXPECT_TRUE(Read(true).empty());
    EXPECT_TRUE(indicator_->texts.empty());
    EXPECT_TRUE(indicator_->values.empty());
}

TEST_F(TwImportWritePropertyTest, ProgressRisesToTheRangeAndSkippedLinesReachTheCaller) {
    const EventLine a{.title = "A", .startDate = "24.12.1998", .startTime = "10:00"};
    const std::string surplus = "Bad,24.12.1998,10:00,,,,,,,,,,,,,,,,,,,extra\n";
    const std::vector<uint32_t> skipped =
        Import<TwImportCsvEvents>(kEventHeader + a.Text() + surplus + a.Text(), true, ExportMapping());
    EXPECT_EQ(skipped, std::vector<uint32_t>{3});
    EXPECT_EQ(Read(true).size(), 2u);
    // One step for each record read, the skipped one too.
    ASSERT_EQ(indicator_->values.size(), 3u);
    EXPECT_LT(indicator_->values[0], 100);
    EXPECT_TRUE(std::is_sorted(indicator_->values.begin(), indicator_->values.end()));
    EXPECT_EQ(indicator_->values.back(), 100);
    EXPECT_EQ(indicator_->texts.back(), UString(u"Importing"));
}

// Import cannot be used, as it writes to target_, so the same steps are done here on a foreign
// set. ImportEvents is called even after OpenCursor has failed and must return quietly, with no
// record counted and no progress shown. The last read looks at the real calendar.
TEST_F(TwImportWritePropertyTest, ATargetNoServiceOpensWritesNothing) {
    const EventLine a{.title = "A", .startDate = "24.12.1998", .startTime = "10:00"};
    const std::string text = kEventHeader + a.Text();
    tools::MemoryStream stream(text.data(), static_cast<uint32_t>(text.size()));
    TwImportCsvEvents reader(stream, ExportMapping());
    reader.ReadHeader();
    reader.SetExpectedColumns();
    TwImportWriteProperty writer(reader);
    writer.SetProgress(Reference<XStatusIndicator>(indicator_.get()), UString(u"Importing"), 100, 0);
    const Reference<ForeignSet> foreign = tools::Make<ForeignSet>();
    EXPECT_FALSE(writer.OpenCursor(*foreign, true));
    writer.ImportEvents(*foreign);
    EXPECT_EQ(writer.GetWrittenCount(), 0u);
    EXPECT_TRUE(indicator_->values.empty());
    EXPECT_TRUE(Read(true).empty());
}

// Fixes the sizes of the tables and one position, so adding or removing a name there shows up
// here.
TEST_F(TwImportWritePropertyTest, NameTablesListTheCursorsProperties) {
    EXPECT_EQ(TwImportWriteProperty::TaskNames.size(), 14u);
    EXPECT_EQ(TwImportWriteProperty::EventNames.size(), 15u);
    EXPECT_EQ(TwImportWriteProperty::EventNames[6], u"Reminders");
}

}  // namespace

// The object text reader: records into one object, records sent to a data
// view as inserts or updates within the import's scope, the value forms, the
// language of bracketed names, time zones read back from their text, and
// text the system never writes.
#include "core/dataview/TwObjectTextReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dataview/TwCalendar.h"
#include "core/items/TwEvent.h"
#include "core/items/TwResource.h"
#include "core/items/TwTimeZone.h"
#include "core/items/TwTimeZoneRuleImporter.h"
#include "core/items/TwTimeZoneText.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwTypeRegistry.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/property_set.h"
#include "platform/binding/remote_object.h"
#include "platform/tools/memory_stream.h"
#include "platform/tools/string.h"
#include "tests/core/remote/null_data_view.h"

namespace {

using binding::UString;

// Records the changes sent to it; refuses every change when told to.
class RecordingView final : public remote_test::NullDataView {
public:
    // One change as it was sent. Path and uid are those of the call, repeated for each change in
    // its list.
    struct Sent {
        UString path, uid;
        uint16_t type;
        std::vector<std::string> names;  // the property names of Values
    };

    void updateContainer(const UString& path, const UString& uid, const TwPropertySetUpdateList& changes) override {
        // Thrown before anything is recorded, so a refused change leaves no entry in sent.
        if (refuse) throw binding::AccessDeniedException();
        for (uint16_t i = 0; i < changes.Count(); ++i) {
            Sent entry{path, uid, changes.At(i)->Type, {}};
            const TwPropertyValueList& values = changes.At(i)->Values;
            for (uint16_t v = 0; v < values.Count(); ++v) {
                entry.names.push_back(binding::Narrow(values.At(v)->PropertyName));
            }
            sent.push_back(entry);
        }
    }

    std::vector<Sent> sent;
    bool refuse = false;
};

class TwObjectTextReaderTest : public ::testing::Test {
protected:
    // The language code is static and so shared by all readers; it is set before each test and
    // cleared after it, so that no test inherits it from another.
    void SetUp() override { TwObjectTextReader::SetLanguageCode("01"); }
    void TearDown() override { TwObjectTextReader::SetLanguageCode(""); }

    // Runs the text through the import with the recording view as its target, so a test can
    // compare the counts returned with what really arrived in sent.
    TwObjectTextReader::ImportResult Import(const std::string& text, const TwTextImportScope& scope) {
        tools::MemoryStream in(text.data(), static_cast<uint32_t>(text.size()));
        return TwObjectTextReader::ImportToDataView(in, binding::Reference<XRemoteScheduleDataView>(view_.get()),
                                                    scope);
    }
    // Reads straight into an object, with no view and no scope involved.
    static void Read(const std::string& text, TwObject& object) {
        tools::MemoryStream in(text.data(), static_cast<uint32_t>(text.size()));
        TwObjectTextReader::ReadObject(in, object);
    }
    // Wider than TwTextImportScope::TimeZones(), which the tests below show to refuse both a user
    // parameter and an update.
    static TwTextImportScope EventsScope() {
        TwTextImportScope scope;
        scope.recordNames.emplace_back(u"Events");
        scope.allowUser = true;
        scope.allowUpdate = true;
        return scope;
    }

    tools::Ref<RecordingView> view_ = tools::Make<RecordingView>();
};

TEST_F(TwObjectTextReaderTest, InsertCarriesOnlyWhatDiffersFromTheDefaults) {
    const auto result = Import("Begin:TimeZones\nUid:CET\nEnd:TimeZones\n", TwTextImportScope::TimeZones());
    EXPECT_EQ(result.sent, 1u);
    ASSERT_EQ(view_->sent.size(), 1u);
    EXPECT_EQ(view_->sent[0].path, UString(u"Client.Rights.TimeZones"));
    // The record's Uid travels as a property value. The uid argument is for the user named in
    // Begin, and there is none here.
    EXPECT_EQ(view_->sent[0].uid, UString());
    // Type 2 is an insert; the next test gets 3 for an update.
    EXPECT_EQ(view_->sent[0].type, 2);
    EXPECT_EQ(view_->sent[0].names, std::vector<std::string>{"Uid"});
}

// The parameters after Begin are looked at from the last one backwards: update counts only as the
// last, and user is taken from there or from just before it.
TEST_F(TwObjectTextReaderTest, UserAndUpdateParametersFromTheLast) {
    struct Case {
        const char* what;
        const char* begin;
        uint16_t type;
        const char16_t* uid;
    };
    // In the first case update=true is last, giving type 3, and user=U1 before it gives the uid.
    // In the second user=U1 is last, so the update before it is passed over and the record is an
    // insert. The last case shows that the case of true does not matter and that a user without a
    // value gives an empty uid.
    const Case cases[] = {
        {"user, then update", "Begin;user=U1;update=true:Events\n", 3, u"U1"},
        {"update before user is not looked at", "Begin;update=true;user=U1:Events\n", 2, u"U1"},
        {"update not true", "Begin;update=false:Events\n", 2, u""},
        {"user without a value", "Begin;user;update=TRUE:Events\n", 3, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view_->sent.clear();
        EXPECT_EQ(Import(std::string(c.begin) + "Title:x\nEnd:Events\n", EventsScope()).sent, 1u);
        ASSERT_EQ(view_->sent.size(), 1u);
        EXPECT_EQ(view_->sent[0].path, UString(u"Client.Rights.Events"));
        EXPECT_EQ(view_->sent[0].type, c.type);
        EXPECT_EQ(view_->sent[0].uid, UString(c.uid));
    }
    // An update carries every property of the class.
    view_->sent.clear();
    ASSERT_EQ(Import("Begin;update=true:Events\nEnd:Events\n", EventsScope()).sent, 1u);
    // Unlike an insert, which leaves out values equal to the defaults, an update sends the full
    // set even for a record with no lines of its own.
    EXPECT_EQ(view_->sent[0].names.size(), GetTwEventClass()->GetPropertyCount());
}

TEST_F(TwObjectTextReaderTest, RecordsOutsideTheScopeAreSkipped) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"another record name", "Begin:Events\nTitle:x\nEnd:Events\n"},
        {"another user's calendar", "Begin;user=U1:TimeZones\nUid:x\nEnd:TimeZones\n"},
        {"an update", "Begin;update=true:TimeZones\nUid:x\nEnd:TimeZones\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view_->sent.clear();
        // An acceptable record follows each unwanted one, so the counts show that skipping one
        // does not end the import.
        const auto result = Import(c.text + "Begin:TimeZones\nUid:UTC\nEnd:TimeZones\n", TwTextImportScope::TimeZones());
        EXPECT_EQ(result.skipped, 1u);
        EXPECT_EQ(result.sent, 1u);
        ASSERT_EQ(view_->sent.size(), 1u);
        // An empty uid tells the UTC record from one sent for U1.
        EXPECT_EQ(view_->sent[0].uid, UString());
    }
}

TEST_F(TwObjectTextReaderTest, RefusedRecordsAreCountedAndTheRestGoesOn) {
    view_->refuse = true;
    const auto result = Import("Begin:TimeZones\nEnd:TimeZones\nBegin:TimeZones\nEnd:TimeZones\n",
                               TwTextImportScope::TimeZones());
    // The view throws for each record; the reader catches that, counts it as refused and goes on,
    // so two records give 2 and none sent.
    EXPECT_EQ(result.refused, 2u);
    EXPECT_EQ(result.sent, 0u);
}

// Only a complete outermost record of a class that is not accepted counts as skipped. Stray End
// lines, loose properties and trouble inside an accepted record do not.
TEST_F(TwObjectTextReaderTest, TextTheSystemNeverWritesIsSkipped) {
    struct Case {
        const char* what;
        std::string text;
        uint32_t skipped;
    };
    std::string deep;
    // A hundred Owner records inside each other, with as many End lines after them, so that the
    // outer record is still closed by its own End.
    for (int i = 0; i < 100; ++i) deep += "Begin:Owner\n";
    deep += "Name:deep\n";
    for (int i = 0; i < 100; ++i) deep += "End:Owner\n";
    const Case cases[] = {
        {"an unknown class", "Begin:Nothings\nUid:x\nEnd:Nothings\n", 1},
        {"a one-letter record", "Begin:T\nEnd:T\n", 1},
        {"End without Begin", "End:TimeZones\nEnd:TimeZones\n", 0},
        {"a property outside any record", "Uid:x\nDescription:y\n", 0},
        {"an unknown property and a nested record on it",
         "Begin:TimeZones\nNoSuch:1\nBegin:NoSuch\nUid:inner\nEnd:NoSuch\nEnd:TimeZones\n", 0},
        {"a nested record on a property without objects",
         "Begin:TimeZones\nBegin:Description\nUid:inner\nEnd:Description\nEnd:TimeZones\n", 0},
        {"nesting beyond the limit", "Begin:TimeZones\n" + deep + "End:TimeZones\n", 0},
        {"a record never closed", "Begin:TimeZones\nUid:x\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view_->sent.clear();
        const auto result = Import(c.text, TwTextImportScope::TimeZones());
        EXPECT_EQ(result.skipped, c.skipped);
        // Some cases send nothing, and then this loop checks nothing. Where a record is sent it
        // must carry no values: a skipped nested record must not leave its Uid on the outer one,
        // and the record never closed must not arrive with its Uid.
        for (const auto& sent : view_->sent) {
            EXPECT_EQ(sent.names, std::vector<std::string>{}) << "inner values reached the record";
        }
    }
}

TEST_F(TwObjectTextReaderTest, ReadObjectFillsTheGivenObject) {
    TwResource user;
    Read("Begin:Resources\nLogin:abc\nEnd:Resources\n", user);
    EXPECT_EQ(user.Login, UString(u"abc"));

    TwEvent event;
    // The text holds a backslash before the first comma, which keeps it as part of the title. The
    // bare comma in Location separates two values.
    Read("Begin:Events\nTitle:a\\, b\nLocation:x,y\nBegin:Owner\nName:N\nResourceUid:R\nEnd:Owner\n"
         "Begin:Reminders\nEnd:Reminders\nBegin:Reminders\nEnd:Reminders\nPriority:7\nDayEvent:TRUE\nEnd:Events\n",
         event);
    EXPECT_EQ(event.Title, UString(u"a, b"));
    EXPECT_EQ(event.Location, UString(u"y"));  // set twice, the second wins
    EXPECT_EQ(event.Owner.Name, UString(u"N"));
    // ResourceUid may hold no value at all, so the pointer is checked before it is followed.
    ASSERT_NE(event.Owner.ResourceUid.Get(), nullptr);
    EXPECT_EQ(*event.Owner.ResourceUid.Get(), UString(u"R"));
    // Each Begin:Reminders adds an entry to the list, even with nothing inside.
    EXPECT_EQ(event.Reminders.Count(), 2);
    EXPECT_EQ(event.Priority, 7);
    EXPECT_EQ(event.DayEvent, 1);
}

TEST_F(TwObjectTextReaderTest, FoldedNameIsOneName) {
    TwEvent event;
    // A CR LF followed by a space joins the lines, so Ti and tle make Title. After a lone LF the
    // name is not continued: Loca and tion stay apart, match no property, and Location remains
    // empty.
    Read("Begin:Events\r\nTi\r\n tle:folded\r\nLoca\n tion:not\r\nEnd:Events\r\n", event);
    EXPECT_EQ(event.Title, UString(u"folded"));
    EXPECT_EQ(event.Location, UString());
}

TEST_F(TwObjectTextReaderTest, DateTimeValues) {
    using tools::Date;
    using tools::DateTime;
    using tools::Time;
    // Stands in the event before each read; a value that is refused has to leave it untouched.
    const DateTime before(Date(2000, 1, 1), Time(12, 0));
    struct Case {
        const char* text;
        DateTime expected;
    };
    // The result is in UTC, so the offset is taken off and may move the date: 00:30 at +0100 is
    // 23:30 the day before, 00:30 on 1 March 2024 at +0130 is 23:00 on 29 February, and 23:30 on
    // 31 December at -0100 is 00:30 on 1 January 2025. Text with missing digits, a month of 13, a
    // letter or a one-digit offset is refused.
    const Case cases[] = {
        {"20240305T070000", DateTime(Date(2024, 3, 5), Time(7, 0))},
        {"20240305T070000+0100", DateTime(Date(2024, 3, 5), Time(6, 0))},
        {"20240305T070000Z", DateTime(Date(2024, 3, 5), Time(7, 0))},
        {"20240305T003000+0100", DateTime(Date(2024, 3, 4), Time(23, 30))},
        {"20240301T003000+0130", DateTime(Date(2024, 2, 29), Time(23, 0))},
        {"20241231T233000-0100", DateTime(Date(2025, 1, 1), Time(0, 30))},
        {"20240305T0700", before},
        {"2024035T070000", before},
        {"20241305T070000", before},
        {"2024X305T070000", before},
        {"20240305T070000+1", before},
        {"", before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TwEvent event;
        event.StartDate = before;
        Read(std::string("Begin:Events\nStartDate:") + c.text + "\nEnd:Events\n", event);
        EXPECT_EQ(event.StartDate, c.expected);
    }
}

TEST_F(TwObjectTextReaderTest, TimeValueFormsAndTheirErrors) {
    tools::Time time(1, 2);
    // Starts at 9, which neither call below yields, so the 0 checked later must have been written
    // by the parser.
    int32_t carry = 9;
    // Hours and minutes alone are not enough; the seconds are required. Zero means success, and on
    // kBadValue the time passed in keeps its value.
    EXPECT_EQ(TwObjectTextReader::ParseTimeValue("0130", time), TwObjectTextReader::kBadValue);
    EXPECT_EQ(time, tools::Time(1, 2));
    EXPECT_EQ(TwObjectTextReader::ParseTimeValue("013000-0200", time, &carry), 0u);
    EXPECT_EQ(time, tools::Time(3, 30));
    EXPECT_EQ(carry, 0);
    // An offset may be given in hours only. 23:30 plus two hours is 25:30, which becomes 01:30
    // with a carry of one day for the date.
    EXPECT_EQ(TwObjectTextReader::ParseTimeValue("233000-02", time, &carry), 0u);
    EXPECT_EQ(time, tools::Time(1, 30));
    EXPECT_EQ(carry, 1);
    tools::Date date(2024, 1, 1);
    // Nine digits are refused rather than cut to eight, and 30 February is refused because the day
    // does not exist. Both leave date as it was.
    EXPECT_EQ(TwObjectTextReader::ParseDateValue("202401011", date), TwObjectTextReader::kBadValue);
    EXPECT_EQ(TwObjectTextReader::ParseDateValue("20240230", date), TwObjectTextReader::kBadValue);
    EXPECT_EQ(date, tools::Date(2024, 1, 1));
}

// The end of a day is the last time of day a value names; past it, or with
// a field out of its range, a value is refused and changes nothing.
TEST_F(TwObjectTextReaderTest, TimesPastTheEndOfTheDayAreRefused) {
    struct Case {
        const char* text;
        bool read;
    };
    // 240000 is accepted, but one second more is not. The limit applies before the offset:
    // 240001+0100 is refused although it would come to 23:00:01 in UTC. 126000 and 120060 fail on
    // a minute and a second of 60.
    const Case cases[] = {
        {"240000", true},   {"235959", true},  {"240000Z", true},  {"240001", false},     {"240100", false},
        {"250000", false},  {"996000", false}, {"126000", false}, {"120060", false},     {"240001+0100", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tools::Time time(1, 2);
        EXPECT_EQ(TwObjectTextReader::ParseTimeValue(c.text, time) == 0, c.read);
        if (!c.read) {
            EXPECT_EQ(time, tools::Time(1, 2));
        }
    }
    TwEvent event;
    const tools::DateTime before(tools::Date(2024, 1, 1), tools::Time(8, 0));
    event.StartDate = before;
    Read("Begin:Events\nStartDate:20240305T240001\nEnd:Events\n", event);
    // The date part was valid, yet it is not taken without its time: StartDate keeps both its old
    // day and its old hour.
    EXPECT_EQ(event.StartDate, before);
}

TEST_F(TwObjectTextReaderTest, BracketedNamesFollowTheLanguage) {
    const std::string text = "Begin:TimeZones\nDescription:plain\nDescription[01]:english\nEnd:TimeZones\n";
    TwTimeZone zone;
    // SetUp chose the code 01, so the line marked [01] applies and replaces the plain one before
    // it.
    Read(text, zone);
    EXPECT_EQ(zone.Description, UString(u"english"));
    TwObjectTextReader::SetLanguageCode("49");
    TwTimeZone other;
    // Under the code 49 the line marked [01] is passed over and the plain description stays.
    Read(text, other);
    EXPECT_EQ(other.Description, UString(u"plain"));
}

TEST_F(TwObjectTextReaderTest, ZoneReadBackFromItsTextConvertsAlike) {
    // A rule time ending in u is in UTC, one without it is local time. Each zone uses one rule
    // that starts summer time and one that ends it.
    const std::string rules =
        "Rule EU 1981 max - Mar lastSun 1:00u 1:00 S\n"
        "Rule EU 1996 max - Oct lastSun 1:00u 0 -\n"
        "Rule US 2007 max - Mar Sun>=8 2:00 1:00 D\n"
        "Rule US 2007 max - Nov Sun>=1 2:00 0 S\n"
        "Zone Europe/Berlin 1:00 EU CE%sT\n"
        "Zone America/New_York -5:00 US E%sT\n";
    tools::MemoryStream in(rules.data(), static_cast<uint32_t>(rules.size()));
    tools::MemoryStream text;
    ASSERT_TRUE(ImportTimeZoneRules(in, text));
    const std::string all(reinterpret_cast<const char*>(text.GetData()), text.GetLength());
    // The search starts at 1 to pass the record at the very beginning, so it finds where the
    // second zone starts and the text can be cut in two.
    const size_t second = all.find("Begin:TimeZones", 1);
    ASSERT_NE(second, std::string::npos);
    for (const std::string& one : {all.substr(0, second), all.substr(second)}) {
        TwTimeZone zone;
        Read(one, zone);
        // One entry for each of the two rules the zone uses.
        ASSERT_EQ(zone.TimeZoneInfos.Count(), 2);
        // Written again, the zone gives its text back.
        tools::MemoryStream again;
        ASSERT_TRUE(WriteTimeZoneText(zone, again));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.GetData()), again.GetLength()), one);
    }
    TwTimeZone berlin;
    // The zones come out in the order of their Zone lines, so the first part is Berlin.
    Read(all.substr(0, second), berlin);
    EXPECT_EQ(berlin.Uid, UString(u"CET(Europe/Berlin)"));
    struct Case {
        tools::DateTime utc, local;
    };
    using tools::Date;
    using tools::Time;
    // In July the offset is 1:00 plus 1:00 of summer time, so 12:00 becomes 14:00; in December it
    // is 1:00 alone. The other two lie half an hour after a change at 1:00 UTC: on 31 March 01:30
    // is already 03:30, and on 27 October it is 02:30 again.
    const Case cases[] = {
        {{Date(2024, 7, 1), Time(12, 0)}, {Date(2024, 7, 1), Time(14, 0)}},
        {{Date(2024, 12, 1), Time(12, 0)}, {Date(2024, 12, 1), Time(13, 0)}},
        {{Date(2024, 3, 31), Time(1, 30)}, {Date(2024, 3, 31), Time(3, 30)}},
        {{Date(2024, 10, 27), Time(1, 30)}, {Date(2024, 10, 27), Time(2, 30)}},
    };
    for (const Case& c : cases) {
        tools::DateTime dt = c.utc;
        berlin.ToLocalTime(dt);
        EXPECT_EQ(dt, c.local);
        // Both calls change dt in place. On 27 October the local time 02:30 occurs twice, at 00:30
        // and at 01:30 UTC; the way back must choose the later one, after summer time has ended.
        berlin.ToUtc(dt);
        EXPECT_EQ(dt, c.utc);
    }
}

TEST_F(TwObjectTextReaderTest, ZoneWithoutRulesAndAtUtc) {
    TwTimeZone zone;
    // Offsets are signed seconds, so +3600 is one hour and -0 reads as zero. The start date is the
    // first day of year 1, and with no recurrence records the list of recurrences stays empty.
    Read("Begin:TimeZones\nBegin:TimeZoneInfos\nOffset:+3600\nStartDate:00010101T000000\nEnd:TimeZoneInfos\n"
         "Begin:TimeZoneInfos\nOffset:-0\nEnd:TimeZoneInfos\nEnd:TimeZones\n",
         zone);
    ASSERT_EQ(zone.TimeZoneInfos.Count(), 2);
    EXPECT_EQ(zone.TimeZoneInfos.At(0)->Offset.GetSeconds(), 3600);
    EXPECT_EQ(zone.TimeZoneInfos.At(0)->StartDate, tools::DateTime(tools::Date(1, 1, 1), tools::Time(0)));
    EXPECT_EQ(zone.TimeZoneInfos.At(1)->Offset.GetSeconds(), 0);
    EXPECT_EQ(zone.TimeZoneInfos.At(0)->StartRecurrencies.Count(), 0);
}

TEST(TwCalendarTest, RegisteredWithoutProperties) {
    TwObjectClass* cls = GetTwCalendarClass();
    // Compares pointers: a look-up by name has to give the one class object the getter returns,
    // not an equal copy.
    EXPECT_EQ(GetTypeByName(UString(u"TwCalendar")), cls);
    EXPECT_EQ(cls->GetPropertyCount(), 0);
    EXPECT_EQ(cls->GetVersion(), 1u);
}

}  // namespace

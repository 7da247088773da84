// Field conversions of both import families: mapped texts, dates with the
// layout the first date fixes, times, percentages and the text layout's
// date-time fields.
#include "client/session/TwImportReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/session/TwImportCsvEvents.h"
#include "client/session/TwImportCsvTasks.h"
#include "client/session/TwImportTextEvents.h"
#include "client/session/TwImportTextYearlyEvents.h"
#include "platform/tools/memory_stream.h"

namespace {

using binding::UString;

// Checks how raw import fields become typed values. Conversions that need no record are called on
// a reader over an empty stream, while the getters that look up a column by property name run on
// LoadedReader, which has read one header and one record. Unusable input gives a marker or an
// empty value, not an error: kOutOfRange for numbers, kInvalidTime for times, an empty date for
// dates. The mapping built here supplies the texts with their numbers in parentheses.
TwImportIniMapping ExportMapping() {
    TwImportIniMapping m;
    m.boolList = {binding::Wide("Yes(1), No(0)")};
    m.priorityList = {binding::Wide("High(1), Normal(3), Low(5)")};
    m.stateList = {binding::Wide("Open(1), Done(3)")};
    return m;
}

// A reader over one header line and one record, with the columns set.
template <class Reader, class... Args>
struct LoadedReader {
    // The stream points into bytes and the reader uses the stream, so the members must keep their
    // order of declaration. The getters depend on the calls below: the header first, then the
    // columns, then the one record.
    explicit LoadedReader(std::string text, Args... args) : bytes(std::move(text)), stream(bytes.data(), static_cast<uint32_t>(bytes.size())), reader(stream, args...) {
        reader.ReadHeader();
        reader.SetExpectedColumns();
        reader.ReadRecord();
    }
    std::string bytes;
    tools::MemoryStream stream;
    Reader reader;
};

// Packs the parts into one decimal number: 1998, 12, 24 gives 19981224.
tools::Date ImportDate(uint32_t y, uint32_t m, uint32_t d) { return tools::Date(y * 10000 + m * 100 + d); }

// An unknown text gives 0 for DayEvent but 2 for AccessLevel, the same as "No". "Location" has no
// list to look in, so even "Yes" gives 0.
TEST(TwImportReaderTest, MapsBoolPriorityAndAccessLevel) {
    std::string empty;
    tools::MemoryStream stream(empty.data(), 0);
    TwImportCsvEvents reader(stream, ExportMapping());
    const struct {
        const char* property;
        const char* text;
        int16_t expected;
    } cases[] = {
        {"DayEvent", "Yes", 1},     {"DayEvent", "No", 0},     {"DayEvent", "Maybe", 0},
        {"AccessLevel", "Yes", 1},  {"AccessLevel", "No", 2},  {"AccessLevel", "Other", 2},
        {"Priority", "Low", 5},     {"TaskState", "Done", 3},  {"Location", "Yes", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " " + c.text);
        EXPECT_EQ(reader.MapValue(c.property, binding::Wide(c.text)), c.expected);
    }
    const std::vector<UString> priorities = {binding::Wide("Priority 1(1), Priority 2(2), Priority 3(3), Unprioritized(5)")};
    EXPECT_EQ(reader.MapListValue(priorities, binding::Wide("Priority 2")), 2);
    EXPECT_EQ(reader.MapListValue(priorities, binding::Wide("Unprioritized")), 5);
    EXPECT_EQ(reader.MapListValue(priorities, binding::Wide("Nothing")), 0);
    // The number does not fit the int16_t result and is reported as such instead of being cut down
    // to some other value.
    EXPECT_EQ(reader.MapListValue({binding::Wide("Huge(99999999999)")}, binding::Wide("Huge")), TwImportReader::kOutOfRange);
}

// Kind 2 uses the CSV reader, which takes two-digit years (98 is 1998, 03 is 2003); kind 16 uses
// the text reader, which refuses them. Even a refused "1.2.98" fixes the layout there, so
// "1.2.1998" is read next. A leading blank or "19980" fixes nothing: after " 1.2.98" the layout is
// still open and "12/24/98" sets it.
TEST(TwImportReaderTest, ParsesDatesByKind) {
    std::string empty;
    const struct {
        int16_t kind;
        std::vector<std::pair<const char*, tools::Date>> dates;  // in file order
        const char* format;
    } cases[] = {
        {2, {{"1.2.98", ImportDate(1998, 2, 1)}, {"1.2.03", ImportDate(2003, 2, 1)}}, "DD.MM.YY"},
        {16, {{"1.2.98", tools::Date()}, {"1.2.1998", ImportDate(1998, 2, 1)}}, "DD.MM.YY"},
        {16, {{"24.12.1998", ImportDate(1998, 12, 24)}, {"1998-12-24", tools::Date()}}, "DD.MM.YY"},
        {2, {{" 1.2.98", tools::Date()}, {"12/24/98", ImportDate(1998, 12, 24)}}, "MM/DD/YY"},
        {16, {{"1998-12-24", ImportDate(1998, 12, 24)}, {"1998-1x-24", tools::Date()}}, "YYYY-MM-DD"},
        {16, {{"19980", tools::Date()}, {"", tools::Date()}}, ""},
        {16, {{"1.2.99999999999", tools::Date()}, {"123.2.1998", tools::Date()}}, "DD.MM.YY"},
    };
    for (const auto& c : cases) {
        // Each case needs a new reader, because the layout fixed by one date holds for the later
        // ones: after "24.12.1998" the date "1998-12-24" is refused.
        tools::MemoryStream stream(empty.data(), 0);
        std::unique_ptr<TwImportReader> reader;
        if (c.kind == 2)
            reader = std::make_unique<TwImportCsvEvents>(stream, TwImportIniMapping());
        else
            reader = std::make_unique<TwImportTextEvents>(stream);
        for (const auto& [text, expected] : c.dates) {
            SCOPED_TRACE(std::to_string(c.kind) + " " + text);
            EXPECT_EQ(reader->ParseDate(text), expected);
        }
        EXPECT_EQ(reader->GetDateFormat(), c.format);
    }
}

// Seconds are dropped and missing minutes count as 0. 12 PM stays 12, while 12 am becomes hour 0.
// An empty field is midnight, not an invalid time; hour 24 and minute 60 are invalid.
TEST(TwImportReaderTest, ParsesTimes) {
    const struct {
        const char* text;
        tools::Time expected;
    } cases[] = {
        {"9:30 PM", tools::Time(21, 30)},  {"12:15 PM", tools::Time(12, 15)}, {"12:15 am", tools::Time(0, 15)},
        {"9:05:59", tools::Time(9, 5)},    {"9", tools::Time(9, 0)},          {"", tools::Time(0, 0)},
        {"24:00", TwImportReader::kInvalidTime}, {"10:60", TwImportReader::kInvalidTime},
        {"99999999999:1", TwImportReader::kInvalidTime},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TwImportReader::ParseTime(c.text), c.expected);
    }
}

// The field is a fraction, rounded to tenths: 0.24 gives 2.4 tenths and so 20, 0.25 gives 2.5 and
// so 30. Nothing limits the result to 100, hence 5000 for "50".
TEST(TwImportReaderTest, CompletionPercentageInStepsOfTen) {
    const struct {
        const char* field;
        int16_t expected;
    } cases[] = {{"0.5", 50}, {"0.24", 20}, {"0.25", 30}, {"1", 100}, {"50", 5000}, {"", 0}, {"1e300", TwImportReader::kOutOfRange}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // Seven separators before the field make it the eighth of the record.
        LoadedReader<TwImportCsvTasks, TwImportIniMapping> l(std::string("h\n,,,,,,,") + c.field + "\n", ExportMapping());
        EXPECT_EQ(l.reader.GetInt16("CompletionPercentage"), c.expected);
    }
}

TEST(TwImportReaderTest, CsvGettersFindTheirColumns) {
    LoadedReader<TwImportCsvEvents, TwImportIniMapping> l(
        "h\nLunch,24.12.1998,9:30 PM,25.12.1998,25:00,Yes,No,,,,,,,,Private notes,a;b,Room,3,No,,2\n", ExportMapping());
    EXPECT_EQ(l.reader.GetString("Title"), binding::Wide("Lunch"));
    // Date and time stand in two columns of the file and are joined under one property name; "9:30
    // PM" becomes 21:30.
    EXPECT_EQ(l.reader.GetDateTime("StartDate"), tools::DateTime(ImportDate(1998, 12, 24), tools::Time(21, 30)));
    // An hour past the day spoils the whole date-time.
    EXPECT_EQ(l.reader.GetDateTime("EndDate"), tools::DateTime());
    EXPECT_TRUE(l.reader.GetBool("DayEvent"));
    EXPECT_FALSE(l.reader.GetBool("Reminders.Bool"));
    // Seven empty fields follow the "No", which puts this text fifteenth, at index 14 of the
    // events table.
    EXPECT_EQ(l.reader.GetString("Description"), binding::Wide("Private notes"));
    EXPECT_EQ(l.reader.GetInt16("AccessLevel"), 2);
    EXPECT_EQ(l.reader.GetInt16("BusyType"), 3);
    EXPECT_EQ(l.reader.GetString("Missing"), UString());
}

TEST(TwImportReaderTest, TextLayoutDateTimeAndNumbers) {
    LoadedReader<TwImportTextEvents> l("h\n1,x,24.12.1998 10:30:00,24.12.1998,d\n");
    EXPECT_EQ(l.reader.GetDateTime("StartDate"), tools::DateTime(ImportDate(1998, 12, 24), tools::Time(10, 30)));
    // In the text layout one field holds both parts, so a date without a time gives an empty
    // date-time.
    EXPECT_EQ(l.reader.GetDateTime("EndDate"), tools::DateTime());
    // The file's numbers are not taken over as they are: 1 reads as 3 here, and 0 reads as 2 in
    // the yearly record below.
    EXPECT_EQ(l.reader.GetInt16("AccessLevel"), 3);
    EXPECT_FALSE(l.reader.GetBool("DayEvent"));

    LoadedReader<TwImportTextYearlyEvents> y("h\n0,x,24.12.1998 00:00:00,d,,,1,\n");
    EXPECT_EQ(y.reader.GetInt16("AccessLevel"), 2);
    EXPECT_EQ(y.reader.GetInt16("REPEATEDYEARLY"), 1);
    EXPECT_TRUE(y.reader.GetBool("DayEvent"));
    EXPECT_FALSE(y.reader.GetBool("Title"));
}

// The encoding is chosen for each field: C3 A9 is valid UTF-8 for an accented e, while a lone E9
// is not and is read as Windows-1252, giving the same letter within one record. The byte order
// mark before the header must not become part of its first name.
TEST(TwImportReaderTest, FieldsDecodeAsUtf8OrWindows1252) {
    LoadedReader<TwImportTextEvents> l("\xEF\xBB\xBFh\n0,caf\xC3\xA9,,,caf\xE9\n");
    EXPECT_EQ(l.reader.GetString("Categories"), binding::Wide("caf\xC3\xA9"));
    EXPECT_EQ(l.reader.GetString("Description"), binding::Wide("caf\xC3\xA9"));
    EXPECT_EQ(binding::Narrow(l.reader.GetHeader().at(0)), "h");
}

}  // namespace

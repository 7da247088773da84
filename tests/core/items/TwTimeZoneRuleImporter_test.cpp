// The rule importer: rules in force, zone lines and their continuations, the
// text it writes, and the token and time rules it reads by.
#include "core/items/TwTimeZoneRuleImporter.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/tools/memory_stream.h"

namespace {

// The text the importer writes for source.
std::string Import(const std::string& source, bool* ok = nullptr) {
    tools::MemoryStream in(source.data(), static_cast<uint32_t>(source.size()));
    tools::MemoryStream out;
    const bool done = ImportTimeZoneRules(in, out);
    if (ok != nullptr) *ok = done;
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetLength());
}

// The first rule ends in 1980 and is there to be left out; the two with TO max are in force and
// make the two periods of a zone that names EU. A LETTER of - stands for no letter at all, so
// CE%sT becomes CET outside summer.
constexpr const char* kEuRules =
    "# Rule NAME FROM TO - IN ON AT SAVE LETTER/S\n"
    "Rule EU 1977 1980 - Apr Sun>=1 1:00u 1:00 S\n"
    "Rule EU 1981 max - Mar lastSun 1:00u 1:00 S\n"
    "Rule EU 1996 max - Oct lastSun 1:00u 0 -\n";

TEST(TwTimeZoneRuleImporterTest, BerlinGoldenText) {
    bool ok = false;
    const std::string text = Import(std::string(kEuRules) + "Zone Europe/Berlin 1:00 EU CE%sT\n", &ok);
    EXPECT_TRUE(ok);
    // Both rules fire at 01:00 universal time, and each StartDate shows that on the clock of its
    // own period: 01:00 plus 3600 seconds is 02:00, plus 7200 seconds is 03:00. The October period
    // comes first although its rule is listed last. lastSun turns into WeekNumber 5 with WeekDay
    // 7.
    EXPECT_EQ(text,
              "Begin:TimeZones\n"
              "Uid:CET(Europe/Berlin)\n"
              "Description:Europe/Berlin (CET)\n"
              "Description[01]:Europe/Berlin (CET)\n"
              "Begin:TimeZoneInfos\n"
              "Offset:+3600\n"
              "StartDate:00010101T020000\n"
              "Begin:StartRecurrencies\n"
              "Frequency:1\n"
              "Type:4\n"
              "ByWeekDay:true\n"
              "Month:10\n"
              "WeekNumber:5\n"
              "WeekDay:7\n"
              "End:StartRecurrencies\n"
              "End:TimeZoneInfos\n"
              "Begin:TimeZoneInfos\n"
              "Offset:+7200\n"
              "StartDate:00010101T030000\n"
              "Begin:StartRecurrencies\n"
              "Frequency:1\n"
              "Type:4\n"
              "ByWeekDay:true\n"
              "Month:3\n"
              "WeekNumber:5\n"
              "WeekDay:7\n"
              "End:StartRecurrencies\n"
              "End:TimeZoneInfos\n"
              "End:TimeZones\n");
}

TEST(TwTimeZoneRuleImporterTest, ZonesWithoutRulesInForce) {
    struct Case {
        const char* what;
        std::string source;
        const char* expected;
    };
    // Without a rule in force a zone gets one period, from midnight of 1 January of year 1 and
    // with no StartRecurrencies block. Only an offset above zero gets a plus sign, so UTC is
    // written as -0. With no rule to supply a letter, %s is replaced by nothing and E%sT gives ET.
    const Case cases[] = {
        {"negative offset, no rules", "Zone America/Bogota -5:00 - -05\n",
         "Begin:TimeZones\nUid:-05(America/Bogota)\nDescription:America/Bogota (-05)\n"
         "Description[01]:America/Bogota (-05)\nBegin:TimeZoneInfos\nOffset:-18000\n"
         "StartDate:00010101T000000\nEnd:TimeZoneInfos\nEnd:TimeZones\n"},
        {"UTC", "Zone Etc/UTC 0 - UTC\n",
         "Begin:TimeZones\nUid:UTC(Etc/UTC)\nDescription:Etc/UTC (UTC)\nDescription[01]:Etc/UTC (UTC)\n"
         "Begin:TimeZoneInfos\nOffset:-0\nStartDate:00010101T000000\nEnd:TimeZoneInfos\nEnd:TimeZones\n"},
        {"rule set with no rule in force",
         "Rule Old 1990 1995 - Apr Sun>=1 2:00 1:00 D\nZone X/Y 2:00 Old E%sT\n",
         "Begin:TimeZones\nUid:ET(X/Y)\nDescription:X/Y (ET)\nDescription[01]:X/Y (ET)\n"
         "Begin:TimeZoneInfos\nOffset:+7200\nStartDate:00010101T000000\nEnd:TimeZoneInfos\nEnd:TimeZones\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Import(c.source), c.expected);
    }
}

TEST(TwTimeZoneRuleImporterTest, OnlyTheLastLineOfAZoneEntryIsWritten) {
    // A line that carries an UNTIL column (1854 Jun 28, then 1870) is continued by the next one;
    // the 5:30 line has none and so closes the entry. The name comes from the first line, while
    // offset and abbreviation come from the closing one: 5:30 is 5 * 3600 + 30 * 60 = 19800
    // seconds.
    const std::string text = Import(
        "Zone Asia/Kolkata 5:53:28 - LMT 1854 Jun 28\n"
        "\t\t\t5:21:10 - HMT 1870\n"
        "\t\t\t5:30 - IST\n"
        "\t\t\t9:00 - XXX\n");  // after the entry ended: not a continuation
    EXPECT_EQ(text,
              "Begin:TimeZones\nUid:IST(Asia/Kolkata)\nDescription:Asia/Kolkata (IST)\n"
              "Description[01]:Asia/Kolkata (IST)\nBegin:TimeZoneInfos\nOffset:+19800\n"
              "StartDate:00010101T000000\nEnd:TimeZoneInfos\nEnd:TimeZones\n");
}

TEST(TwTimeZoneRuleImporterTest, RuleLinesAndTheirOnForms) {
    struct Case {
        const char* what;
        const char* line;
        size_t count;
        uint16_t type = 0, byWeekDay = 0, dayOfMonth = 0, weekDay = 0, weekNumber = 0, month = 0;
        uint8_t atKind = 0;
        int32_t saved = 0;
    };
    // The columns after count are type, byWeekDay, dayOfMonth, weekDay, weekNumber, month, atKind
    // and saved seconds. A rule starts from type 1 and ones in the day and month fields, and a
    // form that is not understood leaves its field so: March gives month 1, and ON first gives
    // type 1. The AT suffix sets atKind: 1 for s, 2 for u, g or z, 0 for none.
    const Case cases[] = {
        {"last weekday", "Rule A 2000 max - Mar lastSun 2:00s 1:00 S", 1, 4, 1, 1, 7, 5, 3, 1, 3600},
        {"day of month", "Rule A 2000 max - Sep 15 2:00 0:30 S", 1, 4, 0, 15, 1, 1, 9, 0, 1800},
        // No day has the number: it stays so, never another day of the month.
        {"day of month past any month", "Rule A 2000 max - Sep 115 2:00 0:30 S", 1, 4, 0, 115, 1, 1, 9, 0, 1800},
        {"weekday on or after a number past any month", "Rule A 2000 max - Apr Sun>=108 2:00u 1:00 S", 1, 21, 1, 108,
         7, 1, 4, 2, 3600},
        {"weekday on or after", "Rule A 2000 max - Apr Sun>=8 2:00u 1:00 S", 1, 21, 1, 8, 7, 1, 4, 2, 3600},
        {"weekday on or before", "Rule A 2000 max - Oct Sat<=25 2:00g 0 -", 1, 20, 1, 25, 6, 1, 10, 2, 0},
        {"month in full is not known", "Rule A 2000 max - March 1 2:00z 1:00 S", 1, 4, 0, 1, 1, 1, 1, 2, 3600},
        {"an unknown ON form keeps the defaults", "Rule A 2000 max - Mar first 2:00 1:00 S", 1, 1, 0, 1, 1, 1, 3, 0,
         3600},
        {"TO a year", "Rule A 2000 1995 - Mar lastSun 2:00 1:00 S", 0},
        {"nine tokens", "Rule A 2000 max - Mar lastSun 2:00 1:00", 0},
        {"eleven tokens", "Rule A 2000 max - Mar lastSun 2:00 1:00 S x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = std::string(c.line) + "\n";
        tools::MemoryStream in(source.data(), static_cast<uint32_t>(source.size()));
        tools::MemoryStream out;
        TwTimeZoneRuleImporter importer(out);
        ASSERT_TRUE(importer.Run(in));
        ASSERT_EQ(importer.GetRules().size(), c.count);
        if (c.count == 0) continue;
        const TwTimeZoneRule& rule = importer.GetRules()[0];
        EXPECT_EQ(rule.name, "A");
        EXPECT_EQ(rule.recurrence.Type, c.type);
        EXPECT_EQ(rule.recurrence.ByWeekDay, c.byWeekDay);
        EXPECT_EQ(rule.recurrence.DayOfMonth, c.dayOfMonth);
        EXPECT_EQ(rule.recurrence.WeekDay, c.weekDay);
        EXPECT_EQ(rule.recurrence.WeekNumber, c.weekNumber);
        EXPECT_EQ(rule.recurrence.Month, c.month);
        EXPECT_EQ(rule.atKind, c.atKind);
        EXPECT_EQ(rule.saved.GetSeconds(), c.saved);
        // Each line with a kept rule says 2:00, with or without a suffix; the digits are hhmmss
        // and hundredths, so 02:00 reads 2000000 and the suffix shows in atKind alone.
        EXPECT_EQ(rule.at.GetTime(), 2000000);
    }
}

// A period's beginning is kept on its own clock. A wall-clock AT is read on
// the clock of the period that ends, so the beginning moves by the change in
// the saved amount: New York's 02:00 EST is 03:00 on the EDT clock, and its
// 02:00 EDT is 01:00 on the EST clock. Standard and universal ATs were
// already so.
TEST(TwTimeZoneRuleImporterTest, EachBeginningIsOnItsOwnPeriodsClock) {
    struct Case {
        const char* what;
        std::string source;
        const char* standard;  // offset and beginning of the period saving nothing
        const char* saving;
    };
    // With half an hour saved, 02:00 becomes 02:30 on the saving clock (10:30 + 0:30 = 39600
    // seconds) and 01:30 on the standard one. An AT with s is on the standard clock already, so
    // only the saving period moves, to 03:00.
    const Case cases[] = {
        {"wall clock, north",
         "Rule US 2007 max - Mar Sun>=8 2:00 1:00 D\nRule US 2007 max - Nov Sun>=1 2:00 0 S\n"
         "Zone America/New_York -5:00 US E%sT\n",
         "Offset:-18000\nStartDate:00010101T010000\n", "Offset:-14400\nStartDate:00010101T030000\n"},
        {"wall clock, rules listed late in the year first",
         "Rule Z 2013 max - Oct lastSun 2:00 0 S\nRule Z 2013 max - Mar Fri>=23 2:00 1:00 D\n"
         "Zone Asia/Jerusalem 2:00 Z I%sT\n",
         "Offset:+7200\nStartDate:00010101T010000\n", "Offset:+10800\nStartDate:00010101T030000\n"},
        {"wall clock, south: saving runs over the year's end",
         "Rule S 2008 max - Apr Sun>=1 2:00 0 S\nRule S 2008 max - Oct Sun>=1 2:00 1:00 D\n"
         "Zone X/South 10:00 S AE%sT\n",
         "Offset:+36000\nStartDate:00010101T010000\n", "Offset:+39600\nStartDate:00010101T030000\n"},
        {"wall clock, half an hour saved",
         "Rule H 2008 max - Oct Sun>=1 2:00 0:30 D\nRule H 2008 max - Apr Sun>=1 2:00 0 S\n"
         "Zone X/Half 10:30 H L%sT\n",
         "Offset:+37800\nStartDate:00010101T013000\n", "Offset:+39600\nStartDate:00010101T023000\n"},
        {"standard time",
         "Rule AN 2008 max - Apr Sun>=1 2:00s 0 S\nRule AN 2008 max - Oct Sun>=1 2:00s 1:00 D\n"
         "Zone Australia/Sydney 10:00 AN AE%sT\n",
         "Offset:+36000\nStartDate:00010101T020000\n", "Offset:+39600\nStartDate:00010101T030000\n"},
        {"universal time", std::string(kEuRules) + "Zone Europe/Berlin 1:00 EU CE%sT\n",
         "Offset:+3600\nStartDate:00010101T020000\n", "Offset:+7200\nStartDate:00010101T030000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = Import(c.source);
        // Each expected piece spans two neighbouring lines, so a right beginning under the wrong
        // offset does not match.
        EXPECT_NE(text.find(c.standard), std::string::npos) << text;
        EXPECT_NE(text.find(c.saving), std::string::npos) << text;
    }
}

TEST(TwTimeZoneRuleImporterTest, FormatWithoutPlaceholderIsTheAbbreviation) {
    const std::string text = Import(std::string(kEuRules) + "Zone Europe/London 0:00 EU GMT/BST\n");
    EXPECT_NE(text.find("Uid:GMT/BST(Europe/London)\n"), std::string::npos);
    EXPECT_NE(text.find("Offset:-0\nStartDate:00010101T010000\n"), std::string::npos);
    EXPECT_NE(text.find("Offset:+3600\nStartDate:00010101T020000\n"), std::string::npos);
}

TEST(TwTimeZoneRuleImporterTest, TokensTimesAndNames) {
    using I = TwTimeZoneRuleImporter;
    // A carriage return separates like a blank, and # starts a comment only outside quotes. Quotes
    // join what they enclose to the text touching them, an empty pair yields no token, and an
    // unclosed one runs to the end of the line.
    EXPECT_EQ(I::Tokenize("  a\tb\r c # d e"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(I::Tokenize("x\"a b#c\"y \"\" z"), (std::vector<std::string>{"xa b#cy", "z"}));
    EXPECT_EQ(I::Tokenize("\"unclosed  quote"), (std::vector<std::string>{"unclosed  quote"}));
    EXPECT_EQ(I::ParseRuleTime("2").GetTime(), 2000000);
    EXPECT_EQ(I::ParseRuleTime("1:30u").GetTime(), 1300000);
    EXPECT_EQ(I::ParseRuleTime("5:53:28").GetTime(), 5532800);
    EXPECT_EQ(I::ParseRuleTime("x").GetTime(), 0);
    // A name in lower case or in full falls back to 1, January or Monday, and no error is raised.
    EXPECT_EQ(I::MonthFromName("Dec"), 12);
    EXPECT_EQ(I::MonthFromName("dec"), 1);
    EXPECT_EQ(I::WeekdayFromName("Sat"), 6);
    EXPECT_EQ(I::WeekdayFromName("Saturday"), 1);
}

TEST(TwTimeZoneRuleImporterTest, OverlongLineFailsKeepingWhatWasWritten) {
    std::string source = "Zone Etc/UTC 0 - UTC\n";
    // Ten characters past the stream's line limit are enough to fail the run; the valid Zone line
    // ahead of them yields no text either.
    source += std::string(tools::Stream::kMaxLineLength + 10, 'x') + "\n";
    bool ok = true;
    const std::string text = Import(source, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(text.empty());  // the first pass already fails
}

}  // namespace

namespace {

TEST(TwTimeZoneRuleImporterTest, OutputStaysBounded) {
    std::string source;
    // The same rule a hundred times over would give each zone a hundred periods, which brings
    // kMaxPeriods into play; the 3000 zones push the text to its own limit, kMaxOutputBytes.
    for (int i = 0; i < 100; ++i) source += "Rule A 2000 max - Mar lastSun 2:00 1:00 S\n";
    std::string zones;
    for (int i = 0; i < 3000; ++i) zones += "Zone Z 1:00 A A%sT\n";
    bool ok = true;
    const std::string text = Import(source + zones, &ok);
    EXPECT_FALSE(ok);
    // The limit is not met to the byte: up to 64 KiB more may already be written when the importer
    // stops.
    EXPECT_LE(text.size(), TwTimeZoneRuleImporter::kMaxOutputBytes + 64 * 1024);
    const size_t first = text.find("End:TimeZones\n");
    ASSERT_NE(first, std::string::npos);
    size_t periods = 0;
    // Only the first zone's periods are counted. When nothing more is found, at becomes npos, the
    // largest size_t, which is not below first and ends the loop; the ++at moves past the match
    // just counted.
    for (size_t at = 0; (at = text.find("Begin:TimeZoneInfos", at)) < first; ++at) ++periods;
    EXPECT_EQ(periods, TwTimeZoneRuleImporter::kMaxPeriods);
}

}  // namespace

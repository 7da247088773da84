// The text form of a time zone as the writer puts it out.
#include "core/items/TwTimeZoneText.h"

#include <gtest/gtest.h>

#include <string>

#include "core/items/TwTimeZone.h"
#include "platform/tools/memory_stream.h"

namespace {

std::string Text(const TwTimeZone& zone) {
    tools::MemoryStream out;
    // A check that returns, such as ASSERT_TRUE, cannot stand in a function with a return value,
    // so a failed write is noted and the text so far still goes back to the caller.
    EXPECT_TRUE(WriteTimeZoneText(zone, out));
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetLength());
}

TEST(TwTimeZoneTextTest, ZoneWithoutRules) {
    TwTimeZone zone;
    zone.Uid = binding::UString(u"CET");
    zone.Description = binding::UString(u"Central");
    TwTimeZoneInfo* info = zone.TimeZoneInfos.Append();
    info->Offset = 3600;
    info->StartDate = tools::DateTime(tools::Date(1, 1, 1), tools::Time(0));
    EXPECT_EQ(Text(zone),
              "Begin:TimeZones\nUid:CET\nDescription:Central\nDescription[01]:Central\n"
              "Begin:TimeZoneInfos\nOffset:+3600\nStartDate:00010101T000000\nEnd:TimeZoneInfos\n"
              "End:TimeZones\n");
}

TEST(TwTimeZoneTextTest, RuleLinesFollowTheRuleKind) {
    TwTimeZone zone;
    TwTimeZoneInfo* info = zone.TimeZoneInfos.Append();
    info->StartDate = tools::DateTime(tools::Date(1, 1, 1), tools::Time(2, 0));
    TwRecurrency* onDay = info->StartRecurrencies.Append();
    onDay->Type = 4;
    onDay->Month = 9;
    onDay->DayOfMonth = 15;
    onDay->WeekDay = 3;  // not written without ByWeekDay
    TwRecurrency* onOrAfter = info->StartRecurrencies.Append();
    onOrAfter->Type = 21;
    onOrAfter->ByWeekDay = 1;
    onOrAfter->Month = 4;
    onOrAfter->DayOfMonth = 8;
    onOrAfter->WeekDay = 7;
    // Offset was never set and is written as -0, a new rule's Frequency as 1. Which day fields
    // appear depends on the rule: type 4 without ByWeekDay gives DayOfMonth alone, type 21 gives
    // DayOfMonth and WeekDay.
    EXPECT_EQ(Text(zone),
              "Begin:TimeZones\nUid:\nDescription:\nDescription[01]:\n"
              "Begin:TimeZoneInfos\nOffset:-0\nStartDate:00010101T020000\n"
              "Begin:StartRecurrencies\nFrequency:1\nType:4\nByWeekDay:false\nMonth:9\nDayOfMonth:15\n"
              "End:StartRecurrencies\n"
              "Begin:StartRecurrencies\nFrequency:1\nType:21\nByWeekDay:true\nMonth:4\nDayOfMonth:8\nWeekDay:7\n"
              "End:StartRecurrencies\n"
              "End:TimeZoneInfos\nEnd:TimeZones\n");
}

TEST(TwTimeZoneTextTest, SeparatorsInTextsAreEscaped) {
    TwTimeZone zone;
    // Comma, semicolon and backslash each get a backslash in front, and a line break turns into a
    // backslash and an n, which keeps one property on one line. The character U+00E9 comes out as
    // the single byte E9, not as two UTF-8 bytes.
    zone.Uid = binding::UString(u"a,b;c\\d");
    zone.Description = binding::UString(u"line\nnext \u00e9");
    const std::string text = Text(zone);
    EXPECT_NE(text.find("Uid:a\\,b\\;c\\\\d\n"), std::string::npos);
    EXPECT_NE(text.find("Description:line\\nnext \xe9\n"), std::string::npos);
}

}  // namespace

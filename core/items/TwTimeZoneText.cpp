/*
 * Builds the whole text of one zone in memory and hands it to the stream in a single write at the
 * end. WriteTimeZoneText walks the zone's periods in stored order and calls PutRule for each rule
 * of a period, so each record nests inside the Begin and End lines of its owner. Uid and
 * description pass through ValueText first; numbers, offsets and dates are written without
 * escaping.
 */
#include "core/items/TwTimeZoneText.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "core/items/TwDateTimeText.h"
#include "core/items/TwRecurrency.h"
#include "core/items/TwTimeZone.h"
#include "core/items/TwTimeZoneInfo.h"
#include "core/values/TwDuration.h"
#include "platform/tools/charset.h"

namespace {

constexpr uint16_t kTextCharset = 1;

// Yearly types whose rule names the day of the month beside a weekday.
constexpr uint16_t kTypeWeekdayOnOrBefore = 20;
constexpr uint16_t kTypeWeekdayOnOrAfter = 21;

// A value as the reader takes it back: the characters that end or split a
// value are escaped.
std::string ValueText(const binding::UString& text) {
    // Converted to bytes first, then escaped byte by byte: the text a,b;c comes out as a\,b\;c.
    // The backslash is escaped too, or a text that already holds a backslash and an n would read
    // back as a line feed.
    const std::string bytes = tools::FromU16(text.View(), kTextCharset);
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case ',': out += "\\,"; break;
            case ';': out += "\\;"; break;
            case '\n': out += "\\n"; break;
            default: out += c; break;
        }
    }
    return out;
}

void Put(std::string& out, std::string_view text) { out.append(text); }
void PutNumber(std::string& out, uint32_t n) { out += std::to_string(n); }

void PutRule(std::string& out, const TwRecurrency& rule) {
    // The rule's own frequency, which the importer always sets to 1: a rule
    // read back keeps what it held.
    Put(out, "Begin:StartRecurrencies\nFrequency:");
    PutNumber(out, rule.Frequency);
    Put(out, "\nType:");
    PutNumber(out, rule.Type);
    Put(out, "\nByWeekDay:");
    Put(out, rule.ByWeekDay != 0 ? "true" : "false");
    Put(out, "\nMonth:");
    PutNumber(out, rule.Month);
    // Types 20 and 21 need the day number as well as the weekday, so with ByWeekDay set they write
    // DayOfMonth and WeekDay. Another type with ByWeekDay set writes WeekNumber and WeekDay, and a
    // rule without it writes DayOfMonth alone.
    const bool dayOfMonth =
        rule.Type == kTypeWeekdayOnOrBefore || rule.Type == kTypeWeekdayOnOrAfter || rule.ByWeekDay == 0;
    if (dayOfMonth) {
        Put(out, "\nDayOfMonth:");
        PutNumber(out, rule.DayOfMonth);
    } else {
        Put(out, "\nWeekNumber:");
        PutNumber(out, rule.WeekNumber);
    }
    if (rule.ByWeekDay != 0) {
        Put(out, "\nWeekDay:");
        PutNumber(out, rule.WeekDay);
    }
    Put(out, "\nEnd:StartRecurrencies\n");
}

}  // namespace

bool WriteTimeZoneText(const TwTimeZone& zone, tools::Stream& stream) {
    std::string out;
    // Escaped once here because both description lines carry the same text.
    const std::string description = ValueText(zone.Description);
    Put(out, "Begin:TimeZones\nUid:");
    Put(out, ValueText(zone.Uid));
    Put(out, "\nDescription:");
    Put(out, description);
    Put(out, "\nDescription[01]:");
    Put(out, description);
    Put(out, "\n");
    for (uint16_t i = 0; i < zone.TimeZoneInfos.Count(); ++i) {
        const TwTimeZoneInfo* info = zone.TimeZoneInfos.At(i);
        if (info == nullptr) continue;
        Put(out, "Begin:TimeZoneInfos\nOffset:");
        Put(out, DurationToText(info->Offset).view());
        Put(out, "\nStartDate:");
        Put(out, DateTimeToText(info->StartDate).view());
        Put(out, "\n");
        for (uint16_t r = 0; r < info->StartRecurrencies.Count(); ++r) {
            if (const TwRecurrency* rule = info->StartRecurrencies.At(r)) PutRule(out, *rule);
        }
        Put(out, "End:TimeZoneInfos\n");
    }
    Put(out, "End:TimeZones\n");
    // The count given to the stream is 32 bits wide, so a longer text is refused whole before the
    // cast could shorten it.
    if (out.size() > UINT32_MAX) return false;
    const uint32_t n = static_cast<uint32_t>(out.size());
    return stream.WriteBytes(out.data(), n) == n && stream.Good();
}

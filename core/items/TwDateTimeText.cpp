/*
 * Converts dates and times to fixed-width digits and back. Writers cut each number to its width;
 * readers lay the fields found in the text over a starting value. The inner readers take that
 * value as a parameter, so the combined reader can give both halves the same clock reading.
 */
#include "core/items/TwDateTimeText.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The last `width` digits of n, zero-padded on the left.
void AppendDigits(tools::String& text, uint64_t n, uint16_t width) {
    // The leading zeros ensure there are enough digits to cut from: 7 at width 2 becomes "007" and
    // leaves "07", while 12024 at width 4 leaves "2024".
    tools::String digits(std::string(width, '0'));
    digits.AppendNumber(n);
    text.Append(digits.view().substr(digits.Len() - width));
}

// The field at [pos, pos + len) read as an unsigned 16-bit number; false when
// the text ends before pos.
bool ReadField(const tools::String& text, uint16_t pos, uint16_t len, uint16_t& value) {
    // A field that is merely cut short is still read: "20241" sets the month to 1.
    if (pos >= text.Len()) return false;
    value = static_cast<uint16_t>(std::min<uint32_t>(text.Copy(pos, len).ToUInt32(), 0xFFFF));
    return true;
}

tools::Date DateFrom(const tools::String& text, tools::Date date) {
    uint16_t field = 0;
    if (ReadField(text, 0, 4, field)) date.SetYear(field);
    if (ReadField(text, 4, 2, field)) date.SetMonth(field);
    if (ReadField(text, 6, 2, field)) date.SetDay(field);
    return date;
}

tools::Time TimeFrom(const tools::String& text, tools::Time time) {
    uint16_t field = 0;
    if (ReadField(text, 0, 2, field)) time.SetHour(field);
    if (ReadField(text, 2, 2, field)) time.SetMinute(field);
    if (ReadField(text, 4, 2, field)) time.SetSecond(field);
    time.SetHundredths(0);
    return time;
}

}  // namespace

tools::String DateToText(tools::Date date) {
    tools::String text;
    AppendDigits(text, date.GetYear(), 4);
    AppendDigits(text, date.GetMonth(), 2);
    AppendDigits(text, date.GetDay(), 2);
    return text;
}

tools::String TimeToText(tools::Time time) {
    // 64-bit so that |INT32_MIN| is representable.
    const int64_t t = std::llabs(int64_t{time.GetTime()});
    tools::String text;
    // The decimal digits of t are hours, minutes, seconds and hundredths, two each: 14305275 gives
    // 14, 30 and 52.
    AppendDigits(text, static_cast<uint64_t>(t / 1000000), 2);
    AppendDigits(text, static_cast<uint64_t>(t / 10000 % 100), 2);
    AppendDigits(text, static_cast<uint64_t>(t / 100 % 100), 2);
    return text;
}

tools::String DateTimeToText(const tools::DateTime& dateTime) {
    tools::String text = DateToText(dateTime.GetDate());
    text.Append('T');
    text.Append(TimeToText(dateTime.GetTime()));
    return text;
}

tools::Date DateFromText(const tools::String& text) { return DateFrom(text, tools::Date::Today()); }

tools::Time TimeFromText(const tools::String& text) { return TimeFrom(text, tools::Time::Now()); }

tools::DateTime DateTimeFromText(const tools::String& text) {
    const tools::DateTime now = tools::DateTime::Now();
    // For "20240315T1430" the time part is "1430", so the seconds stay those of the clock.
    return tools::DateTime(DateFrom(text, now.GetDate()), TimeFrom(text.Copy(9), now.GetTime()));
}

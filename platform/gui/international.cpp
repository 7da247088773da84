/*
 * Reads a locale's names and patterns from Qt into a plain record, then writes dates and times
 * from that record alone. OfLocale cuts the weekday out of the long date and the zone out of the
 * times, and derives the order, separators and clock from what the patterns contain. Format walks
 * a pattern once: a run of one field letter becomes a value, and everything else goes through
 * LiteralAt, the same scanner that finds the separators.
 */
#include "platform/gui/international.h"

#include <QLocale>
#include <QString>

#include <cstdlib>

namespace gui {

namespace {

// The letters that end a literal. One without a case in Format, such as z or t, is swallowed there
// instead of being copied; to print such a letter, a pattern has to quote it.
constexpr std::string_view kFieldLetters = "dMyhHmsaAPpzt";

bool IsField(char c) {
    return kFieldLetters.find(c) != std::string_view::npos;
}

// The literal text from at up to the next field letter, quotes removed;
// end is where it stops.
std::string LiteralAt(const std::string& pattern, size_t at, size_t& end) {
    std::string text;
    size_t i = at;
    while (i < pattern.size() && !IsField(pattern[i])) {
        // Quoted text may hold field letters without ending the literal: in "d 'de' M" the scan
        // after the first d yields " de " and stops at M. Two adjacent quotes give one quote
        // character, and a quote never closed takes the rest of the pattern.
        if (pattern[i] == '\'') {
            const size_t close = pattern.find('\'', i + 1);
            if (close == i + 1) {
                text += '\'';
            } else {
                text += pattern.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
            }
            i = close == std::string::npos ? pattern.size() : close + 1;
        } else {
            text += pattern[i++];
        }
    }
    end = i;
    return text;
}

// The literal text after the first run of field, or after the run that
// starts at token.
std::string SeparatorAfter(const std::string& pattern, std::string_view token) {
    // The run can be longer than token: in "dd/MM/yyyy" with token "d", the match is at 0, the
    // loop below skips the second d, and the literal at 2 is "/".
    size_t at = pattern.find(token);
    if (at == std::string::npos) return {};
    at += token.size();
    while (at < pattern.size() && pattern[at] == token.back()) ++at;
    size_t end = 0;
    return LiteralAt(pattern, at, end);
}

std::string SeparatorAfterFirstField(const std::string& pattern, std::string_view letters) {
    // Whichever field comes first decides: "yyyy-MM-dd" gives "-", taken after the year.
    const size_t at = pattern.find_first_of(letters);
    if (at == std::string::npos) return {};
    return SeparatorAfter(pattern, std::string(1, pattern[at]));
}

// The pattern without its weekday and the literal text around it.
std::string WithoutWeekday(const std::string& pattern) {
    const size_t at = pattern.find("dddd");
    if (at == std::string::npos) return pattern;
    size_t end = 0;
    LiteralAt(pattern, at + 4, end);
    // With a field after the weekday, the text between them goes too: "dddd, d MMMM yyyy" becomes
    // "d MMMM yyyy". A weekday at the end takes the text before it instead: "yyyy MMMM d, dddd"
    // becomes "yyyy MMMM d".
    if (end < pattern.size()) return pattern.substr(0, at) + pattern.substr(end);
    size_t start = at;  // at the end: drop the text before it
    while (start > 0 && !IsField(pattern[start - 1])) --start;
    return pattern.substr(0, start);
}

// Drops the time zone and the text before it.
std::string WithoutZone(std::string pattern) {
    const size_t at = pattern.find('t');
    if (at != std::string::npos) pattern.erase(at, 1);
    while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
    return pattern;
}

// digits is a minimum width: 7 with 2 gives "07", while 123 with 2 stays "123".
std::string Number(int64_t value, size_t digits) {
    std::string text = std::to_string(value);
    if (text.size() < digits) text.insert(0, digits - text.size(), '0');
    return text;
}

std::string ToStd(const QString& text) {
    return text.toStdString();
}

}  // namespace

International International::OfLocale(std::string_view name) {
    const QLocale l(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    International s;
    s.locale = ToStd(l.name());
    // Adding 6 modulo 7 shifts Qt's numbering to this record's: Monday 1 becomes 0, and Sunday 7
    // becomes 13 % 7 = 6.
    s.firstWeekday = static_cast<uint16_t>((static_cast<int>(l.firstDayOfWeek()) + 6) % 7);  // Qt: Monday 1
    // The week rule is inferred from the first weekday: a Monday start gets the four-day rule, any
    // other start the 1 January rule.
    s.weekCountStart = s.firstWeekday == 0 ? kWeekFirstWithFourDays : kWeekHoldsFirstJanuary;
    for (int i = 0; i < 7; ++i) {
        s.longDayNames[i] = ToStd(l.dayName(i + 1, QLocale::LongFormat));
        s.shortDayNames[i] = ToStd(l.dayName(i + 1, QLocale::ShortFormat));
    }
    for (int i = 0; i < 12; ++i) {
        s.longMonthNames[i] = ToStd(l.monthName(i + 1, QLocale::LongFormat));
        s.shortMonthNames[i] = ToStd(l.monthName(i + 1, QLocale::ShortFormat));
    }
    s.amText = ToStd(l.amText());
    s.pmText = ToStd(l.pmText());

    s.shortDatePattern = ToStd(l.dateFormat(QLocale::ShortFormat));
    const size_t d = s.shortDatePattern.find('d');
    const size_t m = s.shortDatePattern.find('M');
    const size_t y = s.shortDatePattern.find('y');
    // The order follows the letters' positions: "M/d/yy" has M at 0, d at 2 and y at 4, so the
    // month leads. A missing letter is npos, the largest value, and so never counts as first.
    s.order = y < d && y < m ? DateOrder::kYearMonthDay : m < d ? DateOrder::kMonthDayYear : DateOrder::kDayMonthYear;
    s.dateSeparator = SeparatorAfterFirstField(s.shortDatePattern, "dMy");

    const std::string longDate = ToStd(l.dateFormat(QLocale::LongFormat));
    s.weekdaySeparator = SeparatorAfter(longDate, "dddd");
    s.monthSeparator = SeparatorAfter(longDate, "MMMM");
    s.longDatePattern = WithoutWeekday(longDate);

    s.shortTimePattern = WithoutZone(ToStd(l.timeFormat(QLocale::ShortFormat)));
    s.longTimePattern = WithoutZone(ToStd(l.timeFormat(QLocale::LongFormat)));
    // An am/pm field marks the 12-hour clock: "h:mm AP" gives false, "HH:mm" true.
    s.clock24 = s.shortTimePattern.find_first_of("aA") == std::string::npos;
    s.timeSeparator = SeparatorAfterFirstField(s.shortTimePattern, "hH");
    return s;
}

const std::string& International::GetDayName(uint16_t weekday, bool longForm) const {
    // The result is a reference, so the empty string must outlive the call.
    static const std::string kNone;
    if (weekday > 6) return kNone;
    return longForm ? longDayNames[weekday] : shortDayNames[weekday];
}

const std::string& International::GetMonthName(uint16_t month, bool longForm) const {
    static const std::string kNone;
    if (month < 1 || month > 12) return kNone;
    return longForm ? longMonthNames[month - 1] : shortMonthNames[month - 1];
}

std::string International::FormatDate(tools::Date date, bool longForm) const {
    // The check belongs here because Format does not test the date it is given.
    if (!date.IsValid()) return {};
    return Format(longForm ? longDatePattern : shortDatePattern, date, tools::Time());
}

std::string International::FormatTime(tools::Time time, bool withSeconds) const {
    return Format(withSeconds ? longTimePattern : shortTimePattern, tools::Date(), time);
}

std::string International::Format(std::string_view pattern, tools::Date date, tools::Time time) const {
    const std::string p(pattern);
    const int32_t hour = std::abs(time.GetHour()) % 24;
    std::string text;
    size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (!IsField(c)) {
            size_t end = 0;
            text += LiteralAt(p, i, end);
            i = end;
            continue;
        }
        // The run's length picks the form: for the 7th, d gives "7" and dd "07", while ddd gives
        // the short weekday name and dddd the long one.
        size_t n = 1;
        while (i + n < p.size() && p[i + n] == c) ++n;
        i += n;
        switch (c) {
            case 'd':
                if (n <= 2) text += Number(date.GetDay(), n);
                else text += GetDayName(date.GetDayOfWeek(), n >= 4);
                break;
            case 'M':
                if (n <= 2) text += Number(date.GetMonth(), n);
                else text += GetMonthName(date.GetMonth(), n >= 4);
                break;
            // Exactly two letters keep the last two digits, 2005 as "05"; any other run writes at
            // least four.
            case 'y': text += n == 2 ? Number(date.GetYear() % 100, 2) : Number(date.GetYear(), 4); break;
            case 'H': text += Number(hour, std::min<size_t>(n, 2)); break;
            // Hours 0 and 12 both leave 0 modulo 12 and show as 12; 13 shows as 1.
            case 'h': text += Number(hour % 12 == 0 ? 12 : hour % 12, std::min<size_t>(n, 2)); break;
            case 'm': text += Number(std::abs(time.GetMinute()), std::min<size_t>(n, 2)); break;
            case 's': text += Number(std::abs(time.GetSecond()), std::min<size_t>(n, 2)); break;
            case 'a':
            case 'A':
                text += hour < 12 ? amText : pmText;
                // AP is a single field, but the run ended at the A, so its P is consumed here.
                if (i < p.size() && (p[i] == 'p' || p[i] == 'P')) ++i;
                break;
            default: break;  // zone, milliseconds
        }
    }
    return text;
}

}  // namespace gui

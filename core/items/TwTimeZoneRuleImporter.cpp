/*
 * Turns time-zone source text, made of Rule and Zone lines, into TwTimeZone objects written out as
 * text. Run reads the input twice: the first pass gathers the open-ended rules in rules_,
 * FindSavedBefore then links each rule to the saving in force before it, and the second pass has
 * WriteZone build a zone from its last line and the rules that line names. That order matters,
 * because a period's beginning cannot be worked out until its whole rule set is known.
 */
#include "core/items/TwTimeZoneRuleImporter.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/items/TwTimeZone.h"
#include "core/items/TwTimeZoneInfo.h"
#include "core/items/TwTimeZoneText.h"
#include "platform/tools/charset.h"

namespace {

constexpr std::array<std::string_view, 12> kMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kWeekdayNames{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

constexpr size_t kRuleTokens = 10;
constexpr uint16_t kTextCharset = 1;
constexpr uint16_t kTypeYearlyOnDay = 4;
constexpr uint16_t kTypeWeekdayOnOrBefore = 20;
constexpr uint16_t kTypeWeekdayOnOrAfter = 21;
// An ON field such as lastSun is stored as week 5, which stands for the last such weekday of the
// month.
constexpr uint16_t kLastWeek = 5;

// Numbers are read no further than this, which no field of the format nears.
constexpr uint32_t kNumberCap = 1'000'000;

// The unsigned number of the leading digits (0 without any).
uint32_t LeadingNumber(std::string_view text) {
    // Stops at the first other character, so "00s" gives 0 and "15" gives 15. The cap is tested
    // after each digit, so n stays below 10,000,000 and cannot overflow.
    uint32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        n = n * 10 + static_cast<uint32_t>(c - '0');
        if (n >= kNumberCap) return kNumberCap;
    }
    return n;
}

// A day of the month as written; a number no day has stays out of range
// (capped at the field's width), so the rule never lands on a wrong day.
uint16_t DayNumber(std::string_view text) {
    // Without the minimum, the cast would turn 65537 into day 1; with it the result is 65535.
    return static_cast<uint16_t>(std::min<uint32_t>(LeadingNumber(text), 0xFFFF));
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int64_t SecondsOf(tools::Time t) {
    return int64_t{t.GetHour()} * 3600 + int64_t{t.GetMinute()} * 60 + t.GetSecond();
}

// Going through uint32_t keeps the low 32 bits of a value too large for a duration; -18000 comes
// through unchanged.
TwDuration DurationOf(int64_t seconds) { return static_cast<int32_t>(static_cast<uint32_t>(seconds)); }

// Where in the year a rule's change falls, near enough to order the rules of
// one set: the month, then the day (a last weekday late in it).
int RulePlaceInYear(const TwRecurrency& r) {
    const int day = r.Type == kTypeYearlyOnDay && r.ByWeekDay != 0 ? std::min<int>(r.WeekNumber, kLastWeek) * 7
                                                                   : std::min<int>(r.DayOfMonth, 31);
    return r.Month * 32 + day;
}

}  // namespace

// Splits at blanks and ends at a # outside quotes. Quotes group text without ending a token, so
// ab"c d"e is the single token abc de. An empty pair of quotes yields no token, and tokens beyond
// maxTokens are dropped.
std::vector<std::string> TwTimeZoneRuleImporter::Tokenize(std::string_view line, size_t maxTokens) {
    std::vector<std::string> tokens;
    std::string token;
    bool quoted = false;
    bool any = false;
    auto end = [&] {
        if (any && !token.empty() && tokens.size() < maxTokens) tokens.push_back(token);
        token.clear();
        any = false;
    };
    for (char c : line) {
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c != '\r' && c != '\n') {
                token += c;
                any = true;
            }
            continue;
        }
        if (c == '#') break;
        if (c == '"') {
            quoted = true;
        } else if (IsSeparator(c)) {
            end();
        } else {
            token += c;
            any = true;
        }
    }
    // The last token has no separator after it, so it is closed here.
    end();
    return tokens;
}

// The match is exact, including case; an unknown name counts as January.
uint16_t TwTimeZoneRuleImporter::MonthFromName(std::string_view name) {
    for (size_t i = 0; i < kMonthNames.size(); ++i) {
        if (name == kMonthNames[i]) return static_cast<uint16_t>(i + 1);
    }
    return 1;
}

// Monday is 1 and Sunday 7, as in the recurrence rules; an unknown name counts as Monday.
uint16_t TwTimeZoneRuleImporter::WeekdayFromName(std::string_view name) {
    for (size_t i = 0; i < kWeekdayNames.size(); ++i) {
        if (name == kWeekdayNames[i]) return static_cast<uint16_t>(i + 1);
    }
    return 1;
}

// Missing parts stay zero and a trailing letter is ignored: "2:00s" gives hour 2 and minute 0, and
// a lone "1" is an hour.
tools::Time TwTimeZoneRuleImporter::ParseRuleTime(std::string_view text) {
    // At most three parts: the third keeps any further colons.
    std::array<std::string_view, 3> parts;
    size_t count = 0;
    while (count < 2) {
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos) break;
        parts[count++] = text.substr(0, colon);
        text.remove_prefix(colon + 1);
    }
    parts[count++] = text;
    tools::Time time(0);
    if (count >= 3) time.SetSecond(LeadingNumber(parts[2]));
    if (count >= 2) time.SetMinute(LeadingNumber(parts[1]));
    time.SetHour(LeadingNumber(parts[0]));
    return time;
}

// Reads tokens up to index 8, so the caller must have checked the token count first.
void TwTimeZoneRuleImporter::CollectRule(const std::vector<std::string>& tokens) {
    // Rule NAME FROM TO TYPE IN ON AT SAVE LETTER
    const std::string_view on = tokens[6];
    const std::string_view at = tokens[7];
    TwRecurrency& r = current_.recurrence;
    current_.name = tokens[1];
    r.Month = MonthFromName(tokens[5]);
    size_t mark = 0;
    if (on.starts_with("last")) {
        r.Type = kTypeYearlyOnDay;
        r.ByWeekDay = 1;
        r.WeekDay = WeekdayFromName(on.substr(4));
        r.WeekNumber = kLastWeek;
    } else if (!on.empty() && on[0] >= '0' && on[0] <= '9') {
        r.Type = kTypeYearlyOnDay;
        r.ByWeekDay = 0;
        r.DayOfMonth = DayNumber(on);
    } else if ((mark = on.find("<=")) != std::string_view::npos) {
        r.Type = kTypeWeekdayOnOrBefore;
        r.ByWeekDay = 1;
        r.DayOfMonth = DayNumber(on.substr(mark + 2));
        r.WeekDay = WeekdayFromName(on.substr(0, 3));
    } else if ((mark = on.find(">=")) != std::string_view::npos) {
        // For example, Sun>=8 gives weekday 7 and day 8: the first Sunday on or after the 8th.
        r.Type = kTypeWeekdayOnOrAfter;
        r.ByWeekDay = 1;
        r.DayOfMonth = DayNumber(on.substr(mark + 2));
        r.WeekDay = WeekdayFromName(on.substr(0, 3));
    }
    current_.at = ParseRuleTime(at);
    const char last = at.empty() ? '\0' : at.back();
    // The suffix names the clock AT is read on: 1 is standard time, 2 is UTC, and 0, the case
    // without a suffix, is wall-clock time.
    current_.atKind = last == 's' ? 1 : (last == 'u' || last == 'g' || last == 'z') ? 2 : 0;
    current_.saved = DurationOf(SecondsOf(ParseRuleTime(tokens[8])));
    // Rules past the limit are dropped and the import goes on.
    if (rules_.size() < kMaxRules) rules_.push_back(current_);
}

// Sorts indexes rather than rules_, whose file order WriteZone relies on. In a set that saves 3600
// seconds from March and 0 from October, March gets savedBefore 0 and October 3600. A rule alone
// in its set gets its own saving.
void TwTimeZoneRuleImporter::FindSavedBefore() {
    std::vector<size_t> order(rules_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
        const TwTimeZoneRule& x = rules_[a];
        const TwTimeZoneRule& y = rules_[b];
        if (x.name != y.name) return x.name < y.name;
        return RulePlaceInYear(x.recurrence) < RulePlaceInYear(y.recurrence);
    });
    // Within each set, the rule before in the year; the first takes the
    // last of the set (the change before it came the year before).
    for (size_t first = 0; first < order.size();) {
        size_t end = first + 1;
        while (end < order.size() && rules_[order[end]].name == rules_[order[first]].name) ++end;
        for (size_t i = first; i < end; ++i) {
            rules_[order[i]].savedBefore = rules_[order[i == first ? end - 1 : i - 1]].saved;
        }
        first = end;
    }
}

// Writes a zone just for a line without an end date, the one still in force; a line of another
// length is passed over with true. False makes Run stop.
bool TwTimeZoneRuleImporter::WriteZone(const std::vector<std::string>& tokens, size_t first) {
    if (tokens.size() != first + 3) return true;
    const std::string_view gmtOff = tokens[first];
    const std::string& rules = tokens[first + 1];
    std::string abbreviation = tokens[first + 2];
    TwDuration offset;
    // ParseRuleTime knows no sign, so it is taken off first: "-5:00" becomes -18000 seconds.
    if (gmtOff.starts_with("-")) {
        offset = DurationOf(-SecondsOf(ParseRuleTime(gmtOff.substr(1))));
    } else {
        offset = DurationOf(SecondsOf(ParseRuleTime(gmtOff)));
    }
    // The place for the rule's letter is cut out, so "CE%sT" becomes "CET".
    if (const size_t at = abbreviation.find("%s"); at != std::string::npos) abbreviation.erase(at, 2);

    TwTimeZone zone;
    // Character set 1 carries every byte through to the text unchanged.
    zone.Uid = binding::UString(tools::ToU16(abbreviation + "(" + zoneName_ + ")", kTextCharset));
    zone.Description = binding::UString(tools::ToU16(zoneName_ + " (" + abbreviation + ")", kTextCharset));
    bool anyRule = false;
    if (rules != "-") {
        // Testing before the decrement lets the unsigned index stop at 0. Walking backwards puts
        // the rules in the list last to first, and since the look-up prefers the later entry among
        // equal beginnings, the rule earlier in the file wins a tie.
        for (size_t i = rules_.size(); i-- > 0;) {
            const TwTimeZoneRule& rule = rules_[i];
            if (rule.name != rules) continue;
            if (zone.TimeZoneInfos.Count() >= kMaxPeriods) break;
            TwTimeZoneInfo* info = zone.TimeZoneInfos.Append();
            if (info == nullptr) break;
            anyRule = true;
            info->Offset = AddDurations(offset, rule.saved);
            tools::DateTime start(tools::Date(1, 1, 1), rule.at);
            // A wall-clock AT is read on the clock of the period that ends;
            // the beginning is kept on the new period's own clock.
            if (rule.atKind == 0) {
                // A change at 2:00 that starts a saving of 3600 seconds begins at 3:00 on the new
                // clock; one that ends it begins at 1:00.
                start = AddDurationToDateTime(start, rule.saved.GetSeconds() - rule.savedBefore.GetSeconds());
            }
            // Standard time lacks just the saving, so 2:00s with 3600 saved begins at 3:00.
            if (rule.atKind == 1) start = AddDurationToDateTime(start, rule.saved);
            // UTC lacks the whole offset: 1:00u with an offset of 3600 and a saving of 3600 begins
            // at 3:00.
            if (rule.atKind == 2) start = AddDurationToDateTime(start, info->Offset);
            info->StartDate = start;
            TwRecurrency* recurrence = info->StartRecurrencies.Append();
            // The period then stays in the list with StartDate as its one beginning.
            if (recurrence == nullptr) continue;
            recurrence->Frequency = 1;
            recurrence->Type = rule.recurrence.Type;
            recurrence->ByWeekDay = rule.recurrence.ByWeekDay;
            recurrence->Month = rule.recurrence.Month;
            recurrence->DayOfMonth = rule.recurrence.DayOfMonth;
            recurrence->WeekNumber = rule.recurrence.WeekNumber;
            recurrence->WeekDay = rule.recurrence.WeekDay;
        }
    }
    // A zone without matching rules still needs a period, or no offset would be found for it. Year
    // 1 lies after the bound that beginnings must pass, so this period counts.
    if (!anyRule) {
        TwTimeZoneInfo* info = zone.TimeZoneInfos.Append();
        if (info != nullptr) {
            info->Offset = offset;
            info->StartDate = tools::DateTime(tools::Date(1, 1, 1), tools::Time(0));
        }
    }
    // Tested before writing, so the last zone written may carry the output past the limit.
    if (output_.Tell() >= kMaxOutputBytes) return false;
    return WriteTimeZoneText(zone, output_);
}

bool TwTimeZoneRuleImporter::Run(tools::Stream& input) {
    // The second pass returns to this position, so the input need not start at 0 but must allow
    // seeking.
    const uint32_t begin = input.Tell();
    std::string line;
    while (input.ReadLine(line)) {
        const std::vector<std::string> tokens = Tokenize(line);
        // The count is tested first, which makes the indexing here and in CollectRule valid. Rules
        // whose TO field lacks "max" have ended and are skipped.
        if (tokens.size() == kRuleTokens && tokens[0] == "Rule" && tokens[3].find("max") != std::string::npos) {
            CollectRule(tokens);
        }
    }
    // The loop also ends when reading fails, so the stream state is tested before the rules are
    // used.
    if (!input.Good()) return false;
    FindSavedBefore();
    if (input.Seek(begin) != begin || !input.Good()) return false;
    continued_ = false;
    while (input.ReadLine(line)) {
        const std::vector<std::string> tokens = Tokenize(line);
        if (!tokens.empty() && tokens[0] == "Zone") {
            zoneName_ = tokens.size() > 1 ? tokens[1] : std::string();
            // A sixth token starts an end date, which means continuation lines follow. A zone line
            // with exactly five tokens is complete and is written at once.
            continued_ = tokens.size() > 5;
            if (!WriteZone(tokens, 2)) return false;
        } else if (!tokens.empty() && continued_) {
            // Continuation lines lack the word Zone and the name, so an end date starts at the
            // fourth token. The line with three tokens closes the zone. Blank and comment lines
            // give no tokens and leave continued_ as it is.
            continued_ = tokens.size() > 3;
            if (!WriteZone(tokens, 0)) return false;
        }
    }
    return input.Good() && output_.Good();
}

// Each call makes its own importer, so no rules carry over from one input to the next.
bool ImportTimeZoneRules(tools::Stream& input, tools::Stream& output) {
    TwTimeZoneRuleImporter importer(output);
    return importer.Run(input);
}

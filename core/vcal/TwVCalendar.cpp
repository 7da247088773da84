#include "core/vcal/TwVCalendar.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/dataview/MakeUniqueId.h"
#include "core/dataview/MatchesQueryFilter.h"
#include "core/items/TwRecurrency.h"
#include "core/remote/PrivateCursorDescriptor.h"
#include "core/remote/TwPropertySet.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/TwCursorDescriptor.h"
#include "core/values/TwDuration.h"
#include "core/values/TwSortInfx.h"
#include "core/values/TwUStringStream.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/service_manager.h"
#include "platform/objmodel/calendar_access.h"
#include "platform/objmodel/cursor_parts.h"
#include "platform/objmodel/date_time_types.h"
#include "platform/objmodel/property_set_list.h"
#include "platform/osl/mutex.h"
#include "platform/tools/text.h"
#include "platform/tools/url.h"

const binding::UString TwVCalendar::TaskNames[kTaskNameCount] = {
    u"TaskState", u"CompletionPercentage", u"StartDate", u"DueDate", u"CompletionDate", u"CloseDate",
    u"Uid", u"Owner", u"OwnerVersion", u"Type", u"TimeZoneUid", u"Title", u"Description", u"Priority",
    u"AccessLevel", u"Method", u"Archived", u"Participants", u"Attachments", u"Links", u"RelatedObjects",
    u"Categories", u"References"};

const binding::UString TwVCalendar::EventNames[kEventNameCount] = {
    u"DayEvent", u"StartDate", u"EndDate", u"BusyType", u"Location", u"Reminders", u"Recurrencies", u"Uid",
    u"Owner", u"OwnerVersion", u"Type", u"TimeZoneUid", u"Title", u"Description", u"Priority", u"AccessLevel",
    u"Method", u"Archived", u"Participants", u"Attachments", u"Links", u"RelatedObjects", u"Categories",
    u"References"};

namespace {

constexpr std::string_view kRRule = "RRULE";
constexpr std::string_view kExDate = "EXDATE";
constexpr std::string_view kWorkingDaysRule = "W1 MO TU WE TH FR";
constexpr std::string_view kEndless = "#0";

constexpr uint16_t kDaily = 1;
constexpr uint16_t kWeekly = 2;
constexpr uint16_t kMonthly = 3;
constexpr uint16_t kYearly = 4;
constexpr int16_t kMonthsPerYear = 12;
// Days 1 to 59 of a year fall on the same date in every year.
constexpr int16_t kLastDayOfYearWithOneDate = 59;

// Property values by name, as the recurrence's property set hands them out.
uint16_t GetU16(binding::XPropertyAccessor& set, const char16_t* name, uint16_t fallback = 0) {
    uint16_t v = fallback;
    (void)set.GetPropertyValue(name).GetUInt16(v);
    return v;
}

bool GetBool(binding::XPropertyAccessor& set, const char16_t* name) {
    bool v = false;
    (void)set.GetPropertyValue(name).GetBool(v);
    return v;
}

void SetU16(binding::XPropertyAccessor& set, const char16_t* name, uint16_t v) {
    binding::Any any;
    any.SetUInt16(v);
    set.SetPropertyValue(name, any);
}

void SetBool(binding::XPropertyAccessor& set, const char16_t* name, bool v) {
    binding::Any any;
    any.SetBool(v);
    set.SetPropertyValue(name, any);
}

std::vector<uint16_t> GetU16List(binding::XPropertyAccessor& set, const char16_t* name) {
    std::vector<uint16_t> out;
    binding::Sequence seq;
    if (!set.GetPropertyValue(name).GetSequence(seq) || seq.ElementType() != binding::Int16Type()) return out;
    for (size_t i = 0; i < seq.Length(); ++i) out.push_back(static_cast<uint16_t>(seq.Element<int16_t>(i)));
    return out;
}

std::vector<tools::Date> GetDateList(binding::XPropertyAccessor& set, const char16_t* name) {
    std::vector<tools::Date> out;
    binding::Sequence seq;
    if (!set.GetPropertyValue(name).GetSequence(seq) || seq.ElementType() != objmodel::DateType()) return out;
    for (size_t i = 0; i < seq.Length(); ++i) out.push_back(seq.Element<tools::Date>(i));
    return out;
}

void SetU16List(binding::XPropertyAccessor& set, const char16_t* name, const std::vector<uint16_t>& values) {
    binding::Sequence seq(binding::Int16Type(), values.size());
    for (size_t i = 0; i < values.size(); ++i) seq.Element<int16_t>(i) = static_cast<int16_t>(values[i]);
    binding::Any any;
    any.SetSequence(seq);
    set.SetPropertyValue(name, any);
}

void SetDateList(binding::XPropertyAccessor& set, const char16_t* name, const std::vector<tools::Date>& values) {
    binding::Sequence seq(objmodel::DateType(), values.size());
    for (size_t i = 0; i < values.size(); ++i) seq.Element<tools::Date>(i) = values[i];
    binding::Any any;
    any.SetSequence(seq);
    set.SetPropertyValue(name, any);
}

void SetEndDate(binding::XPropertyAccessor& set, const tools::Date* date) {
    set.SetPropertyValue(u"EndDate", date != nullptr ? objmodel::ToAny(*date) : binding::Any());
}

// The UTC form of a date at midnight.
std::string DateText(tools::Date date) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04u%02u%02uT000000Z", static_cast<unsigned>(date.GetYear() % 10000),
                  static_cast<unsigned>(date.GetMonth()), static_cast<unsigned>(date.GetDay()));
    return buffer;
}

// Whether the row is a day event, whose times are dates.
bool IsDayEvent(binding::XPropertyAccessor& row) {
    bool dayEvent = false;
    return row.GetPropertyValue(u"DayEvent").GetBool(dayEvent) && dayEvent;
}

// A rule's last day, to its end in the reader's time (a midnight in UTC
// would cut that day's occurrences off elsewhere). Readers take its date.
std::string RuleEndText(tools::Date date) { return DateText(date).substr(0, 9) + "235959"; }

std::string Word(const TwCodeMapping* table, uint16_t code) {
    binding::UString word;
    if (!TwVCObjects::GetMappedText(code, table, word)) return {};
    return word.ToBytes(TwVCObjects::kSystemCharset);
}

// The list a property value holds, if any.
binding::Reference<objmodel::XPropertySetList> ListOfValue(const binding::Any& any) {
    binding::Reference<binding::XInterface> ref;
    if (!any.GetInterface(ref)) return {};
    return binding::QueryInterfaceAs<objmodel::XPropertySetList>(ref.get(), objmodel::PropertySetListKey());
}

// The code of a week number: 1+ to 5+ from the first, 1- to 5- from the last.
std::optional<uint16_t> WeekNumberCode(std::string_view token) {
    uint16_t code = 0;
    if (!TwVCObjects::GetMappedCode(token, TwVCalendar::WeekNumberMappings, code)) return std::nullopt;
    return code;
}

// The rule as the recurrence's property set now holds it, for expansion.
void CopyRule(binding::XPropertyAccessor& set, TwRecurrency& rule) {
    rule.Type = GetU16(set, u"Type", rule.Type);
    rule.Frequency = GetU16(set, u"Frequency", rule.Frequency);
    rule.OnlyWeekDays = GetBool(set, u"OnlyWeekDays") ? 1 : 0;
    rule.ByWeekDay = GetBool(set, u"ByWeekDay") ? 1 : 0;
    rule.DayOfMonth = GetU16(set, u"DayOfMonth", rule.DayOfMonth);
    rule.Month = GetU16(set, u"Month", rule.Month);
    rule.WeekDay = GetU16(set, u"WeekDay", rule.WeekDay);
    rule.WeekNumber = GetU16(set, u"WeekNumber", rule.WeekNumber);
    rule.WeekDays.Clear();
    for (const uint16_t day : GetU16List(set, u"WeekDays")) *static_cast<uint16_t*>(rule.WeekDays.InsertDefault(rule.WeekDays.Count())) = day;
}

// Whole decimal text within 16 bits; count tokens are never larger.
bool ParseCount(std::string_view digits, uint16_t& out) {
    if (digits.empty() || digits.size() > 5) return false;
    uint32_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value > 0xFFFF) return false;
    out = static_cast<uint16_t>(value);
    return true;
}

// How many valid days each period after the first offers, when that is the
// same for every such period and the period is a day, week, month or year
// (a daily rule on working days counts by weeks); 0 for other rules.
int64_t DaysPerBlock(const TwRecurrency& rule) {
    const bool weekDayOk = rule.WeekDay >= 1 && rule.WeekDay <= 7 && TwRecurrency::IsInEveryMonth(rule.WeekNumber);
    if (rule.Frequency == 0) return 0;
    switch (rule.Type) {
    case kDaily:
        return !rule.OnlyWeekDays ? 1 : rule.Frequency == 1 ? 5 : 0;
    case kWeekly: {
        unsigned mask = 0;
        if (rule.WeekDays.GetElementType() != GetUInt16Type()) return 0;
        for (uint16_t i = 0; i < rule.WeekDays.Count(); ++i) {
            const uint16_t day = *static_cast<const uint16_t*>(rule.WeekDays.GetObject(i));
            if (day >= 1 && day <= 7) mask |= 1u << (day - 1);
        }
        return std::popcount(mask);
    }
    case kMonthly:
        // Every month has a 28th and each week day four times.
        return rule.ByWeekDay ? (weekDayOk ? 1 : 0) : (rule.DayOfMonth >= 1 && rule.DayOfMonth <= 28 ? 1 : 0);
    case kYearly: {
        if (rule.Month < 1 || rule.Month > 12) return 0;
        if (rule.ByWeekDay) return weekDayOk ? 1 : 0;
        // A day every year has: not 29 February.
        const uint16_t longest = rule.Month == 2 ? 28 : tools::Date(2001, rule.Month, 1).GetDaysInMonth();
        return rule.DayOfMonth >= 1 && rule.DayOfMonth <= longest ? 1 : 0;
    }
    default:
        return 0;
    }
}

// The first day, at 00:00, of block k of a rule DaysPerBlock counts: day,
// week from Monday, month or year; nothing past the search end.
std::optional<tools::DateTime> BlockStart(const TwRecurrency& rule, tools::Date start, int64_t k) {
    const int64_t day = start.GetDayNumber();
    const tools::Date searchEnd = kOccurrenceSearchEnd.GetDate();
    const int64_t f = rule.Frequency;
    int64_t first = 0;
    switch (rule.Type) {
    case kDaily:
        if (rule.OnlyWeekDays) {
            first = day - ((day % 7) + 7) % 7 + 7 * k;  // day number 0 was a Monday
        } else {
            first = day + f * k;
        }
        break;
    case kWeekly:
        first = day - ((day % 7) + 7) % 7 + 7 * f * k;
        break;
    case kMonthly: {
        const int64_t month = int64_t{start.GetYear()} * 12 + start.GetMonth() - 1 + f * k;
        if (month / 12 > searchEnd.GetYear()) return std::nullopt;
        first = tools::Date(static_cast<uint16_t>(month / 12), static_cast<uint16_t>(month % 12 + 1), 1).GetDayNumber();
        break;
    }
    default: {
        const int64_t year = int64_t{start.GetYear()} + f * k;
        if (year > searchEnd.GetYear()) return std::nullopt;
        first = tools::Date(static_cast<uint16_t>(year), 1, 1).GetDayNumber();
        break;
    }
    }
    if (first > searchEnd.GetDayNumber()) return std::nullopt;
    return tools::DateTime(tools::Date::FromDayNumber(first), tools::Time(0));
}

// A day number of a rule counted from the month's (or year's) first day:
// "13" or "13+". False, text unchanged, for anything else.
bool ReadRuleDay(std::string& text, int16_t& out) {
    std::string rest = text;
    std::string token = TwVCalendar::NextRuleToken(rest);
    if (token.size() > 1 && token.back() == '+') token.pop_back();
    if (!TwVCalendar::ReadRuleNumber(token, out)) return false;
    text = std::move(rest);
    return true;
}

// Moves a rule read on the file's local days from localStart by days (-1,
// 0 or 1) onto the days of the item's own zone. False when no recurrence
// holds the moved series exactly: the day before a position is no position,
// a day of the month moved past 28 or across the month's ends meets months
// of other lengths, and where periods are skipped, a start or a day moved
// into another week, month or year counts the periods from there.
bool MoveRuleDays(binding::XPropertyAccessor& set, int days, tools::Date localStart) {
    if (days == 0) return true;
    if (days < -1 || days > 1) return false;
    const tools::Date start = localStart + days;
    const bool everyPeriod = GetU16(set, u"Frequency", 1) == 1;
    if (tools::Date end; objmodel::FromAny(set.GetPropertyValue(u"EndDate"), end)) {
        end += days;
        SetEndDate(set, &end);
    }
    const auto moveDay = [days](uint16_t day) {
        return day >= 1 && day <= 7 ? static_cast<uint16_t>((day - 1 + days + 7) % 7 + 1) : day;
    };
    const uint16_t type = GetU16(set, u"Type");
    switch (type) {
    case kDaily:
        if (!GetBool(set, u"OnlyWeekDays")) return true;
        if (!everyPeriod) return false;
        // Monday to Friday there are five other days here.
        SetBool(set, u"OnlyWeekDays", false);
        SetU16(set, u"Type", kWeekly);
        SetU16List(set, u"WeekDays", {moveDay(1), moveDay(2), moveDay(3), moveDay(4), moveDay(5)});
        return true;
    case kWeekly: {
        std::vector<uint16_t> list = GetU16List(set, u"WeekDays");
        // Weeks run from Monday.
        const uint16_t crossing = days < 0 ? 1 : 7;
        const bool sameWeek = start.GetDayNumber() - start.GetDayOfWeek() ==
                              localStart.GetDayNumber() - localStart.GetDayOfWeek();
        if (!everyPeriod && (!sameWeek || std::find(list.begin(), list.end(), crossing) != list.end())) return false;
        for (uint16_t& day : list) day = moveDay(day);
        SetU16List(set, u"WeekDays", list);
        return true;
    }
    case kMonthly:
    case kYearly: {
        if (GetBool(set, u"ByWeekDay")) return false;
        const bool samePeriod = start.GetYear() == localStart.GetYear() &&
                                (type == kYearly || start.GetMonth() == localStart.GetMonth());
        if (!everyPeriod && !samePeriod) return false;
        const uint16_t day = GetU16(set, u"DayOfMonth");
        if (type == kMonthly) {
            const int moved = day + days;
            if (day > 28 || moved < 1 || moved > 28) return false;
            SetU16(set, u"DayOfMonth", static_cast<uint16_t>(moved));
            return true;
        }
        const uint16_t month = GetU16(set, u"Month");
        if (month < 1 || month > 12) return false;
        // Dates of a year without 29 February; next to it, a date moves
        // with leap years.
        const tools::Date date(2001, month, 1);
        if (day < 1 || day > date.GetDaysInMonth() || (month == 3 && day == 1 && days < 0) ||
            (month == 2 && day == 28 && days > 0)) {
            return false;
        }
        const tools::Date moved = tools::Date(2001, month, day) + days;
        if (!everyPeriod && moved.GetYear() != 2001) return false;
        SetU16(set, u"Month", moved.GetMonth());
        SetU16(set, u"DayOfMonth", moved.GetDay());
        return true;
    }
    default:
        return false;
    }
}

// An end with a time of day ("20090119T000000", or in UTC) takes the
// series' last day back to the last one whose occurrence starts no later:
// occurrences keep the start's time of day, in the zone's wall clock where
// the item lives in one, else in UTC. start is the item's start in UTC;
// localStart its day in the rule's days.
void EndAtUntilMoment(const TwVNode& rule, binding::XPropertyAccessor& recurrence, const tools::DateTime& start,
                      tools::Date localStart, const TwTimeZone* zone, const TwVCalendar::MomentReader& untilMoment) {
    tools::Date end;
    if (!objmodel::FromAny(recurrence.GetPropertyValue(u"EndDate"), end)) return;
    binding::UString decoded;
    TwVCObjects::GetDecodedText(decoded, rule);
    const std::string text = decoded.ToBytes(TwVCObjects::kSystemCharset);
    const std::string_view trimmed = tools::Trim(text);
    const std::string_view token = trimmed.substr(std::min(trimmed.size(), trimmed.find_last_of(" \t") + 1));
    if (token.size() <= 8 || token[8] != 'T') return;
    std::optional<tools::DateTime> until = untilMoment(token);
    if (!until) return;
    tools::DateTime from = start;
    if (zone != nullptr) {
        zone->ToLocalTime(from);
        zone->ToLocalTime(*until);
    }
    constexpr int64_t kDay = 86400;
    const int64_t seconds = int64_t{until->GetDate() - from.GetDate()} * kDay + until->GetTime().GetWholeSeconds() -
                            from.GetTime().GetWholeSeconds();
    const int64_t days = seconds >= 0 ? seconds / kDay : -((kDay - 1 - seconds) / kDay);
    // An end before the start leaves the start's own occurrence.
    const int64_t kept = std::max<int64_t>(0, std::min<int64_t>(days, end - localStart));
    const tools::Date last = localStart + static_cast<int32_t>(kept);
    if (last < end) SetEndDate(recurrence, &last);
}

}  // namespace

TwVCalendar::TwVCalendar(uint8_t mode) : TwVCObjects(mode == 1 ? 1 : 0), mode_(mode) {}

void TwVCalendar::GetPropertyNames(binding::Sequence& out, bool events) {
    const binding::UString* names = events ? EventNames : TaskNames;
    const size_t count = events ? kEventNameCount : kTaskNameCount;
    out = binding::Sequence(binding::StringType(), names, count);
}

void TwVCalendar::WriteRecurrenceRule(binding::XPropertyAccessor& recurrence, TwVNode& item) {
    std::string interval = std::to_string(GetU16(recurrence, u"Frequency", 1));
    std::string rule;
    switch (GetU16(recurrence, u"Type")) {
    case kDaily:
        rule = GetBool(recurrence, u"OnlyWeekDays") ? std::string(kWorkingDaysRule) : "D" + interval;
        break;
    case kWeekly: {
        rule = "W" + interval;
        const std::vector<uint16_t> days = GetU16List(recurrence, u"WeekDays");
        for (auto day = days.rbegin(); day != days.rend(); ++day) {
            const std::string word = Word(WeekDayMappings, *day);
            if (!word.empty()) rule += " " + word;
        }
        break;
    }
    case kYearly:
        // Every n years goes as every 12 n months, which reads back as yearly.
        interval = std::to_string(12u * std::max<uint32_t>(1, GetU16(recurrence, u"Frequency", 1)));
        [[fallthrough]];
    case kMonthly:
        if (!GetBool(recurrence, u"ByWeekDay")) {
            rule = "MD" + interval + " " + std::to_string(GetU16(recurrence, u"DayOfMonth"));
        } else {
            const std::string number = Word(WeekNumberMappings, GetU16(recurrence, u"WeekNumber"));
            const std::string day = Word(WeekDayMappings, GetU16(recurrence, u"WeekDay"));
            if (number.empty() || day.empty()) return;
            rule = "MP" + interval + " " + number + " " + day;
        }
        break;
    default:
        return;
    }
    tools::Date end;
    const bool hasEnd = objmodel::FromAny(recurrence.GetPropertyValue(u"EndDate"), end);
    rule.push_back(' ');
    rule.append(hasEnd ? RuleEndText(end) : std::string(kEndless));
    AddStringProperty(item, kRRule, binding::UString::FromBytes(rule, kSystemCharset));
}

void TwVCalendar::WriteRecurrences(binding::XPropertyAccessor& row, TwVNode& item) {
    binding::Reference<binding::XInterface> ref;
    if (!row.GetPropertyValue(u"Recurrencies").GetInterface(ref)) return;
    const auto list = binding::QueryInterfaceAs<objmodel::XPropertySetList>(ref.get(), objmodel::PropertySetListKey());
    if (!list) return;
    std::vector<tools::Date> exceptions;
    const int32_t count = list->GetCount();
    // First to last, unlike participants and links: the reader appends the
    // rules in text order, so a round trip keeps the order of the rules.
    for (int32_t i = 0; i < count; ++i) {
        binding::Reference<binding::XInterface> element;
        if (!list->GetAt(i).GetInterface(element)) continue;
        const auto recurrence =
            binding::QueryInterfaceAs<binding::XPropertyAccessor>(element.get(), binding::keys::kXPropertyAccessor);
        if (!recurrence) continue;
        WriteRecurrenceRule(*recurrence, item);
        for (const tools::Date date : GetDateList(*recurrence, u"Exceptions")) {
            if (std::find(exceptions.begin(), exceptions.end(), date) == exceptions.end()) exceptions.push_back(date);
        }
    }
    // The exception days go out as well: without them a round trip would
    // bring back every occurrence the user had taken out. A day event's
    // are dates alone, as its start is.
    if (exceptions.empty()) return;
    const size_t length = IsDayEvent(row) ? 8 : std::string::npos;
    std::string text;
    for (const tools::Date date : exceptions) {
        if (!text.empty()) text += ';';
        text += DateText(date).substr(0, length);
    }
    AddStringProperty(item, kExDate, binding::UString::FromBytes(text, kSystemCharset));
}

bool TwVCalendar::ExpansionBudget::Take(uint64_t steps) noexcept {
    if (exhausted || steps > limit - std::min(used, limit)) {
        exhausted = true;
        return false;
    }
    used += steps;
    return true;
}

size_t TwVCalendar::ReadRecurrences(const TwVNode& item, binding::XPropertyAccessor& row, ExpansionBudget* budget,
                                    std::vector<std::string>* unread, int localDays, const TwTimeZone* zone,
                                    const MomentReader& untilMoment, const ClockReader& fileClock, bool ownDates) {
    tools::Date start = tools::Date::Today();
    tools::DateTime startDateTime;
    if (objmodel::FromAny(row.GetPropertyValue(u"StartDate"), startDateTime)) start = startDateTime.GetDate();
    // The rule counts the file's days from the start's local date.
    const tools::Date localStart = start + localDays;

    binding::Reference<binding::XPropertyAccessor> first;
    for (const auto& property : item.GetProperties()) {
        if (property->GetNameView() != kRRule) continue;
        if (budget != nullptr && !budget->Take(1)) return 0;
        const binding::Reference<objmodel::XPropertySetList> list = ListOfValue(row.GetPropertyValue(u"Recurrencies"));
        const binding::Reference<binding::XPropertyAccessor> recurrence = AppendListElement(row, u"Recurrencies");
        if (!list || !recurrence) return 0;
        bool exact = ParseRecurrenceRule(*property, *recurrence, localStart, budget);
        if (budget != nullptr && budget->exhausted) return 0;
        if (exact && untilMoment) {
            EndAtUntilMoment(*property, *recurrence, startDateTime, localStart, zone, untilMoment);
        }
        // In the zone of the file's days the rule stays on them.
        exact = exact && (zone != nullptr || MoveRuleDays(*recurrence, -localDays, localStart));
        if (!exact) {
            // Another series than the one written would be worse than none:
            // the item keeps its one occurrence and the rule is named.
            list->RemoveAt(list->GetCount() - 1);
            if (unread != nullptr) {
                binding::UString text;
                GetDecodedText(text, *property);
                unread->push_back(text.ToBytes(kSystemCharset));
            }
            continue;
        }
        if (!first) first = recurrence;
    }
    if (!first) return 0;
    // The clock whose days the rules count.
    const auto clock = [&](tools::DateTime utc) {
        if (fileClock) return fileClock(utc);
        if (zone != nullptr) zone->ToLocalTime(utc);
        return utc;
    };
    const int32_t startSecond = startDateTime.GetTime().GetWholeSeconds();
    const int32_t localSecond = clock(startDateTime).GetTime().GetWholeSeconds();
    // Every line's dates are gathered and set once, up to the cap.
    std::vector<tools::Date> dates = GetDateList(*first, u"Exceptions");
    const size_t before = dates.size();
    size_t leftOut = 0;
    for (const auto& property : item.GetProperties()) {
        if (property->GetNameView() != kExDate) continue;
        binding::UString decoded;
        GetDecodedText(decoded, *property);
        const std::string text = decoded.ToBytes(kSystemCharset);
        size_t from = 0;
        while (from <= text.size()) {
            const size_t semicolon = std::min(text.find(';', from), text.size());
            tools::Date date;
            const std::string_view token = tools::Trim(std::string_view(text).substr(from, semicolon - from));
            // A token that names no day is left out rather than stored as one.
            if (ParseDateText(token, date)) {
                // A date is one of the file's days, unless a UTC time names
                // an occurrence: the series' own in UTC, or the one the
                // file's clock starts then, on either side of its change.
                bool utc = false;
                const std::optional<tools::DateTime> written =
                    ownDates ? std::optional<tools::DateTime>() : ParseWallClock(token, utc);
                if (written && utc && zone == nullptr && written->GetTime().GetWholeSeconds() == startSecond) {
                    date = written->GetDate();
                } else {
                    if (written && utc) {
                        const tools::DateTime local = clock(*written);
                        if (local.GetTime().GetWholeSeconds() == localSecond) date = local.GetDate();
                    }
                    if (zone == nullptr) date += -localDays;
                }
                if (dates.size() < kMaxListEntries) {
                    dates.push_back(date);
                } else {
                    ++leftOut;
                }
            }
            from = semicolon + 1;
        }
    }
    if (dates.size() != before) SetDateList(*first, u"Exceptions", dates);
    return leftOut;
}

bool TwVCalendar::ParseRecurrenceRule(const TwVNode& rule, binding::XPropertyAccessor& recurrence,
                                      tools::Date start, ExpansionBudget* budget) {
    binding::UString decoded;
    GetDecodedText(decoded, rule);
    std::string text = decoded.ToBytes(kSystemCharset);
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // Every modifier must find its place in one recurrence: a list of
    // several days of the month, positions, months or times has none.
    switch (NextRuleChar(text)) {
    case 'D':
        SetU16(recurrence, u"Type", kDaily);
        if (ReadRuleInterval(recurrence, text) < 1) return false;
        break;
    case 'W': {
        int16_t interval = 1;
        (void)ReadRuleNumber(text, interval);
        if (interval < 1) return false;
        std::vector<uint16_t> days;
        for (int i = 0; i < 7; ++i) {
            std::string token = NextRuleToken(text);
            uint16_t code = 0;
            if (!GetMappedCode(std::string_view(token), WeekDayMappings, code)) {
                text.insert(0, token);
                break;
            }
            days.push_back(code);
        }
        // Without a day list, the start's weekday, as phones write it.
        if (days.empty()) days.push_back(static_cast<uint16_t>(start.GetDayOfWeek() + 1));
        // Only every week on exactly Monday to Friday is the working-days rule.
        std::vector<uint16_t> sorted = days;
        std::sort(sorted.begin(), sorted.end());
        if (interval == 1 && sorted == std::vector<uint16_t>{1, 2, 3, 4, 5}) {
            SetU16(recurrence, u"Type", kDaily);
            SetBool(recurrence, u"OnlyWeekDays", true);
        } else {
            SetU16(recurrence, u"Type", kWeekly);
            SetU16(recurrence, u"Frequency", static_cast<uint16_t>(interval));
            SetU16List(recurrence, u"WeekDays", days);
        }
        break;
    }
    case 'M': {
        char kind = NextRuleChar(text);
        // "M1" without its kind letter: by the day of the month.
        if (kind >= '0' && kind <= '9') {
            text.insert(0, 1, kind);
            kind = 'D';
        }
        if (kind != 'P' && kind != 'D') return false;
        const bool byPosition = kind == 'P';
        int16_t n = 1;
        if (!ReadRuleNumber(text, n)) n = 1;
        if (n < 1) return false;
        if (n % kMonthsPerYear == 0) {
            SetU16(recurrence, u"Type", kYearly);
            SetU16(recurrence, u"Frequency", static_cast<uint16_t>(n / kMonthsPerYear));
            SetU16(recurrence, u"Month", start.GetMonth());
        } else {
            SetU16(recurrence, u"Type", kMonthly);
            SetU16(recurrence, u"Frequency", static_cast<uint16_t>(n));
        }
        SetBool(recurrence, u"ByWeekDay", byPosition);
        if (byPosition) {
            // Without a position, the start's own: its week of the month,
            // the fifth being no last one (months without one have none).
            const uint16_t week = static_cast<uint16_t>((start.GetDay() + 6) / 7);
            uint16_t number = week > 4 ? TwRecurrency::kWeekNumberFifth : week;
            uint16_t day = static_cast<uint16_t>(start.GetDayOfWeek() + 1);
            std::string token = NextRuleToken(text);
            if (const std::optional<uint16_t> code = WeekNumberCode(token)) {
                number = *code;
                token = NextRuleToken(text);
                if (!GetMappedCode(std::string_view(token), WeekDayMappings, day)) return false;
            } else {
                text.insert(0, token);
            }
            SetU16(recurrence, u"WeekNumber", number);
            SetU16(recurrence, u"WeekDay", day);
        } else {
            int16_t day = static_cast<int16_t>(start.GetDay());
            (void)ReadRuleDay(text, day);
            if (day < 1 || day > 31) return false;
            SetU16(recurrence, u"DayOfMonth", static_cast<uint16_t>(day));
        }
        break;
    }
    case 'Y': {
        char kind = NextRuleChar(text);
        // "Y1" without its kind letter: every year on the start's date, and
        // nothing but the end may follow.
        const bool bare = kind >= '0' && kind <= '9';
        if (bare) {
            text.insert(0, 1, kind);
            kind = 'D';
        }
        int16_t n = 0;
        if ((kind != 'M' && kind != 'D') || !ReadRuleNumber(text, n) || n < 1) return false;
        SetBool(recurrence, u"ByWeekDay", false);
        SetU16(recurrence, u"Type", kYearly);
        SetU16(recurrence, u"Frequency", static_cast<uint16_t>(n));
        if (kind == 'M') {
            // Every n years in the month given (else the start's) on the start's day.
            int16_t month = static_cast<int16_t>(start.GetMonth());
            (void)ReadRuleNumber(text, month);
            if (month < 1 || month > 12) return false;
            SetU16(recurrence, u"Month", static_cast<uint16_t>(month));
            SetU16(recurrence, u"DayOfMonth", start.GetDay());
        } else if (int16_t day = 0; bare || !ReadRuleDay(text, day)) {
            // Without a day, the start's: every year on its date, as
            // birthdays are written.
            SetU16(recurrence, u"Month", start.GetMonth());
            SetU16(recurrence, u"DayOfMonth", start.GetDay());
        } else {
            // A day of the year is one date of the month only up to 28
            // February; later ones move with leap years.
            if (day < 1 || day > kLastDayOfYearWithOneDate) return false;
            const tools::Date date = tools::Date::FromDayNumber(tools::Date(2001, 1, 1).GetDayNumber() + day - 1);
            SetU16(recurrence, u"Month", date.GetMonth());
            SetU16(recurrence, u"DayOfMonth", date.GetDay());
        }
        break;
    }
    default:
        return false;
    }
    return ReadRuleEndDate(recurrence, text, start, budget);
}

binding::Reference<binding::XPropertyAccessor> TwVCalendar::AppendListElement(binding::XPropertyAccessor& owner,
                                                                              const binding::UString& name) {
    binding::Reference<binding::XInterface> ref;
    if (!owner.GetPropertyValue(name).GetInterface(ref)) return {};
    const auto list = binding::QueryInterfaceAs<objmodel::XPropertySetList>(ref.get(), objmodel::PropertySetListKey());
    if (!list) return {};
    binding::Reference<binding::XInterface> element;
    if (!list->InsertNewAt(list->GetCount()).GetInterface(element)) return {};
    return binding::QueryInterfaceAs<binding::XPropertyAccessor>(element.get(), binding::keys::kXPropertyAccessor);
}

char TwVCalendar::NextRuleChar(std::string& text) {
    text.erase(0, text.size() - tools::TrimLeading(text).size());
    if (text.empty()) return ' ';
    const char c = text.front();
    text.erase(0, 1);
    return c;
}

std::string TwVCalendar::NextRuleToken(std::string& text) {
    text.erase(0, text.size() - tools::TrimLeading(text).size());
    size_t end = 0;
    while (end < text.size() && !tools::IsBlank(text[end])) ++end;
    std::string token = text.substr(0, end);
    text.erase(0, end);
    return token;
}

bool TwVCalendar::ReadRuleNumber(std::string& text, int16_t& out) {
    std::string rest = text;
    const std::string token = NextRuleToken(rest);
    if (token.empty() || token.size() > 5) return false;
    int32_t value = 0;
    for (const char c : token) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > 0x7FFF) return false;
    out = static_cast<int16_t>(value);
    text = std::move(rest);
    return true;
}

int16_t TwVCalendar::ReadRuleInterval(binding::XPropertyAccessor& recurrence, std::string& text) {
    int16_t n = 1;
    if (!ReadRuleNumber(text, n)) n = 1;
    SetU16(recurrence, u"Frequency", static_cast<uint16_t>(n));
    return n;
}

bool TwVCalendar::ReadRuleEndDate(binding::XPropertyAccessor& recurrence, std::string& text, tools::Date start,
                                  ExpansionBudget* budget) {
    const std::string token = NextRuleToken(text);
    SetEndDate(recurrence, nullptr);
    // Only the end may follow what the rule's kind reads.
    if (!tools::TrimLeading(text).empty()) return false;
    if (token.empty()) return true;
    tools::Date end;
    if (token.front() != '#') {
        if (!ParseDateText(token, end)) return false;
        SetEndDate(recurrence, &end);
        return true;
    }
    uint16_t count = 0;
    if (!ParseCount(std::string_view(token).substr(1), count)) return false;
    // #0 repeats for ever; a count the budget cannot pay ends the import.
    if (count == 0 || (budget != nullptr && !budget->Take(count))) return true;
    // A count ends on the date of its last occurrence.
    TwRecurrency rule;
    CopyRule(recurrence, rule);
    uint64_t walked = 0;
    if (const std::optional<tools::Date> last = CountedEndDate(rule, start, count, walked)) {
        end = *last;
        SetEndDate(recurrence, &end);
    }
    return true;
}

std::optional<tools::Date> TwVCalendar::CountedEndDate(const TwRecurrency& rule, tools::Date start, uint32_t count,
                                                       uint64_t& walked) {
    if (count == 0) return std::nullopt;
    const tools::DateTime first(start, tools::Time(0));
    std::vector<tools::DateTime> found;
    const auto expand = [&](const tools::DateTime& from, const tools::DateTime& to, size_t maxCount) {
        found.clear();
        ExpandOccurrences(rule, first, from, to, found, maxCount);
        walked += found.size();
    };
    // Where the count runs past the search, the last occurrence it reaches.
    const auto lastReached = [&]() -> std::optional<tools::Date> {
        tools::DateTime last;
        if (!rule.GetPreviousOccurrence(first, kOccurrenceSearchEnd, last, true)) return std::nullopt;
        return last.GetDate();
    };

    const int64_t perBlock = start.IsValid() ? DaysPerBlock(rule) : 0;
    if (perBlock == 0) {
        // The expansion stops between periods, so it may pass the count.
        expand(first, kOccurrenceSearchEnd, count);
        if (found.empty()) return std::nullopt;
        return found[std::min<size_t>(count, found.size()) - 1].GetDate();
    }
    // Block 0 runs from the start to block 1 and may hold fewer days; each
    // later block holds perBlock, so the block of the count-th is known.
    const std::optional<tools::DateTime> second = BlockStart(rule, start, 1);
    expand(first, second.value_or(kOccurrenceSearchEnd), count);
    size_t inFirst = 0;
    while (inFirst < found.size() && (!second || found[inFirst] < *second)) ++inFirst;
    if (count <= inFirst) return found[count - 1].GetDate();
    if (!second) return lastReached();
    const uint64_t rest = count - inFirst;
    const int64_t index = 1 + static_cast<int64_t>((rest - 1) / perBlock);
    const std::optional<tools::DateTime> block = BlockStart(rule, start, index);
    const size_t within = static_cast<size_t>((rest - 1) % perBlock);
    if (!block) return lastReached();
    expand(*block, kOccurrenceSearchEnd, within + 1);
    if (found.size() <= within) return lastReached();
    return found[within].GetDate();
}

bool TwVCalendar::ParseDateText(std::string_view text, tools::Date& out) {
    if (text.size() < 8) return false;
    uint32_t value = 0;
    for (size_t i = 0; i < 8; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    if (text.size() > 8 && text[8] != 'T') return false;
    const tools::Date date(value);
    if (!date.IsValid()) return false;
    out = date;
    return true;
}

// ---- the exchange of events and tasks ------------------------------------

namespace {

using binding::Any;
using binding::Reference;
using binding::UString;
using binding::XPropertyAccessor;

constexpr std::string_view kVCalendar = "VCALENDAR";
constexpr std::string_view kVEvent = "VEVENT";
constexpr std::string_view kVTodo = "VTODO";
constexpr std::string_view kKeyName = "X-KEY";
constexpr std::string_view kXName = "X-NAME";
constexpr std::string_view kRunTime = "RUNTIME";
constexpr char16_t kUtc[] = u"UTC";
constexpr char16_t kClientRights[] = u"Client.Rights.";
constexpr uint16_t kMethodReply = 2;
constexpr uint16_t kMethodCancel = 3;
constexpr uint16_t kRoleOrganiser = 3;
constexpr uint16_t kStateNeedsAction = 1;
constexpr uint16_t kMailAlarm = 4;
constexpr uint16_t kAudioAlarm = 3;
constexpr uint16_t kDisplayAlarm = 1;
constexpr uint16_t kEqualOperator = 2;
constexpr int32_t kLongestZoneOffset = 14 * 3600;
constexpr int16_t kHighestPriority = 1;
constexpr int16_t kLowestPriority = 5;
// How much of a value a note quotes.
constexpr size_t kShownValueLength = 64;

// The start of a value as a note quotes it, never half a character.
std::string ShownValue(std::string_view text) {
    std::string shown(text.substr(0, kShownValueLength));
    if (shown.size() < text.size()) {
        while (!shown.empty() && (static_cast<uint8_t>(text[shown.size()]) & 0xC0) == 0x80) shown.pop_back();
    }
    return shown;
}
constexpr char kNobodyLeftOut[] = "an ATTENDEE without an address or a name was left out";

Reference<XPropertyAccessor> SetOf(const Any& any) {
    Reference<binding::XInterface> ref;
    if (!any.GetInterface(ref)) return {};
    return binding::QueryInterfaceAs<XPropertyAccessor>(ref.get(), binding::keys::kXPropertyAccessor);
}

Reference<objmodel::XPropertySetList> ListOf(const Any& any) {
    Reference<binding::XInterface> ref;
    if (!any.GetInterface(ref)) return {};
    return binding::QueryInterfaceAs<objmodel::XPropertySetList>(ref.get(), objmodel::PropertySetListKey());
}

// True when an ATTENDEE names someone: an address, or a name or calendar
// of its own beside it (ours write a participant without an address so),
// as find (key, name) finds those.
template <class Find>
bool NamesSomeone(const TwVNode& attendee, Find find) {
    const auto given = [](const TwVNode& node) {
        UString text;
        TwVCObjects::GetDecodedText(text, node);
        return !tools::Trim(text.View()).empty();
    };
    if (given(attendee)) return true;
    const TwVNode* keyNode = attendee.FindProperty(kKeyName);
    if (keyNode == nullptr) return false;
    UString key;
    TwVCObjects::GetDecodedText(key, *keyNode);
    for (const std::string_view name : {kXName, std::string_view("X-CALENDARURL")}) {
        if (const TwVNode* node = find(key, name); node != nullptr && given(*node)) return true;
    }
    return false;
}

// The key of a keyed property in the index of an item: its name in upper
// case (names match without regard to case), and its key's bytes.
std::string KeyedIndexKey(std::string_view name, std::string_view key) {
    std::string out;
    out.reserve(name.size() + 1 + key.size());
    for (const char c : name) out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    out.push_back('\n');
    out.append(key);
    return out;
}

// Elements of a list property, first first.
template <class Visit>
void ForEachElement(XPropertyAccessor& row, const char16_t* name, Visit visit) {
    const Reference<objmodel::XPropertySetList> list = ListOf(row.GetPropertyValue(name));
    if (!list) return;
    const int32_t count = list->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (const Reference<XPropertyAccessor> element = SetOf(list->GetAt(i))) visit(*element);
    }
}

Any StringAny(const UString& text) {
    Any any;
    any.SetString(text);
    return any;
}

bool GetText(XPropertyAccessor& set, const char16_t* name, UString& out) {
    return set.GetPropertyValue(name).GetString(out);
}

// Elements of a list property, last first, as the writer visits them.
template <class Visit>
void ForEachElementBackwards(XPropertyAccessor& row, const char16_t* name, Visit visit) {
    const Reference<objmodel::XPropertySetList> list = ListOf(row.GetPropertyValue(name));
    if (!list) return;
    for (int32_t i = list->GetCount(); i-- > 0;) {
        if (const Reference<XPropertyAccessor> element = SetOf(list->GetAt(i))) visit(*element);
    }
}

std::u16string Replaced(std::u16string_view text, char16_t from, char16_t to) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c == from) c = to;
    }
    return out;
}

bool Digits(std::string_view text, size_t from, size_t count, uint32_t& out) {
    out = 0;
    if (from + count > text.size()) return false;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    return true;
}

bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i];
        char16_t y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y) return false;
    }
    return true;
}

// Who stands behind an organiser: the calendar URL, and the mail address.
struct Organiser {
    UString url;
    UString address;
};

Organiser OrganiserOf(XPropertyAccessor& item) {
    Organiser who;
    if (const Reference<XPropertyAccessor> owner = SetOf(item.GetPropertyValue(u"Owner"))) {
        (void)GetText(*owner, u"ResourceUid", who.url);
        (void)GetText(*owner, u"Address", who.address);
    }
    return who;
}

// Mail URLs name an address, whose case does not count.
bool SameCalendarUrl(const UString& a, const UString& b) {
    if (IsSameScheduleUrl(a, b)) return true;
    constexpr std::u16string_view kMail = u"mailto:";
    return a.View().size() > kMail.size() && EqualsIgnoreAsciiCase(a.View().substr(0, kMail.size()), kMail) &&
           EqualsIgnoreAsciiCase(a.View(), b.View());
}

// The same calendar URL decides when both have one; the same address
// otherwise. Nobody matches an item without an owner.
bool SameOrganiser(const Organiser& imported, const Organiser& stored) {
    if (!imported.url.IsEmpty() && !stored.url.IsEmpty()) return SameCalendarUrl(imported.url, stored.url);
    return !imported.address.IsEmpty() && EqualsIgnoreAsciiCase(imported.address.View(), stored.address.View());
}

// True when who is the mail sender: its Address, or its "mailto:"
// ResourceUid, any case.
bool IsSender(XPropertyAccessor& who, const UString& sender) {
    UString text;
    if (GetText(who, u"Address", text) && !text.IsEmpty() && EqualsIgnoreAsciiCase(text.View(), sender.View())) {
        return true;
    }
    constexpr std::u16string_view kMail = u"mailto:";
    return GetText(who, u"ResourceUid", text) && text.View().size() > kMail.size() &&
           EqualsIgnoreAsciiCase(text.View().substr(0, kMail.size()), kMail) &&
           EqualsIgnoreAsciiCase(text.View().substr(kMail.size()), sender.View());
}

// Mail proves only its sender: a request or cancel must come from the
// item's organiser, a reply from the one participant it names.
bool SentByItsParty(XPropertyAccessor& row, int16_t method, const UString& sender) {
    if (method == kMethodReply) {
        const Reference<objmodel::XPropertySetList> answers = ListOf(row.GetPropertyValue(u"Participants"));
        const Reference<XPropertyAccessor> answer =
            answers && answers->GetCount() == 1 ? SetOf(answers->GetAt(0)) : Reference<XPropertyAccessor>();
        return answer && IsSender(*answer, sender);
    }
    const Reference<XPropertyAccessor> owner = SetOf(row.GetPropertyValue(u"Owner"));
    return owner && IsSender(*owner, sender);
}

void ClearList(XPropertyAccessor& set, const char16_t* name) {
    if (const Reference<objmodel::XPropertySetList> list = ListOf(set.GetPropertyValue(name))) list->RemoveAll();
}

void SetPropertyNames(XPropertyAccessor& descriptor, bool events) {
    binding::Sequence names;
    TwVCalendar::GetPropertyNames(names, events);
    Any any;
    any.SetSequence(names);
    descriptor.SetPropertyValue(u"PropertyNames", any);
}

// The one participant a reply carries, or null when it carries none or
// several.
Reference<XPropertyAccessor> ReplyAnswer(XPropertyAccessor& reply) {
    const Reference<objmodel::XPropertySetList> answers = ListOf(reply.GetPropertyValue(u"Participants"));
    return answers && answers->GetCount() == 1 ? SetOf(answers->GetAt(0)) : Reference<XPropertyAccessor>();
}

// The stored item's participant a reply answers for (the same calendar URL
// as its one participant), or null.
Reference<XPropertyAccessor> AnsweredEntry(XPropertyAccessor& reply, XPropertyAccessor& stored) {
    const Reference<XPropertyAccessor> answer = ReplyAnswer(reply);
    UString who;
    if (!answer || !GetText(*answer, u"ResourceUid", who) || who.IsEmpty()) return {};
    Reference<XPropertyAccessor> match;
    ForEachElementBackwards(stored, u"Participants", [&](XPropertyAccessor& p) {
        UString url;
        if (!match && GetText(p, u"ResourceUid", url) && url == who) match = Reference<XPropertyAccessor>(&p);
    });
    return match;
}

// Takes the state and notes of a reply's one participant into the stored
// item's entry for it. False when the reply names no single participant
// of the item.
bool ApplyReply(XPropertyAccessor& reply, objmodel::XCursor& found, XPropertyAccessor& stored) {
    found.editRow();
    const Reference<XPropertyAccessor> match = AnsweredEntry(reply, stored);
    if (!match) {
        found.cancelRowUpdate();
        return false;
    }
    const Reference<XPropertyAccessor> answer = ReplyAnswer(reply);
    match->SetPropertyValue(u"State", answer->GetPropertyValue(u"State"));
    match->SetPropertyValue(u"Notes", answer->GetPropertyValue(u"Notes"));
    (void)found.updateRow();
    return true;
}

// True when who stands for the importing user, whose calendar URL is
// userUrl: no organiser at all, or that calendar.
bool IsUsers(const Organiser& who, const UString& userUrl) {
    if (who.url.IsEmpty() && who.address.IsEmpty()) return true;
    return !who.url.IsEmpty() && !userUrl.IsEmpty() && SameCalendarUrl(who.url, userUrl);
}

TwImportPlan::Person PersonOf(XPropertyAccessor& who) {
    TwImportPlan::Person person;
    (void)GetText(who, u"Name", person.name);
    (void)GetText(who, u"Address", person.address);
    (void)GetText(who, u"ResourceUid", person.calendarUrl);
    return person;
}

// An organiser as a refusal names it.
std::string OrganiserText(const Organiser& who) {
    const UString& text = who.address.IsEmpty() ? who.url : who.address;
    return text.IsEmpty() ? std::string("nobody") : text.ToBytes(TwVCObjects::kSystemCharset);
}

// A date-time or date of the row, where its kind has that property.
std::optional<tools::DateTime> TimeOf(XPropertyAccessor& row, const char16_t* name) {
    const Reference<binding::XPropertyCatalog> info = row.GetInfo();
    if (!info || !info->HasPropertyByName(name)) return std::nullopt;
    const Any value = row.GetPropertyValue(name);
    tools::DateTime time;
    if (objmodel::FromAny(value, time) && time.GetDate().IsValid()) return time;
    tools::Date date;
    if (objmodel::FromAny(value, date) && date.IsValid()) return tools::DateTime(date, tools::Time(0, 0));
    return std::nullopt;
}

// The participants of an item of the user's own (organised by ownerUrl)
// whom the server tells of it: those with a calendar to update.
void TellParticipants(TwImportPlan& plan, XPropertyAccessor& item, const UString& ownerUrl) {
    ForEachElementBackwards(item, u"Participants", [&](XPropertyAccessor& p) {
        UString url;
        if (!GetBool(p, u"UpdateCalendar") || !GetText(p, u"ResourceUid", url) || url.IsEmpty() ||
            SameCalendarUrl(url, ownerUrl)) {
            return;
        }
        UString name;
        (void)GetText(p, u"Name", name);
        plan.AddTold(name, url);
    });
}

Reference<objmodel::XCalendarAccessFactory> FactoryOf(binding::XInterface* service) {
    auto factory = objmodel::Query<objmodel::XCalendarAccessFactory>(service, objmodel::CalendarAccessFactoryKey());
    if (!factory) throw binding::RbSystemException(UString(u"the calendar service opens no cursors"));
    return factory;
}

}  // namespace

// ---- cursors ----

void TwVCalendar::CreateItemCursor(Reference<objmodel::XCursor>& out, XPropertyAccessor& calendar, bool events,
                                   bool creation, bool clearFilter) {
    out.Clear();
    const Reference<binding::XInterface> manager =
        binding::ServiceManager::Instance().CreateInstance(UString(objmodel::kScheduleManagerService));
    const auto access = objmodel::Query<objmodel::XServiceAccess>(manager.get(), objmodel::ServiceAccessKey());
    if (!access) throw binding::RbSystemException(UString(u"the schedule manager is not available"));
    const Reference<objmodel::XServiceTimeZone> service = access->openService(Reference<XPropertyAccessor>(&calendar));
    if (!service) throw binding::RbSystemException(UString(u"the calendar cannot be opened"));
    service->setTimeZone(UString(kUtc));

    const Reference<XPropertyAccessor> configured =
        SetOf(calendar.GetPropertyValue(events ? u"EventCursorDescriptor" : u"TaskCursorDescriptor"));
    if (!configured) throw binding::IllegalArgumentException(UString(u"the calendar names no cursor"), 1);
    const Reference<XPropertyAccessor> descriptor = PrivateCursorDescriptor(configured);
    ClearList(*descriptor, u"Sorting");
    ClearList(*descriptor, u"Grouping");
    if (clearFilter) ClearList(*descriptor, u"Filter");
    SetPropertyNames(*descriptor, events);
    // Rows are only added through a cursor opened for creation; one opened
    // to read holds every item, more than one answer of the server carries.
    out = FactoryOf(service.get())
              ->openCalendar(descriptor, creation ? objmodel::open_mode::kLoadNothing : objmodel::open_mode::kLoadWhole);
}

void TwVCalendar::CreateContainerCursor(Reference<objmodel::XCursor>& out, binding::XInterface* service,
                                        const UString& containerType, const UString& containerUid, bool events,
                                        const TwPropertyQueryList& filter) {
    out.Clear();
    const auto zone = objmodel::Query<objmodel::XServiceTimeZone>(service, objmodel::ServiceTimeZoneKey());
    if (!zone) throw binding::IllegalArgumentException(UString(u"not a calendar service"), 1);
    zone->setTimeZone(UString(kUtc));

    TwObject::Ptr made = GetTwCursorDescriptorClass()->GetDefaultObject()->Clone();
    auto* descriptor = dynamic_cast<TwCursorDescriptor*>(made.get());
    if (descriptor == nullptr) throw binding::RbSystemException(UString(u"no cursor descriptor class"));
    descriptor->ContainerType = containerType;
    descriptor->ContainerUid.Set(containerUid);
    descriptor->Filter = filter;
    // Rows come by title, so the text of several items reads in that order.
    if (TwSortInfx* byTitle = descriptor->Sorting.Append()) {
        byTitle->PropertyName = UString(u"Title");
        byTitle->Ascending = 1;
    }
    descriptor->Flags = 2;
    Reference<XPropertyAccessor> wrapped;
    TwPropertySet::GetWrapper(wrapped, static_cast<binding::XInterface*>(nullptr), made.release(), 1);
    SetPropertyNames(*wrapped, events);
    out = FactoryOf(service)->openCalendar(wrapped, objmodel::open_mode::kLoadWhole);
}

// ---- writing ----

void TwVCalendar::ExportEvents(const Reference<objmodel::XCursor>& cursor) { WriteCalendar(cursor, kVEvent); }

void TwVCalendar::ExportTasks(const Reference<objmodel::XCursor>& cursor) { WriteCalendar(cursor, kVTodo); }

void TwVCalendar::WriteCalendar(const Reference<objmodel::XCursor>& cursor, std::string_view name) {
    if (!cursor || (name == kVTodo && mode_ == 2)) return;
    if (!cursor->moveFirst()) return;
    const Reference<XPropertyAccessor> row = cursor->getCurrentRow();
    if (!row) return;

    TwVNode* envelope = nullptr;
    if (mode_ == 1) {
        for (auto it = GetObjects().rbegin(); it != GetObjects().rend() && envelope == nullptr; ++it) {
            if (*it && (*it)->GetNameView() == kVCalendar) envelope = it->get();
        }
    }
    if (envelope == nullptr) {
        std::unique_ptr<TwVNode> made = TwVNode::Create(kVCalendar);
        AddStringProperty(*made, "PRODID", UString::FromBytes(kProductId, kSystemCharset));
        AddStringProperty(*made, "VERSION", UString::FromBytes(kVersion, kSystemCharset));
        envelope = made.get();
        GetObjects().push_back(std::move(made));
    }

    uint32_t total = 0;
    if (const auto position = objmodel::Query<objmodel::XCursorPosition>(cursor.get(), objmodel::CursorPositionKey())) {
        // Positions count from 0: the last row's is one less than the count.
        if (cursor->moveLast() && position->getPosition() >= 0) total = static_cast<uint32_t>(position->getPosition()) + 1;
        if (!cursor->moveFirst()) return;
    }
    uint32_t done = 0;
    do {
        TwVNode& item = envelope->AddProperty(name);
        WriteText(item, "X-TIMEZONEUID", u"TimeZoneUid", *row);
        if (name == kVEvent) {
            WriteZoneDescription(*row, item);
            WriteEvent(*row, item);
        } else {
            WriteTask(*row, item);
        }
        if (done < total) ++done;
        ReportProgress(done, total);
    } while (cursor->moveBy(1));
}

void TwVCalendar::WriteItemCommon(XPropertyAccessor& row, TwVNode& item) {
    WriteText(item, "UID", u"Uid", row);
    if (const Reference<XPropertyAccessor> owner = SetOf(row.GetPropertyValue(u"Owner"))) {
        bool write = OwnerAsAttendee == 0;
        if (OwnerAsAttendee == 1) {
            UString url;
            write = !GetText(*owner, u"ResourceUid", url) || url != UserCalendarUrl;
        }
        if (write) WriteParticipant(*owner, item);
    }
    WriteText(item, "SUMMARY", u"Title", row);
    WriteText(item, "DESCRIPTION", u"Description", row);
    WriteNumber(item, "PRIORITY", u"Priority", row);
    WriteMapped(item, "CLASS", u"AccessLevel", row, AccessLevelMappings);
    if (const Reference<binding::XPropertyCatalog> info = row.GetInfo(); info && info->HasPropertyByName(u"Method")) {
        WriteMapped(item, "X-METHOD", u"Method", row, ItemMethodMappings);
    }
    WriteBool(item, "X-ARCHIVED", u"Archived", row);
    if (UString categories; mode_ != 1 && GetText(row, u"Categories", categories)) {
        AddStringProperty(item, "CATEGORIES", UString(Replaced(categories.View(), u',', u';')));
    }
    // In list order, as the reader appends them: a round trip keeps it.
    ForEachElement(row, u"Participants", [&](XPropertyAccessor& p) { WriteParticipant(p, item); });
    ForEachElement(row, u"Links", [&](XPropertyAccessor& link) { WriteLink(link, item); });
}

void TwVCalendar::WriteEvent(XPropertyAccessor& row, TwVNode& item) {
    WriteItemCommon(row, item);
    WriteBool(item, "X-DAYEVENT", u"DayEvent", row);
    if (IsDayEvent(row)) {
        WriteDay(item, "START", u"StartDate", row, false);
        WriteDay(item, "DTSTART", u"StartDate", row, false);
        WriteDay(item, "DTEND", u"EndDate", row, true);
    } else {
        WriteDateTime(item, "START", u"StartDate", row);
        WriteDateTime(item, "DTSTART", u"StartDate", row);
        WriteDateTime(item, "DTEND", u"EndDate", row);
    }
    WriteMapped(item, "X-BUSYTYPE", u"BusyType", row, EventBusyTypeMappings);
    WriteText(item, "LOCATION", u"Location", row);
    WriteRecurrences(row, item);
    ForEachElementBackwards(row, u"Reminders", [&](XPropertyAccessor& reminder) { WriteAlarm(reminder, row, item); });
}

void TwVCalendar::WriteTask(XPropertyAccessor& row, TwVNode& item) {
    WriteItemCommon(row, item);
    WriteMapped(item, "X-TASKSTATE", u"TaskState", row, TaskStateMappings);
    WriteMapped(item, "X-COMPLETIONPERCENTAGE", u"CompletionPercentage", row, TaskComplPercMappings);
    if (mode_ == 1) WriteDate(item, "START", u"StartDate", row);
    WriteDate(item, "DTSTART", u"StartDate", row);
    WriteDate(item, "DUE", u"DueDate", row);
    WriteDate(item, "COMPLETED", u"CompletionDate", row);
    WriteDate(item, "X-CLOSEDATE", u"CloseDate", row);
}

void TwVCalendar::WriteParticipant(XPropertyAccessor& participant, TwVNode& item) {
    TwVNode* attendee = WriteTextAlways(item, "ATTENDEE", u"Address", participant);
    TwVNode* name = WriteText(item, "X-NAME", u"Name", participant);
    TwVNode* url = nullptr;
    if (UString uid; GetText(participant, u"ResourceUid", uid)) url = AddStringProperty(item, "X-CALENDARURL", MapString(uid));
    TwVNode* notes = WriteText(item, "X-NOTES", u"Notes", participant);
    TwVNode* update = WriteBool(item, "X-UPDATECALENDAR", u"UpdateCalendar", participant);
    WriteMapped(*attendee, "ROLE", u"Role", participant, ParticipantRoleMappings);
    WriteMapped(*attendee, "STATUS", u"State", participant, ReadParticipantStateMappings);
    const UString key = NewKey();
    for (TwVNode* node : {attendee, name, url, notes, update}) {
        if (node != nullptr) AddStringProperty(*node, kKeyName, key);
    }
}

void TwVCalendar::WriteLink(XPropertyAccessor& link, TwVNode& item) {
    TwVNode* url = WriteTextAlways(item, "URL", u"URL", link);
    TwVNode* name = WriteTextAlways(item, kXName, u"Name", link);
    const UString key = NewKey();
    AddStringProperty(*url, kKeyName, key);
    AddStringProperty(*name, kKeyName, key);
}

void TwVCalendar::WriteAlarm(XPropertyAccessor& reminder, XPropertyAccessor& row, TwVNode& item) {
    tools::DateTime start;
    int32_t offset = 0;
    // Without a start there is no run time to write.
    if (!objmodel::FromAny(row.GetPropertyValue(u"StartDate"), start) ||
        !objmodel::DurationFromAny(reminder.GetPropertyValue(u"Offset"), offset)) {
        return;
    }
    std::string runText = DateTimeText(AddDurationToDateTime(start, offset));
    // A day event's times are its wall clock wherever it is read.
    if (IsDayEvent(row)) runText.pop_back();
    const UString runTime = UString::FromBytes(runText, kSystemCharset);
    auto display = [&] {
        TwVNode& alarm = item.AddProperty("DALARM");
        AddStringProperty(alarm, kRunTime, runTime);
        WriteText(alarm, "DISPLAYSTRING", u"Title", row);
        ShareCharset(alarm);
    };
    switch (GetU16(reminder, u"Type")) {
    case kDisplayAlarm:
        display();
        break;
    case kAudioAlarm: {
        TwVNode& alarm = item.AddProperty("AALARM");
        AddStringProperty(alarm, kRunTime, runTime);
        if (TwVNode* audio = WriteText(alarm, "AUDIOCONTENT", u"Action", reminder)) audio->AddProperty("WAVE");
        ShareCharset(alarm);
        display();
        break;
    }
    case kMailAlarm: {
        TwVNode& alarm = item.AddProperty("MALARM");
        AddStringProperty(alarm, kRunTime, runTime);
        WriteText(alarm, "EMAIL", u"Action", reminder);
        WriteText(alarm, "NOTE", u"Title", row);
        ShareCharset(alarm);
        break;
    }
    default:
        break;
    }
}

UString TwVCalendar::NewKey() {
    std::string key = "K";
    key.append(std::to_string(KeyCounter++));
    return UString::FromBytes(key, kSystemCharset);
}

UString TwVCalendar::MapString(const UString& text) const {
    for (auto pair = UidTranslations.rbegin(); pair != UidTranslations.rend(); ++pair) {
        if (pair->first == text) return pair->second;
    }
    return text;
}

TwVNode* TwVCalendar::WriteText(TwVNode& item, std::string_view name, const char16_t* property,
                                XPropertyAccessor& row) {
    UString text;
    if (!GetText(row, property, text) || text.IsEmpty()) return nullptr;
    return AddStringProperty(item, name, text);
}

TwVNode* TwVCalendar::WriteTextAlways(TwVNode& item, std::string_view name, const char16_t* property,
                                      XPropertyAccessor& row) {
    if (TwVNode* written = WriteText(item, name, property, row)) return written;
    TwVNode& empty = item.AddProperty(name);
    empty.SetText("");
    return &empty;
}

TwVNode* TwVCalendar::WriteBool(TwVNode& item, std::string_view name, const char16_t* property,
                                XPropertyAccessor& row) {
    bool value = false;
    // A flag without a value is left out: writing FALSE would state what
    // the item does not say.
    if (!row.GetPropertyValue(property).GetBool(value)) return nullptr;
    TwVNode& node = item.AddProperty(name);
    node.SetText(value ? "TRUE" : "FALSE");
    return &node;
}

TwVNode* TwVCalendar::WriteNumber(TwVNode& item, std::string_view name, const char16_t* property,
                                  XPropertyAccessor& row) {
    uint16_t value = 0;
    if (!row.GetPropertyValue(property).GetUInt16(value)) return nullptr;
    TwVNode& node = item.AddProperty(name);
    node.SetTextOwned(std::to_string(value));
    return &node;
}

TwVNode* TwVCalendar::WriteMapped(TwVNode& item, std::string_view name, const char16_t* property,
                                  XPropertyAccessor& row, const TwCodeMapping* table) {
    uint16_t code = 0;
    UString word;
    if (!row.GetPropertyValue(property).GetUInt16(code) || !GetMappedText(code, table, word)) return nullptr;
    return AddStringProperty(item, name, word);
}

TwVNode* TwVCalendar::WriteDateTime(TwVNode& item, std::string_view name, const char16_t* property,
                                    XPropertyAccessor& row) {
    tools::DateTime value;
    if (!objmodel::FromAny(row.GetPropertyValue(property), value)) return nullptr;
    TwVNode& node = item.AddProperty(name);
    node.SetTextOwned(DateTimeText(value));
    return &node;
}

TwVNode* TwVCalendar::WriteDay(TwVNode& item, std::string_view name, const char16_t* property,
                               XPropertyAccessor& row, bool end) {
    tools::DateTime value;
    if (!objmodel::FromAny(row.GetPropertyValue(property), value)) return nullptr;
    const bool within = end && value.GetTime().GetWholeSeconds() != 0;
    TwVNode& node = item.AddProperty(name);
    node.SetTextOwned(DateText(value.GetDate() + (within ? 1 : 0)).substr(0, 8));
    return &node;
}

TwVNode* TwVCalendar::WriteDate(TwVNode& item, std::string_view name, const char16_t* property,
                                XPropertyAccessor& row) {
    tools::Date value;
    if (!objmodel::FromAny(row.GetPropertyValue(property), value)) return nullptr;
    TwVNode& node = item.AddProperty(name);
    node.SetTextOwned(DateText(value));
    return &node;
}

std::string TwVCalendar::DateTimeText(const tools::DateTime& dateTime) {
    const tools::Date date = dateTime.GetDate();
    const tools::Time time = dateTime.GetTime();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04u%02u%02uT%02d%02d%02dZ", static_cast<unsigned>(date.GetYear() % 10000),
                  static_cast<unsigned>(date.GetMonth()), static_cast<unsigned>(date.GetDay()),
                  static_cast<int>(time.GetHour() % 100), static_cast<int>(time.GetMinute()),
                  static_cast<int>(time.GetSecond()));
    return buffer;
}

// ---- reading ----

void TwVCalendar::ImportEvents(const Reference<objmodel::XCursor>& cursor) { ImportCalendar(cursor, kVEvent); }

void TwVCalendar::ImportTasks(const Reference<objmodel::XCursor>& cursor) { ImportCalendar(cursor, kVTodo); }

bool TwVCalendar::CheckVersion(std::string& why) const {
    // Other versions mean other things by the same names (a weekly rule of
    // 2.0 reads as a daily one here).
    for (const auto& object : GetObjects()) {
        UString version;
        if (!object || object->GetNameView() != kVCalendar || !GetPropertyString("VERSION", *object, version)) continue;
        const std::string text(tools::Trim(version.ToBytes(kSystemCharset)));
        if (text != kVersion) {
            why = "the calendar is of vCalendar version " + text + ", and only version 1.0 is read; nothing was imported";
            return false;
        }
    }
    return true;
}

void TwVCalendar::ImportCalendar(const Reference<objmodel::XCursor>& cursor, std::string_view name) {
    refused_ = 0;
    stored_ = 0;
    replaced_ = 0;
    unsure_ = {};
    leftOut_.clear();
    removed_ = 0;
    refusal_ = nullptr;
    if (SliceStart == 0) {
        budget_ = ExpansionBudget{ExpansionLimit};
        uidsRead_.clear();
        knownZonesGathered_ = false;
        describedClockZones_.clear();
    }
    if (!cursor || (name == kVTodo && mode_ == 2)) return;
    const Reference<XPropertyAccessor> row = cursor->getCurrentRow();
    if (!row) return;
    // Refused before anything is stored.
    if (std::string why; !CheckVersion(why)) {
        throw binding::InvalidValueException(UString::FromBytes(why, kSystemCharset));
    }

    uint32_t total = 0;
    for (const auto& object : GetObjects()) {
        if (object && object->GetNameView() == kVCalendar) total += static_cast<uint32_t>(object->CountProperties());
    }
    uint32_t done = 0;
    uint32_t read = SliceStart;
    uint32_t index = 0;
    uint32_t otherKind = 0;
    const TwVObjectList& objects = GetObjects();
    // The slice after the last one goes on where it ended.
    const SliceResume resume = std::exchange(resume_, SliceResume{});
    const bool resumed = SliceStart != 0 && resume.name == name && resume.index == SliceStart &&
                         resume.object < objects.size() && objects[resume.object].get() == resume.envelope &&
                         resume.envelope->CountProperties() == resume.properties;
    if (resumed) {
        index = SliceStart;
        done = resume.done;
    }
    const Reference<objmodel::XRowBatch> rowBatch =
        objmodel::Query<objmodel::XRowBatch>(cursor.get(), objmodel::RowBatchKey());
    // Cleared when the cursors cannot look a batch up: the items then go
    // one at a time.
    bool batching = static_cast<bool>(rowBatch);
    ImportBatch batch;
    const auto sendKept = [&] {
        if (batch.open) SendBatch(*cursor, *rowBatch, batch, read);
    };
    // Whatever stops the import, the rows kept before it are sent; the
    // failure that stopped it wins over the send's own.
    struct SendOnUnwind {
        const std::function<void()> send;
        ~SendOnUnwind() {
            try {
                send();
            } catch (...) {
            }
        }
    } sendOnUnwind{sendKept};
    for (size_t at = resumed ? resume.object : 0; at < objects.size(); ++at) {
        const auto& object = objects[at];
        if (!object || object->GetNameView() != kVCalendar) continue;
        CurrentMethod = 1;
        const bool goingOn = resumed && at == resume.object;
        if (!goingOn || zoneEnvelope_ != object.get()) ReadEnvelopeZone(*object);
        const auto& properties = object->GetProperties();
        for (size_t next = goingOn ? resume.property : 0; next < properties.size(); ++next) {
            const auto& property = properties[next];
            // Unsigned: an item before the slice wraps past its count.
            if (property->GetNameView() == name && index++ - SliceStart < SliceCount) {
                if (batching && !batch.open) {
                    batching = OpenBatch(*cursor, *rowBatch, properties, next, name, index - 1, batch);
                }
                if (batch.open && batch.firstRead == 0) batch.firstRead = read + 1;
                cursor->insertNewRow();
                UString uid;
                MakeUniqueId(uid);
                const UString freshUid = uid;
                row->SetPropertyValue(u"Uid", StringAny(uid));
                // The owner is left to the server (the importing user) unless
                // an organiser is read below.
                if (const auto defaults =
                        objmodel::Query<objmodel::XPropertyDefaults>(row.get(), objmodel::PropertyDefaultsKey())) {
                    defaults->setToDefault(UString(u"Owner"));
                }
                UString zoneUid(kUtc);
                (void)GetPropertyString("X-TIMEZONEUID", *property, zoneUid);
                row->SetPropertyValue(u"TimeZoneUid", StringAny(zoneUid));
                attendeesLeftOut_ = 0;
                exceptionsLeftOut_ = 0;
                itemNotes_.clear();
                leaveOut_ = false;
                if (name == kVEvent) {
                    if (!std::exchange(zoneProblemsNamed_, true)) {
                        for (const std::string& problem : zoneProblems_) leftOut_.push_back("the calendar's " + problem);
                    }
                    ReadEventInItsZone(*row, *property);
                } else {
                    ReadTask(*row, *property);
                }
                if (budget_.exhausted) {
                    cursor->cancelRowUpdate();
                    throw binding::InvalidValueException(UString::FromBytes(
                        "the import stopped after " + std::to_string(read) +
                            " items: their recurrence rules need more than " + std::to_string(budget_.limit) +
                            " steps of expansion, and nothing after was imported",
                        kSystemCharset));
                }
                ++read;
                UString title;
                UString description;
                if (GetText(*row, u"Title", title) && title.IsEmpty() && GetText(*row, u"Description", description)) {
                    std::u16string_view first = description.View();
                    if (const size_t lf = first.find(u'\n'); lf != std::u16string_view::npos) {
                        first = first.substr(0, lf);
                        if (!first.empty() && first.back() == u'\r') first.remove_suffix(1);
                    }
                    row->SetPropertyValue(u"Title", StringAny(UString(first)));
                }
                CheckStorable(*row, *property, read);
                NoteLeftOut(*row, read);
                if (leaveOut_) {
                    cursor->cancelRowUpdate();
                } else {
                    UString readUid;
                    const bool fresh = GetText(*row, u"Uid", readUid) && readUid == freshUid;
                    StoreImported(*cursor, *row, read, batch.open ? &batch : nullptr, fresh);
                }
                if (batch.open && index >= batch.end) SendBatch(*cursor, *rowBatch, batch, read);
                if (index - SliceStart == SliceCount) {
                    resume_ = {name, index, at, next + 1, object.get(), properties.size(), done + 1};
                    // Only the first slice walks on, to count the other kind.
                    if (SliceStart != 0) {
                        sendKept();
                        ReportProgress(done + 1, total);
                        if (refusal_) std::rethrow_exception(std::exchange(refusal_, nullptr));
                        return;
                    }
                }
            } else if (property->GetNameView() != name &&
                       (property->GetNameView() == kVEvent || property->GetNameView() == kVTodo)) {
                ++otherKind;
            }
            ++done;
            ReportProgress(done, total);
        }
    }
    sendKept();
    // Sliced imports name the other kind once, with the first slice.
    if (otherKind > 0 && SliceStart == 0 && !OtherKindTaken) {
        const bool tasks = name == kVEvent;
        leftOut_.push_back(std::to_string(otherKind) + (tasks ? " task" : " event") + (otherKind == 1 ? "" : "s") +
                           " of the file not imported: this import takes " + (tasks ? "events" : "tasks") + " only");
    }
    if (refusal_) std::rethrow_exception(std::exchange(refusal_, nullptr));
}

namespace {

// What a parsed item's text costs, roughly as its row on the wire: each
// value's characters and name.
size_t TextBytes(const TwVNode& node) {
    size_t bytes = node.GetNameView().size();
    switch (node.GetValueKind()) {
        case TwVValueKind::Text:
            bytes += std::char_traits<char>::length(node.GetText());
            break;
        case TwVValueKind::WideText:
            bytes += 2 * node.GetWideTextNarrowed().size();
            break;
        case TwVValueKind::Bytes:
            bytes += node.GetBytesSize();
            break;
        default:
            break;
    }
    for (const auto& child : node.GetProperties()) {
        if (child) bytes += TextBytes(*child);
    }
    return bytes;
}

// The uid an item's row takes: its last "UID" that is not empty (see
// ReadItemCommon); empty when it has none.
UString ItemUid(const TwVNode& item) {
    UString uid;
    for (const auto& property : item.GetProperties()) {
        if (!property || property->GetNameView() != "UID") continue;
        UString text;
        TwVCObjects::GetDecodedText(text, *property);
        if (!text.IsEmpty()) uid = std::move(text);
    }
    return uid;
}

}  // namespace

Reference<objmodel::XCursor> TwVCalendar::FindStored(objmodel::XCursor& cursor, const std::vector<UString>& uids) {
    const auto descriptors =
        objmodel::Query<objmodel::XCursorDescriptorFactory>(&cursor, objmodel::CursorDescriptorFactoryKey());
    const auto ownerPart = objmodel::Query<objmodel::XCursorOwner>(&cursor, objmodel::CursorOwnerKey());
    if (!descriptors || !ownerPart) return {};
    const Reference<XPropertyAccessor> descriptor = descriptors->createCursorDescriptor();
    const Reference<binding::XInterface> creator = ownerPart->getOwner();
    if (!descriptor || !creator) return {};
    // Alternatives of uids are looked up as such only by the rights layers
    // over a stored container; a layer above (occurrences, say) may read a
    // uid term as the one item it is about.
    if (uids.size() > 1) {
        UString type;
        (void)GetText(*descriptor, u"ContainerType", type);
        std::u16string_view rest = type.View();
        for (const std::u16string_view layer : {std::u16string_view(kClientRights), std::u16string_view(u"Rights.")}) {
            if (rest.substr(0, layer.size()) == layer) rest.remove_prefix(layer.size());
        }
        if (rest.empty() || rest.find(u'.') != std::u16string_view::npos) return {};
    }
    const Reference<objmodel::XPropertySetList> filter = ListOf(descriptor->GetPropertyValue(u"Filter"));
    if (!filter) return {};
    filter->RemoveAll();
    Any equal;
    equal.SetUInt16(kEqualOperator);
    for (const UString& uid : uids) {
        const Reference<XPropertyAccessor> term = SetOf(filter->InsertNewAt(filter->GetCount()));
        if (!term) return {};
        term->SetPropertyValue(u"PropertyName", StringAny(UString(u"Uid")));
        term->SetPropertyValue(u"Operator", equal);
        term->SetPropertyValue(u"Value", StringAny(uid));
    }
    // Any one of the terms: the items of the uids.
    if (uids.size() > 1) {
        uint16_t flags = 0;
        (void)descriptor->GetPropertyValue(u"Flags").GetUInt16(flags);
        Any any;
        any.SetUInt16(static_cast<uint16_t>(flags & ~TwQueryType::kAllTerms));
        descriptor->SetPropertyValue(u"Flags", any);
    }
    return FactoryOf(creator.get())->openCalendar(descriptor, objmodel::open_mode::kLoadOnce);
}

bool TwVCalendar::OpenBatch(objmodel::XCursor& cursor, objmodel::XRowBatch& rows, const TwVObjectList& properties,
                            size_t next, std::string_view name, uint32_t first, ImportBatch& batch) {
    batch = ImportBatch{};
    std::vector<UString> uids;
    uint32_t items = 0;
    size_t bytes = 0;
    for (size_t at = next; at < properties.size(); ++at) {
        const TwVNode* item = properties[at].get();
        if (item == nullptr || item->GetNameView() != name) continue;
        if (first + items - SliceStart >= SliceCount || items >= kMaxBatchItems) break;
        const size_t cost = TextBytes(*item);
        // One item alone goes however large it is.
        if (items > 0 && bytes + cost > kMaxBatchBytes) break;
        UString uid = ItemUid(*item);
        if (!uid.IsEmpty()) {
            // An item met again must see what the first one wrote.
            if (!batch.looked.insert(std::u16string(uid.View())).second) break;
            uids.push_back(std::move(uid));
        }
        bytes += cost;
        ++items;
    }
    if (items == 0) return true;
    if (!uids.empty()) {
        const auto position = [&]() -> Reference<objmodel::XCursorPosition> {
            batch.found = FindStored(cursor, uids);
            if (!batch.found) return {};
            return objmodel::Query<objmodel::XCursorPosition>(batch.found.get(), objmodel::CursorPositionKey());
        }();
        if (!position) {
            batch = ImportBatch{};
            return false;
        }
        for (bool on = batch.found->moveFirst(); on; on = batch.found->moveNext()) {
            const Reference<XPropertyAccessor> stored = batch.found->getCurrentRow();
            UString uid;
            // The first row of a uid, as a lookup of it alone stands on.
            if (stored && GetText(*stored, u"Uid", uid)) batch.rows.emplace(std::u16string(uid.View()), position->getPosition());
        }
    }
    batch.end = first + items;
    batch.open = true;
    rows.beginRowBatch();
    return true;
}

namespace {

// Whether the exception being handled is the server's refusal of a write
// (it answered), not a failure to reach it.
bool HandlingRefusal() {
    try {
        throw;
    } catch (const binding::AccessDeniedException&) {
        return true;
    } catch (const binding::InvalidValueException&) {
        return true;
    } catch (const binding::IllegalArgumentException&) {
        return true;
    } catch (const binding::DatabaseException&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Runs write; the refusal it raised, or null. Anything else (the server
// gone) leaves.
std::exception_ptr RefusalOf(const std::function<void()>& write) {
    try {
        write();
        return nullptr;
    } catch (...) {
        if (HandlingRefusal()) return std::current_exception();
        throw;
    }
}

// What a refusal said, as the notes tell it.
std::string RefusalReason(const std::exception_ptr& refusal) {
    std::string reason;
    try {
        std::rethrow_exception(refusal);
    } catch (const binding::Exception& e) {
        reason = e.Message().ToBytes(TwVCObjects::kSystemCharset);
    } catch (...) {
    }
    return reason.empty() ? "the server did not say why" : reason;
}

// Runs write, which sends rows (numbered first to last in the file) to the
// server. Left by anything but a refusal (the server gone, its answer
// lost), the rows are told as maybe stored: the server may have stored them
// before its answer was lost.
template <typename Write>
auto WriteRows(TwVCalendar::UnsureRows& unsure, uint32_t rows, uint32_t first, uint32_t last, Write&& write)
    -> decltype(write()) {
    try {
        return write();
    } catch (...) {
        if (rows > 0 && !HandlingRefusal()) {
            unsure.first = unsure.count == 0 ? first : std::min(unsure.first, first);
            unsure.last = std::max(unsure.last, last);
            unsure.count += rows;
        }
        throw;
    }
}

}  // namespace

void TwVCalendar::SendBatch(objmodel::XCursor& cursor, objmodel::XRowBatch& rows, ImportBatch& batch,
                            uint32_t lastRead) {
    ImportBatch done = std::exchange(batch, ImportBatch{});
    WriteRows(unsure_, static_cast<uint32_t>(done.kept.size()), done.firstRead, lastRead,
              [&] { SendNewRows(cursor, rows, done, lastRead); });
    if (!done.replacing) return;
    const auto replacements = objmodel::Query<objmodel::XRowBatch>(done.replacing.get(), objmodel::RowBatchKey());
    if (!replacements) return;
    const auto sendReplacements = [&](auto&& send) {
        return WriteRows(unsure_, done.replaced, done.firstRead, lastRead, send);
    };
    const std::exception_ptr thisRefusal =
        RefusalOf([&] { (void)sendReplacements([&] { return replacements->sendRowBatch(); }); });
    if (!thisRefusal) {
        stored_ += done.replaced;
        replaced_ += done.replaced;
        return;
    }
    if (!refusal_) refusal_ = thisRefusal;
    // The write names no row it refused: each goes again alone, and the
    // server's answer to it counts.
    const auto taken = static_cast<uint32_t>(
        std::max<int32_t>(0, sendReplacements([&] { return replacements->sendRefusedRowsSingly(); })));
    const uint32_t storedNow = std::min(taken, done.replaced);
    stored_ += storedNow;
    replaced_ += storedNow;
    refused_ += done.replaced - storedNow;
    if (storedNow < done.replaced) {
        leftOut_.push_back("items " + std::to_string(done.firstRead) + " to " + std::to_string(lastRead) + ": " +
                           std::to_string(done.replaced - storedNow) + " of " + std::to_string(done.replaced) +
                           " replacements not stored: " + RefusalReason(thisRefusal));
    }
}

void TwVCalendar::SendNewRows(objmodel::XCursor& cursor, objmodel::XRowBatch& rows, const ImportBatch& done,
                              uint32_t lastRead) {
    const auto kept = static_cast<uint32_t>(done.kept.size());
    const std::exception_ptr thisRefusal = RefusalOf([&] { (void)rows.sendRowBatch(); });
    if (!thisRefusal) {
        stored_ += kept;
        return;
    }
    // Only refusals are counted here; anything else (the server gone) has
    // left already.
    if (!refusal_) refusal_ = thisRefusal;
    // The server stored what it did not refuse: those rows it has now.
    std::unordered_set<std::u16string> found;
    if (const Reference<objmodel::XCursor> stored = kept > 0 ? FindStored(cursor, done.kept) : Reference<objmodel::XCursor>()) {
        for (bool on = stored->moveFirst(); on; on = stored->moveNext()) {
            UString uid;
            if (const Reference<XPropertyAccessor> row = stored->getCurrentRow(); row && GetText(*row, u"Uid", uid)) {
                found.insert(std::u16string(uid.View()));
            }
        }
    }
    uint32_t storedNow = 0;
    for (const UString& uid : done.kept) storedNow += found.count(std::u16string(uid.View())) != 0 ? 1 : 0;
    stored_ += storedNow;
    refused_ += kept - storedNow;
    leftOut_.push_back("items " + std::to_string(done.firstRead) + " to " + std::to_string(lastRead) + ": " +
                       std::to_string(kept - storedNow) + " of " + std::to_string(kept) +
                       " new items not stored: " + RefusalReason(thisRefusal));
}

void TwVCalendar::NoteItem(std::string text) {
    // Every note is kept: each comes from a line of the file, so they cost
    // no more than it, and a report counts all it cannot list.
    itemNotes_.push_back(std::move(text));
}

void TwVCalendar::NoteLeftOut(XPropertyAccessor& row, uint32_t item) {
    if (attendeesLeftOut_ == 0 && exceptionsLeftOut_ == 0 && itemNotes_.empty()) return;
    UString title;
    (void)GetText(row, u"Title", title);
    std::string text = "item " + std::to_string(item) + " \"" + title.ToBytes(kSystemCharset) + "\":";
    const auto add = [&text](size_t count, const char* what) {
        if (count == 0) return;
        text.append(" ").append(std::to_string(count)).append(" ").append(what);
        text.append(" past the first ").append(std::to_string(kMaxListEntries)).append(" left out;");
    };
    add(attendeesLeftOut_, "attendees");
    add(exceptionsLeftOut_, "exception dates");
    for (const std::string& note : itemNotes_) text.append(" ").append(note).append(";");
    text.pop_back();
    leftOut_.push_back(std::move(text));
}

namespace {

// A text of a set (and of the sets and lists it holds, depth levels down)
// longer than a stored text holds: its name and its encoded size.
struct LongText {
    std::string name;
    size_t bytes = 0;
};

void FindLongText(XPropertyAccessor& set, int depth, const std::string& prefix, LongText& found) {
    const Reference<binding::XPropertyCatalog> info = set.GetInfo();
    if (!info) return;
    const binding::Sequence properties = info->GetProperties();
    if (properties.ElementType() != binding::PropertyType()) return;
    for (size_t i = 0; i < properties.Length() && found.bytes == 0; ++i) {
        const UString& name = properties.Element<binding::Property>(i).name;
        const Any value = set.GetPropertyValue(name);
        const std::string shown = prefix + name.ToBytes(TwVCObjects::kSystemCharset);
        if (UString text; value.GetString(text)) {
            if (const size_t bytes = EncodedUStringSize(text); bytes > kMaxEncodedUStringBytes) found = {shown, bytes};
        } else if (depth == 0) {
            continue;
        } else if (const Reference<objmodel::XPropertySetList> list = ListOf(value)) {
            for (int32_t k = 0; k < list->GetCount() && found.bytes == 0; ++k) {
                if (const Reference<XPropertyAccessor> element = SetOf(list->GetAt(k))) {
                    FindLongText(*element, depth - 1, shown + " " + std::to_string(k + 1) + ": ", found);
                }
            }
        } else if (const Reference<XPropertyAccessor> inner = SetOf(value)) {
            FindLongText(*inner, depth - 1, shown + ": ", found);
        }
    }
}

// The largest text of a parsed item, in bytes: no text of its row is
// longer than three bytes for each of them, and a few more.
size_t LargestText(const TwVNode& node) {
    size_t largest = node.GetValueKind() == TwVValueKind::Text       ? std::char_traits<char>::length(node.GetText())
                     : node.GetValueKind() == TwVValueKind::WideText ? node.GetWideTextNarrowed().size()
                                                                     : 0;
    for (const auto& child : node.GetProperties()) {
        if (child) largest = std::max(largest, LargestText(*child));
    }
    return largest;
}

std::string Thousands(size_t value) {
    std::string digits = std::to_string(value);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

}  // namespace

void TwVCalendar::CheckStorable(XPropertyAccessor& row, const TwVNode& node, uint32_t item) {
    if (leaveOut_) return;
    // A mailto: or so more than the file's own text.
    constexpr size_t kMadeUpBytes = 64;
    LongText longText;
    if (LargestText(node) * 3 + kMadeUpBytes > kMaxEncodedUStringBytes) {
        constexpr int kDepth = 2;
        FindLongText(row, kDepth, std::string(), longText);
    }
    if (longText.bytes > 0) {
        leaveOut_ = true;
        NoteItem("its text " + longText.name + " takes " + Thousands(longText.bytes) + " bytes, more than the " +
                 Thousands(kMaxEncodedUStringBytes) + " a stored text holds, so the item was left out");
        return;
    }
    if (CurrentMethod == kMethodReply || CurrentMethod == kMethodCancel) return;
    UString uid;
    if (!GetText(row, u"Uid", uid)) return;
    const auto [first, added] = uidsRead_.emplace(std::u16string(uid.View()), item);
    if (added) return;
    leaveOut_ = true;
    NoteItem("its UID \"" + ShownValue(uid.ToBytes(kSystemCharset)) + "\" was read before, from item " +
             std::to_string(first->second) + ", so this second copy was left out");
}

void TwVCalendar::StoreImported(objmodel::XCursor& cursor, XPropertyAccessor& row, uint32_t item, ImportBatch* batch,
                                bool freshUid) {
    const auto descriptors =
        objmodel::Query<objmodel::XCursorDescriptorFactory>(&cursor, objmodel::CursorDescriptorFactoryKey());
    const auto ownerPart = objmodel::Query<objmodel::XCursorOwner>(&cursor, objmodel::CursorOwnerKey());
    if (!descriptors || !ownerPart) return;
    const bool mail = !SenderAddress.IsEmpty();
    // What the row would do, for a plan.
    TwImportPlan::Item planned;
    if (Plan != nullptr) {
        planned.method = CurrentMethod;
        (void)GetText(row, u"Uid", planned.uid);
        (void)GetText(row, u"Title", planned.title);
        planned.start = TimeOf(row, u"StartDate");
        planned.end = TimeOf(row, u"EndDate");
        if (!planned.end) planned.end = TimeOf(row, u"DueDate");
        const Reference<XPropertyAccessor> who =
            CurrentMethod == kMethodReply ? ReplyAnswer(row) : SetOf(row.GetPropertyValue(u"Owner"));
        if (who) planned.who = PersonOf(*who);
    }
    const auto plan = [&](TwImportPlan::Action action) {
        planned.action = action;
        Plan->Add(std::move(planned));
        cursor.cancelRowUpdate();
    };
    const auto refuse = [&](std::string why) {
        ++refused_;
        if (Plan != nullptr) {
            planned.why = std::move(why);
            plan(TwImportPlan::Action::kRefuse);
        } else {
            cursor.cancelRowUpdate();
        }
    };
    // Without the user's own calendar nothing tells what would act for him.
    if (mail && UserCalendarUrl.IsEmpty()) {
        refuse("your calendar's address is not known, so nothing is taken from mail");
        return;
    }
    if (mail && !SentByItsParty(row, CurrentMethod, SenderAddress)) {
        refuse(CurrentMethod == kMethodReply ? "the participant it answers for is not its sender"
                                             : "the organiser it names is not its sender");
        return;
    }
    Organiser imported = OrganiserOf(row);
    // Without an organiser the rows are the importing user's own.
    const bool importedOwn = IsUsers(imported, UserCalendarUrl);
    if (imported.url.IsEmpty() && imported.address.IsEmpty()) imported.url = UserCalendarUrl;
    // Mail proves no sender: an item of the user's own would be sent on
    // to its participants in the user's name.
    if (mail && CurrentMethod != kMethodReply && importedOwn) {
        refuse("it names you as the organiser, and mail never acts for you");
        return;
    }
    // The cursor's descriptor, filtered to the imported uid: the container
    // the item is looked up and replaced through. A new row of a batch
    // needs neither, and most rows of a large import are such.
    Reference<XPropertyAccessor> descriptor;
    Reference<objmodel::XCalendarAccessFactory> factory;
    const auto describe = [&]() -> bool {
        if (descriptor) return true;
        const Reference<XPropertyAccessor> made = descriptors->createCursorDescriptor();
        const Reference<binding::XInterface> creator = ownerPart->getOwner();
        if (!made || !creator) return false;
        const Reference<objmodel::XPropertySetList> filter = ListOf(made->GetPropertyValue(u"Filter"));
        if (!filter) return false;
        filter->RemoveAll();
        const Reference<XPropertyAccessor> term = SetOf(filter->InsertNewAt(0));
        if (!term) return false;
        term->SetPropertyValue(u"PropertyName", StringAny(UString(u"Uid")));
        Any equal;
        equal.SetUInt16(kEqualOperator);
        term->SetPropertyValue(u"Operator", equal);
        term->SetPropertyValue(u"Value", row.GetPropertyValue(u"Uid"));
        factory = FactoryOf(creator.get());
        descriptor = made;
        return true;
    };
    UString uid;
    (void)GetText(row, u"Uid", uid);
    // The batch looked the item up already; a made uid names nothing stored.
    const bool looked = batch != nullptr && (freshUid || batch->looked.count(std::u16string(uid.View())) != 0);
    Reference<objmodel::XCursor> found;
    bool exists = false;
    if (looked) {
        const auto row = batch->rows.find(std::u16string(uid.View()));
        if (row != batch->rows.end() && batch->found) {
            found = batch->found;
            const auto position =
                objmodel::Query<objmodel::XCursorPosition>(found.get(), objmodel::CursorPositionKey());
            exists = position && position->moveToPosition(row->second);
        }
    } else {
        if (!describe()) return;
        found = factory->openCalendar(descriptor, objmodel::open_mode::kLoadOnce);
        exists = found && found->moveFirst();
    }
    const Reference<XPropertyAccessor> stored = exists ? found->getCurrentRow() : Reference<XPropertyAccessor>();

    // So is a stored item without one (an earlier import of such a row):
    // importing its export again replaces it.
    Organiser storedBy;
    bool storedOwn = false;
    if (stored) {
        storedBy = OrganiserOf(*stored);
        storedOwn = IsUsers(storedBy, UserCalendarUrl);
        if (storedBy.url.IsEmpty() && storedBy.address.IsEmpty()) storedBy.url = UserCalendarUrl;
    }
    // Mail may name the stored organiser's calendar URL beside the sender's
    // own address: a change or cancel of a stored item must come from the
    // organiser it has stored, and never touches the user's own.
    if (stored && mail && CurrentMethod != kMethodReply) {
        const Reference<XPropertyAccessor> owner = SetOf(stored->GetPropertyValue(u"Owner"));
        if (storedOwn) {
            refuse("it would change an item you organise");
            return;
        }
        if (!owner || !IsSender(*owner, SenderAddress)) {
            refuse("the item is organised by " + OrganiserText(storedBy));
            return;
        }
    }

    if (CurrentMethod == kMethodReply) {
        // A reply for an item that is not there changes nothing.
        if (!stored) {
            cursor.cancelRowUpdate();
            return;
        }
        const Reference<XPropertyAccessor> entry = AnsweredEntry(row, *stored);
        UString entryUrl;
        if (mail && !storedOwn) {
            refuse("a reply is taken only into an item you organise");
        } else if (!entry) {
            refuse("it names no single participant of the item");
        } else if (mail && !IsSender(*entry, SenderAddress)) {
            // The reply's own calendar URL is only what the mail says.
            refuse("the participant it answers for is not its sender");
        } else if (mail && GetText(*entry, u"ResourceUid", entryUrl) && !UserCalendarUrl.IsEmpty() &&
                   SameCalendarUrl(entryUrl, UserCalendarUrl)) {
            refuse("it answers in your name");
        } else if (Plan != nullptr) {
            planned.state = GetU16(*ReplyAnswer(row), u"State");
            planned.own = storedOwn;
            (void)GetText(*stored, u"Title", planned.title);
            if (storedOwn) TellParticipants(*Plan, *stored, storedBy.url);
            plan(TwImportPlan::Action::kAnswer);
        } else {
            if (WriteRows(unsure_, 1, item, item, [&] { return ApplyReply(row, *found, *stored); })) {
                ++stored_;
                ++replaced_;
            } else {
                ++refused_;
            }
            // The imported row itself is not stored.
            cursor.cancelRowUpdate();
        }
        return;
    }
    if (CurrentMethod == kMethodCancel) {
        if (!stored) {
            cursor.cancelRowUpdate();
        } else if (!SameOrganiser(imported, storedBy)) {
            refuse("it is not from the item's organiser");
        } else if (Plan != nullptr) {
            (void)GetText(*stored, u"Title", planned.title);
            planned.start = TimeOf(*stored, u"StartDate");
            planned.end = TimeOf(*stored, u"EndDate");
            planned.own = storedOwn;
            if (storedOwn) TellParticipants(*Plan, *stored, storedBy.url);
            plan(TwImportPlan::Action::kRemove);
        } else {
            if (found->deleteRow()) ++removed_;
            // Nor does a cancel store its row.
            cursor.cancelRowUpdate();
        }
        return;
    }
    if (!stored) {
        if (Plan != nullptr) {
            planned.own = importedOwn;
            if (importedOwn) TellParticipants(*Plan, row, imported.url);
            plan(TwImportPlan::Action::kAdd);
        } else if (batch != nullptr) {
            // A batch's rows are counted when its write is answered.
            if (cursor.updateRow()) batch->kept.push_back(uid);
        } else if (WriteRows(unsure_, 1, item, item, [&] { return cursor.updateRow(); })) {
            ++stored_;
        }
        return;
    }
    if (!SameOrganiser(imported, storedBy)) {
        refuse("your calendar holds an item of that uid organised by " + OrganiserText(storedBy));
        return;
    }
    if (Plan != nullptr) {
        (void)GetText(*stored, u"Title", planned.storedTitle);
        planned.storedStart = TimeOf(*stored, u"StartDate");
        planned.storedEnd = TimeOf(*stored, u"EndDate");
        if (!planned.storedEnd) planned.storedEnd = TimeOf(*stored, u"DueDate");
        planned.own = storedOwn;
        if (storedOwn) {
            // Those it keeps hear of the change, those it drops of a cancel.
            TellParticipants(*Plan, row, storedBy.url);
            TellParticipants(*Plan, *stored, storedBy.url);
        }
        plan(TwImportPlan::Action::kReplace);
        return;
    }
    // The replacement goes past the client layer; the server still asks for
    // full rights on that path. A batch keeps its replacements in one such
    // cursor, sent with the batch.
    Reference<objmodel::XCursor> replacing = batch != nullptr ? batch->replacing : Reference<objmodel::XCursor>();
    if (!replacing) {
        if (!describe()) return;
        UString type;
        (void)GetText(*descriptor, u"ContainerType", type);
        std::u16string changed(type.View());
        if (const size_t at = changed.find(kClientRights); at != std::u16string::npos) {
            changed.erase(at, std::char_traits<char16_t>::length(kClientRights));
        }
        descriptor->SetPropertyValue(u"ContainerType", StringAny(UString(changed)));
        replacing = factory->openCalendar(descriptor, objmodel::open_mode::kLoadNothing);
        const auto keeps =
            batch != nullptr ? objmodel::Query<objmodel::XRowBatch>(replacing.get(), objmodel::RowBatchKey())
                             : Reference<objmodel::XRowBatch>();
        if (keeps) {
            keeps->beginRowBatch();
            batch->replacing = replacing;
        }
    }
    if (const auto copy = objmodel::Query<objmodel::XItemCopy>(replacing.get(), objmodel::ItemCopyKey())) {
        replacing->insertNewRow();
        copy->copyCurrentFrom(Reference<binding::XInterface>(&cursor));
        // A batch's replacements are counted when their write is answered.
        const bool kept = batch != nullptr && batch->replacing;
        if (WriteRows(unsure_, kept ? 0 : 1, item, item, [&] { return replacing->updateRow(); })) {
            if (kept) {
                ++batch->replaced;
            } else {
                ++stored_;
                ++replaced_;
            }
        }
    }
    cursor.cancelRowUpdate();
}

namespace {

// Marks the item whose keyed properties FindKeyed may index, while one
// item is read.
class ReadingItem {
public:
    ReadingItem(const TwVNode*& slot, bool& made, const TwVNode& item) : slot_(slot), made_(made) {
        slot_ = &item;
        made_ = false;
    }
    ~ReadingItem() {
        slot_ = nullptr;
        made_ = false;
    }
    ReadingItem(const ReadingItem&) = delete;
    ReadingItem& operator=(const ReadingItem&) = delete;

private:
    const TwVNode*& slot_;
    bool& made_;
};

}  // namespace

const TwVNode* TwVCalendar::FindKeyed(const UString& key, const TwVNode& item, std::string_view name) {
    // Outside an item's read the tree may be another at the same address.
    if (readingItem_ != &item) return FindObjectByKey(key, item, name);
    if (!keyedMade_) {
        // One pass over the item: a lookup per attendee would read every
        // property of the item again, the square of a long list.
        keyed_.clear();
        keyedMade_ = true;
        for (const auto& child : item.GetProperties()) {
            const TwVNode* keyNode = child->FindProperty(kKeyName);
            if (keyNode == nullptr) continue;
            UString decoded;
            GetDecodedText(decoded, *keyNode);
            // The first of a name and key wins, as a walk finds it.
            keyed_.emplace(KeyedIndexKey(child->GetNameView(), decoded.ToBytes(kTreeCharset)), child.get());
        }
    }
    const auto found = keyed_.find(KeyedIndexKey(name, key.ToBytes(kTreeCharset)));
    return found != keyed_.end() ? found->second : nullptr;
}

void TwVCalendar::ReadEvent(XPropertyAccessor& row, const TwVNode& item) {
    const ReadingItem reading(readingItem_, keyedMade_, item);
    TimeRead start;
    TimeRead end;
    bool dayEventGiven = false;
    readingDays_ = false;
    daysInUtc_ = false;
    for (const auto& property : item.GetProperties()) {
        if (ReadItemCommon(row, *property, item)) continue;
        const std::string_view name = property->GetNameView();
        if (name == "DTSTART" || name == "START") {
            ReadEventTime(u"StartDate", row, *property, start);
        } else if (name == "DTEND") {
            ReadEventTime(u"EndDate", row, *property, end);
        } else if (name == "X-BUSYTYPE") {
            ReadMapped(u"BusyType", row, *property, EventBusyTypeMappings);
        } else if (name == "LOCATION") {
            ReadText(u"Location", row, *property);
        } else if (name == "X-DAYEVENT") {
            dayEventGiven = ReadBool(u"DayEvent", row, *property) || dayEventGiven;
        }
    }
    CompleteEventTimes(row, start, end, dayEventGiven);
    ReadAlarms(row, item);
    std::vector<std::string> unread;
    bool varies = false;
    const int localDays = RuleLocalDays(row, item, start.utc, varies);
    // Ours write a rule's end as the end of its last day; other writers
    // give the moment after which nothing occurs.
    UString named;
    const MomentReader untilMoment = ownEnvelope_ || GetPropertyString("X-TIMEZONEUID", item, named)
                                         ? MomentReader()
                                         : MomentReader([this](std::string_view text) { return ReadItemTime(text); });
    // A whole day's rules count its own dates; a UTC time names the day
    // the file's clock shows there.
    const ClockReader fileClock =
        readingDays_ ? ClockReader([this](const tools::DateTime& utc) { return DayClock(utc, true, true); })
        : KeepsItsZonesDays(item) ? ClockReader()
                                  : ClockReader([this, startUtc = start.utc](const tools::DateTime& utc) {
                                        return FileClock(utc, startUtc);
                                    });
    exceptionsLeftOut_ =
        ReadRecurrences(item, row, &budget_, &unread, localDays, nullptr, untilMoment, fileClock, ownEnvelope_);
    const Reference<objmodel::XPropertySetList> rules = ListOf(row.GetPropertyValue(u"Recurrencies"));
    // A series kept in UTC would move on the file's clock where its
    // daylight time begins or ends, or the calendar's where its own does.
    bool clockMoves =
        !readingDays_ && rules && rules->GetCount() > 0 && SeriesMeetsClockChange(row, *rules, start.utc);
    // UTC days cannot hold a rule, or the file's other offset moves it, or
    // its clock: the item lives in the zone whose days and clock the file
    // has, which keeps them.
    if (rules && (!unread.empty() || (varies && rules->GetCount() > 0) || clockMoves) && !budget_.exhausted) {
        tools::DateTime local;
        const TwTimeZone* zone = ZoneOfFileDays(row, item, start.utc);
        if (zone != nullptr && objmodel::FromAny(row.GetPropertyValue(u"StartDate"), local)) {
            const tools::Date utcDate = local.GetDate();
            zone->ToLocalTime(local);
            rules->RemoveAll();
            unread.clear();
            varies = false;
            clockMoves = false;
            row.SetPropertyValue(u"TimeZoneUid", StringAny(zone->Uid));
            exceptionsLeftOut_ = ReadRecurrences(item, row, &budget_, &unread, local.GetDate() - utcDate, zone,
                                                 untilMoment, {}, ownEnvelope_);
        }
    }
    for (const std::string& rule : unread) {
        NoteItem("RRULE \"" + rule + "\" cannot be kept as written, so the item was stored as a single occurrence");
    }
    if (varies && rules && rules->GetCount() > 0) {
        NoteItem("its series keeps the start's time of day in UTC, so under the file's other UTC offset it falls on "
                 "another day");
    } else if (clockMoves && rules->GetCount() > 0) {
        NoteItem(std::string("its series keeps the start's time of day in UTC, so its local time moves by an hour "
                             "where the ") +
                 (ReadInCalendarZone(start.utc) ? "calendar's" : "file's") + " daylight time begins or ends");
    }
    if (start.skipped > 0 && !readingDays_) {
        const bool series = rules && rules->GetCount() > 0;
        NoteItem(start.written + " falls in the " + std::to_string(start.skipped / 60) +
                 " minutes the clock skips that night, so the item starts that much later, keeping its length" +
                 (series ? "; its series keeps that time of day" : ""));
    }
}

namespace {

// The first UTC moment after utcStart at which the zone shows another
// offset than then: the next beginning of one of its periods of another
// offset (a beginning is a local time on its own period's clock).
std::optional<tools::DateTime> NextOffsetChange(const TwTimeZone& zone, const tools::DateTime& utcStart) {
    tools::DateTime local = utcStart;
    zone.ToLocalTime(local);
    const int32_t offset = DurationBetween(utcStart, local).GetSeconds();
    std::optional<tools::DateTime> change;
    for (uint16_t i = 0; i < zone.TimeZoneInfos.Count(); ++i) {
        const TwTimeZoneInfo* info = zone.TimeZoneInfos.At(i);
        if (info == nullptr || info->Offset.GetSeconds() == offset) continue;
        const tools::DateTime from = AddDurationToDateTime(utcStart, info->Offset);
        const TwRecurrency* rule = info->StartRecurrencies.Count() > 0 ? info->StartRecurrencies.At(0) : nullptr;
        tools::DateTime begin = info->StartDate;
        if (rule != nullptr ? !rule->GetNextOccurrence(info->StartDate, from, begin, false) : begin <= from) continue;
        const tools::DateTime utc = AddDurationToDateTime(begin, -info->Offset.GetSeconds());
        if (!change || utc < *change) change = utc;
    }
    return change;
}

}  // namespace

bool TwVCalendar::SeriesMeetsClockChange(XPropertyAccessor& row, objmodel::XPropertySetList& rules,
                                         bool startUtc) const {
    tools::DateTime start;
    if (!objmodel::FromAny(row.GetPropertyValue(u"StartDate"), start)) return false;
    std::optional<tools::DateTime> change;
    for (const DaylightPeriod& period : daylight_) {
        for (const tools::DateTime& at : {period.begin, period.end}) {
            if (start < at && (!change || at < *change)) change = at;
        }
    }
    if (ReadInCalendarZone(startUtc)) change = NextOffsetChange(*CalendarTimeZone, start);
    if (!change) return false;
    // The series' last day: the latest end of its rules, none for one
    // without an end.
    for (int32_t i = 0; i < rules.GetCount(); ++i) {
        const Reference<XPropertyAccessor> rule = SetOf(rules.GetAt(i));
        tools::Date end;
        if (!rule || !objmodel::FromAny(rule->GetPropertyValue(u"EndDate"), end) || end >= change->GetDate()) {
            return true;
        }
    }
    return false;
}

bool TwVCalendar::DescribesUnknownZone(const TwVNode& item) {
    UString uid;
    if (item.FindProperty("TZ") == nullptr || !GetPropertyString("X-TIMEZONEUID", item, uid) ||
        uid == UString(kUtc) || ServerTimeZones.empty()) {
        return false;
    }
    if (!knownZonesGathered_) {
        knownZonesGathered_ = true;
        knownZones_.clear();
        if (CalendarTimeZone) knownZones_.insert(std::u16string(CalendarTimeZone->Uid.View()));
        const size_t zones = std::min(ServerTimeZones.size(), kMaxServerTimeZones);
        for (size_t i = 0; i < zones; ++i) knownZones_.insert(std::u16string(ServerTimeZones[i].Uid.View()));
    }
    return knownZones_.count(std::u16string(uid.View())) == 0;
}

void TwVCalendar::ReadEventInItsZone(XPropertyAccessor& row, const TwVNode& item) {
    if (!DescribesUnknownZone(item)) {
        ReadEvent(row, item);
        return;
    }
    // The envelope's zone comes back after the item, however its read ends.
    struct Restore {
        TwVCalendar& self;
        std::optional<int32_t> offset;
        std::vector<DaylightPeriod> daylight;
        std::vector<std::string> problems;
        bool sought;
        const TwTimeZone* clockZone;
        ~Restore() {
            self.zoneOffset_ = offset;
            self.daylight_ = std::move(daylight);
            self.zoneProblems_ = std::move(problems);
            self.fileClockZoneSought_ = sought;
            self.fileClockZone_ = clockZone;
            self.describedZone_ = false;
        }
    } restore{*this, zoneOffset_, std::move(daylight_), std::move(zoneProblems_), fileClockZoneSought_, fileClockZone_};
    UString uid;
    (void)GetPropertyString("X-TIMEZONEUID", item, uid);
    const std::u16string key(uid.View());
    ReadZoneLines(item);
    describedZone_ = true;
    const auto cached = describedClockZones_.find(key);
    fileClockZoneSought_ = cached != describedClockZones_.end();
    fileClockZone_ = fileClockZoneSought_ ? cached->second : nullptr;
    // Its times are UTC; where no zone here keeps its clock, so is the item.
    row.SetPropertyValue(u"TimeZoneUid", StringAny(UString(kUtc)));
    for (const std::string& problem : zoneProblems_) NoteItem(problem);
    ReadEvent(row, item);
    if (fileClockZoneSought_) describedClockZones_[key] = fileClockZone_;
}

bool TwVCalendar::KeepsItsZonesDays(const TwVNode& item) const {
    UString named;
    // Ours write the rules of every item on the days of its own zone.
    return !describedZone_ && (ownEnvelope_ || GetPropertyString("X-TIMEZONEUID", item, named));
}

bool TwVCalendar::ReadInCalendarZone(bool startUtc) const noexcept {
    return !zoneOffset_ && daylight_.empty() && CalendarTimeZone && !startUtc;
}

tools::DateTime TwVCalendar::FileClock(const tools::DateTime& utc, bool startUtc) const {
    if (zoneOffset_ || !daylight_.empty()) {
        return AddDurationToDateTime(utc, static_cast<int32_t>(FileOffsetAt(utc)));
    }
    tools::DateTime local = utc;
    if (ReadInCalendarZone(startUtc)) CalendarTimeZone->ToLocalTime(local);
    return local;
}

int TwVCalendar::RuleLocalDays(XPropertyAccessor& row, const TwVNode& item, bool startUtc, bool& varies) const {
    varies = false;
    tools::DateTime start;
    // A whole day's dates are the same in every zone.
    if (readingDays_ || KeepsItsZonesDays(item) || !objmodel::FromAny(row.GetPropertyValue(u"StartDate"), start)) {
        return 0;
    }
    constexpr int64_t kDay = 86400;
    const int64_t second = start.GetTime().GetWholeSeconds();
    const auto daysAt = [second](int64_t offset) {
        const int64_t local = second + offset;
        return static_cast<int>(local >= 0 ? local / kDay : -((kDay - 1 - local) / kDay));
    };
    // The offsets ReadTime applies to the envelope's local times.
    std::vector<int64_t> offsets;
    int days = 0;
    if (zoneOffset_ || !daylight_.empty()) {
        std::optional<int64_t> atStart;
        for (const DaylightPeriod& period : daylight_) {
            offsets.push_back(period.offset);
            if (!atStart && period.begin <= start && start < period.end) atStart = period.offset;
        }
        offsets.push_back(zoneOffset_.value_or(0));
        days = daysAt(atStart.value_or(zoneOffset_.value_or(0)));
    } else if (CalendarTimeZone && !startUtc) {
        // Only local times are the calendar's: a time in UTC, with no zone
        // of its file, names UTC days.
        for (uint16_t i = 0; i < CalendarTimeZone->TimeZoneInfos.Count(); ++i) {
            if (const TwTimeZoneInfo* info = CalendarTimeZone->TimeZoneInfos.At(i)) {
                offsets.push_back(info->Offset.GetSeconds());
            }
        }
        tools::DateTime local = start;
        CalendarTimeZone->ToLocalTime(local);
        days = local.GetDate() - start.GetDate();
    }
    for (const int64_t offset : offsets) varies = varies || daysAt(offset) != days;
    return days;
}

const TwTimeZone* TwVCalendar::ZoneOfFileDays(XPropertyAccessor& row, const TwVNode& item, bool startUtc) const {
    tools::DateTime start;
    // The same items as RuleLocalDays moves.
    if (readingDays_ || KeepsItsZonesDays(item) || !objmodel::FromAny(row.GetPropertyValue(u"StartDate"), start)) {
        return nullptr;
    }
    const bool calendar = CalendarTimeZone && !CalendarTimeZone->Uid.IsEmpty() &&
                          CalendarTimeZone->TimeZoneInfos.Count() > 0;
    if (!zoneOffset_ && daylight_.empty()) return calendar && !startUtc ? &*CalendarTimeZone : nullptr;
    if (calendar && daylight_.empty()) {
        // A zone of one offset all year puts every occurrence on the day its
        // start's time of day falls on: the file's, or the zone is no help.
        std::optional<int64_t> offset;
        for (uint16_t i = 0; i < CalendarTimeZone->TimeZoneInfos.Count(); ++i) {
            const TwTimeZoneInfo* info = CalendarTimeZone->TimeZoneInfos.At(i);
            if (info == nullptr || (offset && *offset != info->Offset.GetSeconds()) ||
                std::abs(info->Offset.GetSeconds()) > kLongestZoneOffset) {
                offset.reset();
                break;
            }
            offset = info->Offset.GetSeconds();
        }
        constexpr int64_t kDay = 86400;
        const int64_t second = start.GetTime().GetWholeSeconds();
        const auto dayAt = [second](int64_t by) {
            const int64_t local = second + by + kDay;  // offsets reach less than a day
            return local / kDay;
        };
        if (offset && dayAt(*offset) == dayAt(*zoneOffset_)) return &*CalendarTimeZone;
    }
    return ZoneOfFileClock(start);
}

namespace {

// Seconds east of UTC that zone shows at the UTC time.
int64_t OffsetAt(const TwTimeZone& zone, const tools::DateTime& utc) {
    tools::DateTime local = utc;
    zone.ToLocalTime(local);
    return DurationBetween(utc, local).GetSeconds();
}

// "DAYLIGHT" periods of an envelope that are compared with a zone: more
// than any real file gives.
constexpr size_t kMaxDaylightCompared = 128;

}  // namespace

int64_t TwVCalendar::FileOffsetAt(const tools::DateTime& utc) const {
    for (const DaylightPeriod& period : daylight_) {
        if (period.begin <= utc && utc < period.end) return period.offset;
    }
    return zoneOffset_.value_or(0);
}

bool TwVCalendar::ShowsFileClock(const TwTimeZone& zone) const {
    if (zone.Uid.IsEmpty() || zone.TimeZoneInfos.Count() == 0 || daylight_.size() > kMaxDaylightCompared) {
        return false;
    }
    if (daylight_.empty()) {
        for (uint16_t i = 0; i < zone.TimeZoneInfos.Count(); ++i) {
            const TwTimeZoneInfo* info = zone.TimeZoneInfos.At(i);
            if (info == nullptr || info->Offset.GetSeconds() != zoneOffset_.value_or(0)) return false;
        }
        return true;
    }
    // A day into and out of each period: the hour at which a zone's clock
    // changes is its rule's, which the file does not say the same way.
    constexpr int32_t kDay = 86400;
    for (const DaylightPeriod& period : daylight_) {
        const int32_t inside = period.end.GetDate() - period.begin.GetDate() > 2
                                   ? kDay
                                   : std::min(kDay, DurationBetween(period.begin, period.end).GetSeconds() / 2);
        for (const tools::DateTime& at :
             {AddDurationToDateTime(period.begin, -kDay), AddDurationToDateTime(period.begin, inside),
              AddDurationToDateTime(period.end, -inside), AddDurationToDateTime(period.end, kDay)}) {
            if (OffsetAt(zone, at) != FileOffsetAt(at)) return false;
        }
    }
    return true;
}

const TwTimeZone* TwVCalendar::ZoneOfFileClock(const tools::DateTime& start) const {
    if (!fileClockZoneSought_) {
        fileClockZoneSought_ = true;
        fileClockZone_ = CalendarTimeZone && ShowsFileClock(*CalendarTimeZone) ? &*CalendarTimeZone : nullptr;
        const size_t zones = std::min(ServerTimeZones.size(), kMaxServerTimeZones);
        for (size_t i = 0; fileClockZone_ == nullptr && i < zones; ++i) {
            if (ShowsFileClock(ServerTimeZones[i])) fileClockZone_ = &ServerTimeZones[i];
        }
    }
    // A zone whose periods begin after the start shows another clock there.
    return fileClockZone_ != nullptr && OffsetAt(*fileClockZone_, start) == FileOffsetAt(start) ? fileClockZone_
                                                                                                : nullptr;
}

namespace {

// A UTC time as the local text of a zone offset: YYYYMMDD "T" HHMMSS.
std::string LocalText(const tools::DateTime& utc, int32_t offset) {
    std::string text = TwVCalendar::DateTimeText(AddDurationToDateTime(utc, offset));
    text.pop_back();  // the "Z"
    return text;
}

}  // namespace

void TwVCalendar::WriteZoneDescription(XPropertyAccessor& row, TwVNode& item) {
    UString uid;
    tools::DateTime start;
    const Reference<objmodel::XPropertySetList> rules = ListOf(row.GetPropertyValue(u"Recurrencies"));
    // Only a series needs it: its times are UTC, but its rules count the
    // zone's days.
    if (!rules || rules->GetCount() == 0 || !GetText(row, u"TimeZoneUid", uid) || uid.IsEmpty() ||
        uid == UString(kUtc) || !objmodel::FromAny(row.GetPropertyValue(u"StartDate"), start)) {
        return;
    }
    const TwTimeZone* zone = CalendarTimeZone && CalendarTimeZone->Uid == uid ? &*CalendarTimeZone : nullptr;
    for (size_t i = 0; zone == nullptr && i < std::min(ServerTimeZones.size(), kMaxServerTimeZones); ++i) {
        if (ServerTimeZones[i].Uid == uid) zone = &ServerTimeZones[i];
    }
    if (zone == nullptr) return;
    // The start's year and the next, or the years to the series' end: a
    // reader sees the zone's rules, and finds a zone of its own that keeps
    // them, in those.
    const int32_t firstYear = start.GetDate().GetYear();
    int32_t lastYear = firstYear;
    bool endless = false;
    for (int32_t i = 0; i < rules->GetCount(); ++i) {
        tools::Date end;
        const Reference<XPropertyAccessor> rule = SetOf(rules->GetAt(i));
        if (rule && objmodel::FromAny(rule->GetPropertyValue(u"EndDate"), end)) {
            lastYear = std::max<int32_t>(lastYear, end.GetYear());
        } else {
            endless = true;
        }
    }
    constexpr int32_t kDescribedYears = 2;
    lastYear = endless ? firstYear + kDescribedYears - 1 : std::min(lastYear, firstYear + kDescribedYears - 1);
    const tools::DateTime from(tools::Date(static_cast<uint16_t>(firstYear), 1, 1), tools::Time(0));
    const tools::DateTime to(tools::Date(static_cast<uint16_t>(lastYear + 1), 1, 1), tools::Time(0));
    // The zone's changes from a year before (a southern summer runs over
    // New Year) until the first after the years that ends a period.
    struct Change {
        tools::DateTime at;
        int32_t offset;
    };
    std::vector<Change> changes;
    tools::DateTime at(tools::Date(static_cast<uint16_t>(firstYear - 1), 1, 1), tools::Time(0));
    int32_t offset = static_cast<int32_t>(OffsetAt(*zone, at));
    // Standard time is the zone's least offset, daylight time the others.
    int32_t standard = offset;
    constexpr int kMostChanges = 8 * (kDescribedYears + 2);
    for (int k = 0; k < kMostChanges; ++k) {
        const std::optional<tools::DateTime> next = NextOffsetChange(*zone, at);
        if (!next) break;
        at = *next;
        const auto now = static_cast<int32_t>(OffsetAt(*zone, at));
        if (now == offset) continue;
        offset = now;
        changes.push_back({at, now});
        standard = std::min(standard, now);
        if (at >= to) break;
    }
    AddStringProperty(item, "TZ", UString::FromBytes(ZoneOffsetText(standard), kSystemCharset));
    for (size_t i = 0; i < changes.size(); ++i) {
        // A period of another offset than standard, from its change to the
        // next, written where it reaches into the years.
        if (changes[i].offset == standard || i + 1 >= changes.size()) continue;
        const tools::DateTime& end = changes[i + 1].at;
        if (end <= from || changes[i].at >= to) continue;
        const std::string text = "TRUE;" + ZoneOffsetText(changes[i].offset) + ";" +
                                 LocalText(changes[i].at, standard) + ";" + LocalText(end, changes[i].offset) + ";;";
        AddStringProperty(item, "DAYLIGHT", UString::FromBytes(text, kSystemCharset));
    }
}

void TwVCalendar::ReadEventTime(const char16_t* property, XPropertyAccessor& row, const TwVNode& node,
                                TimeRead& read) {
    UString decoded;
    GetDecodedText(decoded, node);
    const std::string bytes = decoded.ToBytes(kSystemCharset);
    const std::string_view text = tools::Trim(bytes);
    // A date alone is the whole day, from its local midnight; a day event
    // keeps it as a date (CompleteDayTimes).
    const bool dateOnly =
        text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    tools::Date date;
    const std::string wallText = dateOnly ? std::string(text) + "T000000" : std::string(text);
    int32_t skipped = 0;
    const std::optional<tools::DateTime> value = ParseDateText(text, date) ? ReadTime(wallText, &skipped) : std::nullopt;
    if (!value) {
        // Nothing is made of it: a later line may still give the time.
        read.unreadable.push_back(std::string(node.GetNameView()) + " \"" + std::string(text) + "\"");
        return;
    }
    row.SetPropertyValue(property, objmodel::ToAny(*value));
    read.value = value;
    read.date = date;
    read.dateOnly = dateOnly;
    read.skipped = skipped;
    bool utc = false;
    read.wallClock = ParseWallClock(wallText, utc).value_or(*value);
    read.utc = !dateOnly && utc;
    read.written = std::string(node.GetNameView()) + " \"" + std::string(text) + "\"";
}

void TwVCalendar::CompleteEventTimes(XPropertyAccessor& row, const TimeRead& start, const TimeRead& end,
                                     bool dayEventGiven) {
    if (!start.value) {
        // No date is made up for an event whose start cannot be read; a
        // reply or cancel needs none.
        if (start.unreadable.empty()) return;
        if (CurrentMethod == kMethodReply || CurrentMethod == kMethodCancel) {
            NoteItem(start.unreadable.front() + " cannot be read and was passed over");
        } else {
            leaveOut_ = true;
            NoteItem(start.unreadable.front() + " cannot be read, so the item was left out");
        }
        return;
    }
    for (const std::string& text : start.unreadable) NoteItem(text + " cannot be read and was passed over");
    for (const std::string& text : end.unreadable) {
        NoteItem(text + (end.value ? " cannot be read and was passed over"
                                   : " cannot be read; the end follows from the start"));
    }
    if (start.dateOnly && !dayEventGiven) {
        Any any;
        any.SetBool(true);
        row.SetPropertyValue(u"DayEvent", any);
    }
    if (bool dayEvent = false; (start.dateOnly && !dayEventGiven) ||
                               (dayEventGiven && row.GetPropertyValue(u"DayEvent").GetBool(dayEvent) && dayEvent)) {
        CompleteDayTimes(row, start, end);
        return;
    }
    // The end of a day: the local midnight after it. A date alone that the
    // item says is no day event stands for the local day's hours.
    const auto endOfDay = [this](tools::Date day) { return ReadTime(DateText(day + 1).substr(0, 9) + "000000"); };
    const std::optional<tools::DateTime> implied = start.dateOnly ? endOfDay(start.date) : start.value;
    std::optional<tools::DateTime> value = end.value;
    if (value && start.skipped > 0 && !start.dateOnly && !end.dateOnly && !end.utc) {
        // The start moved out of the hour the clock skips: the item keeps
        // the length it was written with.
        const int32_t length = DurationBetween(start.wallClock, end.wallClock).GetSeconds();
        if (length >= 0) value = AddDurationToDateTime(*start.value, length);
    }
    if (!value) {
        value = implied;
    } else if (end.dateOnly && end.date >= start.date && *value <= *start.value) {
        // A date alone up to the start's own day means that day inclusive.
        value = endOfDay(end.date);
    } else if (*value < *start.value) {
        NoteItem(end.written + " lies before the start; the end follows from the start");
        value = implied;
    }
    if (value && *value < *start.value) value = start.value;
    if (value) row.SetPropertyValue(u"EndDate", objmodel::ToAny(*value));
}

void TwVCalendar::CompleteDayTimes(XPropertyAccessor& row, const TimeRead& start, const TimeRead& end) {
    readingDays_ = true;
    // A day written as a UTC midnight, as our older exports wrote a day
    // event's stored times: its other UTC times are its wall clock too.
    daysInUtc_ = start.utc && start.wallClock.GetTime().GetWholeSeconds() == 0;
    const tools::DateTime from(DayClock(start.wallClock, start.utc, true).GetDate(), tools::Time(0));
    const tools::DateTime nextDay(from.GetDate() + 1, tools::Time(0));
    std::optional<tools::DateTime> to;
    if (end.value) {
        // A time within a day ends that day: the midnight after it.
        const tools::DateTime last = DayClock(end.wallClock, end.utc, true);
        to = last.GetTime().GetWholeSeconds() == 0 ? last : tools::DateTime(last.GetDate() + 1, tools::Time(0));
        // A date alone up to the start's own day means that day inclusive.
        if (*to < from && !(end.dateOnly && end.date >= start.date)) {
            NoteItem(end.written + " lies before the start; the end follows from the start");
        }
    }
    // A day event lasts a day at least.
    if (!to || *to <= from) to = nextDay;
    row.SetPropertyValue(u"StartDate", objmodel::ToAny(from));
    row.SetPropertyValue(u"EndDate", objmodel::ToAny(*to));
}

tools::DateTime TwVCalendar::DayClock(const tools::DateTime& written, bool utc, bool toDay) const {
    if (!utc || daysInUtc_ || (toDay && written.GetTime().GetWholeSeconds() == 0)) return written;
    const tools::DateTime local = FileClock(written, false);
    if (!toDay) return local;
    // The writer's local midnight, seen on a clock some hours off its own.
    constexpr int32_t kHalfDay = 12 * 3600;
    const int32_t late = local.GetTime().GetWholeSeconds() >= kHalfDay ? 1 : 0;
    return tools::DateTime(local.GetDate() + late, tools::Time(0));
}

std::optional<tools::DateTime> TwVCalendar::ReadItemTime(std::string_view text) const {
    if (!readingDays_) return ReadTime(text);
    bool utc = false;
    const std::optional<tools::DateTime> written = ParseWallClock(text, utc);
    if (!written) return written;
    return DayClock(*written, utc, false);
}

void TwVCalendar::ReadTask(XPropertyAccessor& row, const TwVNode& item) {
    const ReadingItem reading(readingItem_, keyedMade_, item);
    bool stateRead = false;
    const TwVNode* status = nullptr;
    for (const auto& property : item.GetProperties()) {
        if (ReadItemCommon(row, *property, item)) continue;
        const std::string_view name = property->GetNameView();
        if (name == "DTSTART" || name == "START") {
            ReadTaskDate(u"StartDate", row, *property);
        } else if (name == "X-COMPLETIONPERCENTAGE") {
            ReadMapped(u"CompletionPercentage", row, *property, TaskComplPercMappings);
        } else if (name == "DUE") {
            ReadTaskDate(u"DueDate", row, *property);
        } else if (name == "COMPLETED") {
            ReadTaskDate(u"CompletionDate", row, *property);
        } else if (name == "X-CLOSEDATE") {
            ReadTaskDate(u"CloseDate", row, *property);
        } else if (name == "X-TASKSTATE") {
            stateRead = ReadMapped(u"TaskState", row, *property, TaskStateMappings) || stateRead;
        } else if (name == "STATUS" && status == nullptr) {
            status = property.get();
        }
    }
    // Other writers give the state only as the standard's "STATUS"; ours wins.
    if (!stateRead && status != nullptr) ReadMapped(u"TaskState", row, *status, TaskStateMappings);
    NoteAlarmsLeftOut(item, true);
}

void TwVCalendar::ReadTaskDate(const char16_t* property, XPropertyAccessor& row, const TwVNode& node) {
    if (ReadDate(property, row, node)) return;
    UString decoded;
    GetDecodedText(decoded, node);
    const std::string bytes = decoded.ToBytes(kSystemCharset);
    const std::string_view text = tools::Trim(bytes);
    // An empty text clears the date; any other keeps what the item had.
    if (!text.empty()) {
        NoteItem(std::string(node.GetNameView()) + " \"" + std::string(text) + "\" cannot be read and was passed over");
    }
}

bool TwVCalendar::ReadItemCommon(XPropertyAccessor& row, const TwVNode& property, const TwVNode& item) {
    const std::string_view name = property.GetNameView();
    if (name == "UID") {
        // An empty uid keeps the fresh one.
        UString uid;
        GetDecodedText(uid, property);
        if (!uid.IsEmpty()) row.SetPropertyValue(u"Uid", StringAny(uid));
    } else if (name == "ATTENDEE") {
        if (!NamesSomeone(property, [&](const UString& key, std::string_view keyed) {
                return FindKeyed(key, item, keyed);
            })) {
            NoteItem(kNobodyLeftOut);
            return true;
        }
        const Reference<objmodel::XPropertySetList> list = ListOf(row.GetPropertyValue(u"Participants"));
        if (list && list->GetCount() >= static_cast<int32_t>(kMaxListEntries)) {
            ++attendeesLeftOut_;
            return true;
        }
        const Reference<XPropertyAccessor> participant = AppendListElement(row, u"Participants");
        if (!list || !participant) return true;
        ReadParticipant(*participant, property, item);
        if (GetU16(*participant, u"Role") == kRoleOrganiser) {
            list->RemoveAt(list->GetCount() - 1);
            if (const Reference<XPropertyAccessor> owner = SetOf(row.GetPropertyValue(u"Owner"))) {
                ReadParticipant(*owner, property, item);
                Any any;
                any.SetInterface(Reference<binding::XInterface>(owner.get()), binding::XPropertyAccessorType());
                row.SetPropertyValue(u"Owner", any);
            }
        }
    } else if (name == "SUMMARY") {
        ReadText(u"Title", row, property);
    } else if (name == "DESCRIPTION") {
        ReadText(u"Description", row, property);
    } else if (name == "CLASS") {
        ReadMapped(u"AccessLevel", row, property, AccessLevelMappings);
    } else if (name == "X-METHOD") {
        UString word;
        GetDecodedText(word, property);
        if (uint16_t code = 0; GetMappedCode(word, ItemMethodMappings, code)) CurrentMethod = static_cast<int16_t>(code);
        if (const Reference<binding::XPropertyCatalog> info = row.GetInfo(); info && info->HasPropertyByName(u"Method")) {
            SetInt16(u"Method", row, static_cast<uint16_t>(CurrentMethod));
        }
    } else if (name == "PRIORITY") {
        ReadPriority(row, property);
    } else if (name == "CATEGORIES") {
        UString text;
        GetDecodedText(text, property);
        row.SetPropertyValue(u"Categories", StringAny(UString(Replaced(text.View(), u';', u','))));
    } else if (name == "X-ARCHIVED") {
        ReadBool(u"Archived", row, property);
    } else if (name == "URL") {
        if (const Reference<XPropertyAccessor> link = AppendListElement(row, u"Links")) ReadLink(*link, property, item);
    } else {
        return false;
    }
    return true;
}

void TwVCalendar::ReadPriority(XPropertyAccessor& row, const TwVNode& node) {
    if (ReadNumber(u"Priority", row, node, kHighestPriority, kLowestPriority)) return;
    UString decoded;
    GetDecodedText(decoded, node);
    const std::string bytes = decoded.ToBytes(kSystemCharset);
    std::string_view text = tools::Trim(bytes);
    // An empty value says nothing; a word ("high") or a number past 16 bits
    // would leave the item's own priority without a word.
    if (text.empty()) return;
    const std::string shown = ShownValue(text);
    const bool negative = text.front() == '-';
    if (text.front() == '-' || text.front() == '+') text.remove_prefix(1);
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        NoteItem("PRIORITY \"" + shown + "\" is no number and was passed over");
        return;
    }
    // 0 gives no priority; others write 6 to 9 for lower ones than ours.
    if (text == "0") return;
    const int16_t nearest = negative ? kHighestPriority : kLowestPriority;
    SetInt16(u"Priority", row, static_cast<uint16_t>(nearest));
    NoteItem("PRIORITY \"" + shown + "\" lies outside " + std::to_string(kHighestPriority) + " to " +
             std::to_string(kLowestPriority) + " and was read as " + std::to_string(nearest));
}

void TwVCalendar::ReadParticipant(XPropertyAccessor& participant, const TwVNode& attendee, const TwVNode& item) {
    UString address;
    GetDecodedText(address, attendee);
    participant.SetPropertyValue(u"Address", StringAny(address));
    const tools::Url mail("mailto:" + address.ToBytes(kSystemCharset));
    participant.SetPropertyValue(u"ResourceUid",
                                 mail.IsValid() ? StringAny(UString::FromBytes(mail.GetText(), kSystemCharset)) : Any());
    SetInt16(u"State", participant, kStateNeedsAction);
    for (const auto& parameter : attendee.GetProperties()) {
        if (parameter->GetNameView() == "ROLE") ReadMapped(u"Role", participant, *parameter, ParticipantRoleMappings);
        if (parameter->GetNameView() == "STATUS") {
            ReadMapped(u"State", participant, *parameter, ParticipantStateMappings);
        }
    }
    bool named = false;
    if (const TwVNode* keyNode = attendee.FindProperty(kKeyName)) {
        UString key;
        GetDecodedText(key, *keyNode);
        if (const TwVNode* node = FindKeyed(key, item, kXName)) named = ReadText(u"Name", participant, *node);
        if (const TwVNode* node = FindKeyed(key, item, "X-NOTES")) ReadText(u"Notes", participant, *node);
        if (const TwVNode* node = FindKeyed(key, item, "X-UPDATECALENDAR")) {
            ReadBool(u"UpdateCalendar", participant, *node);
        }
        if (const TwVNode* node = FindKeyed(key, item, "X-CALENDARURL")) {
            UString url;
            GetDecodedText(url, *node);
            participant.SetPropertyValue(u"ResourceUid", StringAny(MapString(url)));
        }
    }
    if (!named) participant.SetPropertyValue(u"Name", StringAny(address));
}

void TwVCalendar::ReadLink(XPropertyAccessor& link, const TwVNode& url, const TwVNode& item) {
    UString text;
    GetDecodedText(text, url);
    link.SetPropertyValue(u"URL", StringAny(text));
    UString name = text;
    if (const TwVNode* keyNode = url.FindProperty(kKeyName)) {
        UString key;
        GetDecodedText(key, *keyNode);
        if (const TwVNode* node = FindKeyed(key, item, kXName)) GetDecodedText(name, *node);
    }
    link.SetPropertyValue(u"Name", StringAny(name));
}

void TwVCalendar::NoteAlarmsLeftOut(const TwVNode& item, bool all) {
    for (const auto& property : item.GetProperties()) {
        const std::string_view name = property->GetNameView();
        const bool procedure = name == "PALARM";
        if (!procedure && (!all || (name != "DALARM" && name != "AALARM" && name != "MALARM"))) continue;
        UString runTime;
        if (const TwVNode* node = property->FindProperty(kRunTime)) GetDecodedText(runTime, *node);
        // A program named by a file is never run: no reminder can hold one.
        NoteItem("alarm " + std::string(name) + " \"" + std::string(tools::Trim(runTime.ToBytes(kSystemCharset))) +
                 "\" left out: " + (procedure ? "an item runs no program at its alarm" : "a task keeps no alarm"));
    }
}

void TwVCalendar::ReadAlarms(XPropertyAccessor& row, const TwVNode& item) {
    NoteAlarmsLeftOut(item, false);
    for (const auto& property : item.GetProperties()) {
        const std::string_view name = property->GetNameView();
        uint16_t type = 0;
        if ((name != "DALARM" && name != "AALARM" && name != "MALARM") ||
            !GetMappedCode(name, ReminderTypeMappings, type)) {
            continue;
        }
        const Reference<objmodel::XPropertySetList> reminders = ListOf(row.GetPropertyValue(u"Reminders"));
        if (!reminders) return;
        // A part without a set of its own is in the set its line names.
        const auto part = [&property](std::string_view partName, UString& out) {
            if (const TwVNode* node = property->FindProperty(partName)) GetDecodedText(out, *node, property.get());
        };
        const TwVNode* runTimeNode = property->FindProperty(kRunTime);
        UString runTimeText;
        if (runTimeNode != nullptr) GetDecodedText(runTimeText, *runTimeNode);
        const std::string written = runTimeText.ToBytes(kSystemCharset);
        const auto drop = [&](const char* why) {
            NoteItem("alarm " + std::string(name) + " \"" + std::string(tools::Trim(written)) + "\" left out: " + why);
        };
        const std::optional<tools::DateTime> runTime = ReadItemTime(written);
        if (!runTime) {
            drop("its time cannot be read");
            continue;
        }
        tools::DateTime start;
        if (!objmodel::FromAny(row.GetPropertyValue(u"StartDate"), start)) start = tools::DateTime::NowUtc();
        const int32_t lead = DurationBetween(start, *runTime);
        if (lead > 0) {
            drop("it rings after the start");
            continue;
        }
        if (lead < -kLongestAlarmLead) {
            drop("it rings more than 15 days before the start");
            continue;
        }
        // An item keeps at most one mail reminder and one other: the one of
        // this alarm's kind it has already.
        Reference<XPropertyAccessor> held;
        for (int32_t i = 0; i < reminders->GetCount() && !held; ++i) {
            const Reference<XPropertyAccessor> other = SetOf(reminders->GetAt(i));
            if (other && (GetU16(*other, u"Type") == kMailAlarm) == (type == kMailAlarm)) held = other;
        }
        if (held) {
            // A sound alarm and a display alarm at the same time, in either
            // order, are one sound alarm, as ours are written.
            const uint16_t heldType = GetU16(*held, u"Type");
            int32_t heldLead = 0;
            const bool pair = ((heldType == kAudioAlarm && type == kDisplayAlarm) ||
                               (heldType == kDisplayAlarm && type == kAudioAlarm)) &&
                              objmodel::DurationFromAny(held->GetPropertyValue(u"Offset"), heldLead) &&
                              heldLead == lead;
            if (!pair) {
                drop("an item keeps one mail alarm and one other");
            } else if (type == kAudioAlarm) {
                UString action;
                part("AUDIOCONTENT", action);
                SetInt16(u"Type", *held, kAudioAlarm);
                held->SetPropertyValue(u"Action", StringAny(action));
            }
            continue;
        }

        const Reference<XPropertyAccessor> reminder = AppendListElement(row, u"Reminders");
        if (!reminder) return;
        SetInt16(u"Type", *reminder, type);
        reminder->SetPropertyValue(u"Offset", objmodel::DurationToAny(lead));
        UString action;
        if (type == kMailAlarm) part("EMAIL", action);
        if (type == kAudioAlarm) part("AUDIOCONTENT", action);
        reminder->SetPropertyValue(u"Action", StringAny(action));
    }
}

bool TwVCalendar::ReadText(const char16_t* property, XPropertyAccessor& row, const TwVNode& node) {
    UString text;
    GetDecodedText(text, node);
    row.SetPropertyValue(property, StringAny(text));
    return true;
}

bool TwVCalendar::ReadBool(const char16_t* property, XPropertyAccessor& row, const TwVNode& node) {
    UString text;
    GetDecodedText(text, node);
    const bool isTrue = text == UString(u"TRUE");
    if (!isTrue && text != UString(u"FALSE")) return false;
    Any any;
    any.SetBool(isTrue);
    row.SetPropertyValue(property, any);
    return true;
}

bool TwVCalendar::ReadNumber(const char16_t* property, XPropertyAccessor& row, const TwVNode& node, int16_t low,
                             int16_t high) {
    UString decoded;
    GetDecodedText(decoded, node);
    const std::string bytes = decoded.ToBytes(kSystemCharset);
    std::string_view text = tools::Trim(bytes);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    uint32_t magnitude = 0;
    if (text.empty() || text.size() > 5 || !Digits(text, 0, text.size(), magnitude)) return false;
    const int32_t value = negative ? -static_cast<int32_t>(magnitude) : static_cast<int32_t>(magnitude);
    if (value < low || value > high) return false;
    SetInt16(property, row, static_cast<uint16_t>(value));
    return true;
}

bool TwVCalendar::ReadMapped(const char16_t* property, XPropertyAccessor& row, const TwVNode& node,
                             const TwCodeMapping* table) {
    UString word;
    GetDecodedText(word, node);
    uint16_t code = 0;
    if (!GetMappedCode(word, table, code)) return false;
    SetInt16(property, row, code);
    return true;
}

bool TwVCalendar::ReadDateTime(const char16_t* property, XPropertyAccessor& row, const TwVNode& node) const {
    UString text;
    GetDecodedText(text, node);
    const std::optional<tools::DateTime> value = ReadTime(text.ToBytes(kSystemCharset));
    if (!value) return false;
    row.SetPropertyValue(property, objmodel::ToAny(*value));
    return true;
}

bool TwVCalendar::ReadDate(const char16_t* property, XPropertyAccessor& row, const TwVNode& node) {
    UString decoded;
    GetDecodedText(decoded, node);
    const std::string bytes = decoded.ToBytes(kSystemCharset);
    const std::string_view text = tools::Trim(bytes);
    if (text.empty()) {
        row.SetPropertyValue(property, Any());
        return false;
    }
    tools::Date date;
    if (!ParseDateText(text, date)) return false;
    row.SetPropertyValue(property, objmodel::ToAny(date));
    return true;
}

void TwVCalendar::SetInt16(const char16_t* property, XPropertyAccessor& row, uint16_t value) {
    Any any;
    any.SetUInt16(value);
    row.SetPropertyValue(property, any);
}

std::optional<tools::DateTime> TwVCalendar::ParseDateTimeText(std::string_view text, std::optional<int32_t> offset) {
    bool utc = false;
    std::optional<tools::DateTime> value = ParseWallClock(text, utc);
    // Local time of the zone: UTC is that much earlier.
    if (value && !utc && offset) value = AddDurationToDateTime(*value, -*offset);
    return value;
}

std::optional<tools::DateTime> TwVCalendar::ReadTime(std::string_view text, int32_t* skipped) const {
    if (skipped != nullptr) *skipped = 0;
    bool utc = false;
    const std::optional<tools::DateTime> value = ParseWallClock(text, utc);
    if (!value || utc) return value;
    for (const DaylightPeriod& period : daylight_) {
        const tools::DateTime candidate = AddDurationToDateTime(*value, -period.offset);
        if (period.begin <= candidate && candidate < period.end) return candidate;
    }
    if (zoneOffset_) {
        const tools::DateTime read = AddDurationToDateTime(*value, -*zoneOffset_);
        // No period holds it, yet on standard time it falls in one: the
        // clock skips it as that period begins, and runs on from there.
        for (const DaylightPeriod& period : daylight_) {
            if (skipped != nullptr && period.begin <= read && read < period.end && period.offset > *zoneOffset_) {
                *skipped = period.offset - *zoneOffset_;
            }
        }
        return read;
    }
    if (!daylight_.empty() || !CalendarTimeZone) return value;
    tools::DateTime converted = *value;
    CalendarTimeZone->ToUtc(converted);
    if (skipped != nullptr) {
        // A time the zone's clock never shows comes back later.
        tools::DateTime shown = converted;
        CalendarTimeZone->ToLocalTime(shown);
        *skipped = std::max(0, DurationBetween(*value, shown).GetSeconds());
    }
    return converted;
}

void TwVCalendar::ReadEnvelopeZone(const TwVNode& envelope) {
    zoneEnvelope_ = &envelope;
    fileClockZoneSought_ = false;
    fileClockZone_ = nullptr;
    UString product;
    ownEnvelope_ = GetPropertyString("PRODID", envelope, product) &&
                   tools::Trim(product.ToBytes(kSystemCharset)) == kProductId;
    ReadZoneLines(envelope);
    zoneProblemsNamed_ = false;
}

namespace {

// A zone line's text as a note quotes it.
std::string QuotedLine(std::string_view name, std::string_view text) {
    return std::string(name) + " \"" + ShownValue(text) + "\"";
}

}  // namespace

void TwVCalendar::ReadZoneLines(const TwVNode& node) {
    zoneOffset_.reset();
    daylight_.clear();
    zoneProblems_.clear();
    constexpr std::string_view kOffsetForms =
        " cannot be read (an offset from UTC is written -05, -0500 or -05:00, at most 14 hours) and was passed over";
    bool zoneFailed = false;
    if (UString zone; GetPropertyString("TZ", node, zone)) {
        const std::string text(tools::Trim(zone.ToBytes(kSystemCharset)));
        zoneOffset_ = ParseZoneOffset(text);
        zoneFailed = !zoneOffset_;
        if (zoneFailed) zoneProblems_.push_back(QuotedLine("TZ", text) + std::string(kOffsetForms));
    }
    // DAYLIGHT:TRUE;offset;begin;end[;names]: begin is standard time, end
    // daylight time, unless they say "Z". FALSE says there is none.
    for (const auto& property : node.GetProperties()) {
        if (property->GetNameView() != "DAYLIGHT") continue;
        UString decoded;
        GetDecodedText(decoded, *property);
        const std::string text = decoded.ToBytes(kSystemCharset);
        std::vector<std::string_view> fields;
        for (size_t from = 0; from <= text.size() && fields.size() < 4;) {
            const size_t semicolon = std::min(text.find(';', from), text.size());
            fields.push_back(tools::Trim(std::string_view(text).substr(from, semicolon - from)));
            from = semicolon + 1;
        }
        if (!fields.empty() && tools::EqualsNoCase(fields[0], "FALSE")) continue;
        const std::optional<int32_t> offset = fields.size() >= 4 ? ParseZoneOffset(fields[1]) : std::nullopt;
        bool beginUtc = false;
        bool endUtc = false;
        std::optional<tools::DateTime> begin = fields.size() >= 4 ? ParseWallClock(fields[2], beginUtc) : std::nullopt;
        std::optional<tools::DateTime> end = fields.size() >= 4 ? ParseWallClock(fields[3], endUtc) : std::nullopt;
        if (begin && end && offset) {
            if (!beginUtc) begin = AddDurationToDateTime(*begin, -zoneOffset_.value_or(*offset));
            if (!endUtc) end = AddDurationToDateTime(*end, -*offset);
        }
        if (!tools::EqualsNoCase(fields[0], "TRUE") || !offset || !begin || !end || !(*begin < *end)) {
            const std::string_view why = fields.size() >= 4 && tools::EqualsNoCase(fields[0], "TRUE") && !offset
                                             ? kOffsetForms
                                             : " cannot be read and was passed over";
            zoneProblems_.push_back(QuotedLine("DAYLIGHT", tools::Trim(text)) + std::string(why));
            continue;
        }
        daylight_.push_back({*begin, *end, *offset});
    }
    if (zoneFailed) {
        // As ReadTime reads them without it.
        zoneProblems_.front() += !daylight_.empty() ? "; its times without a zone outside daylight time were read as UTC"
                                 : CalendarTimeZone ? "; the times without a zone were read on the calendar's clock"
                                                    : "; the times without a zone were read as UTC";
    }
}

std::optional<tools::DateTime> TwVCalendar::ParseWallClock(std::string_view text, bool& utc) {
    text = tools::Trim(text);
    constexpr size_t kLength = 15;  // YYYYMMDDTHHMMSS
    if (text.size() < kLength || text.size() > kLength + 1 || text[8] != 'T') return std::nullopt;
    utc = text.size() == kLength + 1;
    if (utc && text.back() != 'Z' && text.back() != 'z') return std::nullopt;
    uint32_t day = 0;
    uint32_t hour = 0;
    uint32_t minute = 0;
    uint32_t second = 0;
    if (!Digits(text, 0, 8, day) || !Digits(text, 9, 2, hour) || !Digits(text, 11, 2, minute) ||
        !Digits(text, 13, 2, second)) {
        return std::nullopt;
    }
    const tools::Date date(day);
    if (!date.IsValid() || minute > 59 || second > 59) return std::nullopt;
    // 24:00:00 ends the day: it is the next one's midnight.
    if (hour == 24 && minute == 0 && second == 0) {
        const tools::Date next = date + 1;
        if (!next.IsValid()) return std::nullopt;
        return tools::DateTime(next, tools::Time(0));
    }
    if (hour > 23) return std::nullopt;
    return tools::DateTime(date, tools::Time(hour, minute, second));
}

std::string TwVCalendar::ZoneOffsetText(int32_t seconds) {
    const int32_t magnitude = std::abs(seconds);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%c%02d", seconds < 0 ? '-' : '+', magnitude / 3600 % 100);
    std::string text = buffer;
    if (const int32_t minutes = magnitude / 60 % 60; minutes != 0) {
        std::snprintf(buffer, sizeof buffer, ":%02d", minutes);
        text += buffer;
    }
    return text;
}

std::optional<int32_t> TwVCalendar::ParseZoneOffset(std::string_view text) {
    if (text.size() < 3 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
    uint32_t hours = 0;
    uint32_t minutes = 0;
    if (!Digits(text, 1, 2, hours)) return std::nullopt;
    std::string_view rest = text.substr(3);
    const bool colon = !rest.empty() && rest.front() == ':';
    if (colon) rest.remove_prefix(1);
    if ((colon || !rest.empty()) && (rest.size() != 2 || !Digits(rest, 0, 2, minutes))) return std::nullopt;
    const int32_t seconds = static_cast<int32_t>(hours * 3600 + minutes * 60);
    if (minutes > 59 || seconds > kLongestZoneOffset) return std::nullopt;
    return text[0] == '-' ? -seconds : seconds;
}

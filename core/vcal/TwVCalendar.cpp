#include "core/vcal/TwVCalendar.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "core/items/TwRecurrency.h"
#include "platform/binding/interface_id.h"
#include "platform/objmodel/date_time_types.h"
#include "platform/objmodel/property_set_list.h"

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

std::string Word(const TwCodeMapping* table, uint16_t code) {
    binding::UString word;
    if (!TwVCObjects::GetMappedText(code, table, word)) return {};
    return word.ToBytes(TwVCObjects::kSystemCharset);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void TrimFront(std::string& text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    text.erase(0, i);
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
    rule.append(hasEnd ? DateText(end) : std::string(kEndless));
    AddStringProperty(item, kRRule, binding::UString::FromBytes(rule, kSystemCharset));
}

void TwVCalendar::WriteRecurrences(binding::XPropertyAccessor& row, TwVNode& item) {
    binding::Reference<binding::XInterface> ref;
    if (!row.GetPropertyValue(u"Recurrencies").GetInterface(ref)) return;
    const auto list = binding::QueryInterfaceAs<objmodel::XPropertySetList>(ref.get(), objmodel::PropertySetListKey());
    if (!list) return;
    std::vector<tools::Date> exceptions;
    const int32_t count = list->GetCount();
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
    if (exceptions.empty()) return;
    std::string text;
    for (const tools::Date date : exceptions) {
        if (!text.empty()) text += ';';
        text += DateText(date);
    }
    AddStringProperty(item, kExDate, binding::UString::FromBytes(text, kSystemCharset));
}

void TwVCalendar::ReadRecurrences(const TwVNode& item, binding::XPropertyAccessor& row) {
    tools::Date start = tools::Date::Today();
    tools::DateTime startDateTime;
    if (objmodel::FromAny(row.GetPropertyValue(u"StartDate"), startDateTime)) start = startDateTime.GetDate();

    binding::Reference<binding::XPropertyAccessor> first;
    for (const auto& property : item.GetProperties()) {
        if (property->GetNameView() != kRRule) continue;
        const binding::Reference<binding::XPropertyAccessor> recurrence = AppendListElement(row, u"Recurrencies");
        if (!recurrence) return;
        if (!first) first = recurrence;
        ParseRecurrenceRule(*property, *recurrence, start);
    }
    if (!first) return;
    for (const auto& property : item.GetProperties()) {
        if (property->GetNameView() != kExDate) continue;
        binding::UString decoded;
        GetDecodedText(decoded, *property);
        const std::string text = decoded.ToBytes(kSystemCharset);
        std::vector<tools::Date> dates = GetDateList(*first, u"Exceptions");
        size_t from = 0;
        while (from <= text.size()) {
            const size_t semicolon = std::min(text.find(';', from), text.size());
            tools::Date date;
            // A token that names no day is left out rather than stored as one.
            if (ParseDateText(std::string_view(text).substr(from, semicolon - from), date)) dates.push_back(date);
            from = semicolon + 1;
        }
        SetDateList(*first, u"Exceptions", dates);
    }
}

void TwVCalendar::ParseRecurrenceRule(const TwVNode& rule, binding::XPropertyAccessor& recurrence,
                                      tools::Date start) {
    binding::UString decoded;
    GetDecodedText(decoded, rule);
    std::string text = decoded.ToBytes(kSystemCharset);
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }

    switch (NextRuleChar(text)) {
    case 'D':
        SetU16(recurrence, u"Type", kDaily);
        ReadRuleInterval(recurrence, text);
        break;
    case 'W': {
        int16_t interval = 1;
        (void)ReadRuleNumber(text, interval);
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
        const bool byPosition = NextRuleChar(text) == 'P';
        int16_t n = 1;
        if (!ReadRuleNumber(text, n)) n = 1;
        if (n > 0 && n % kMonthsPerYear == 0) {
            SetU16(recurrence, u"Type", kYearly);
            SetU16(recurrence, u"Frequency", static_cast<uint16_t>(n / kMonthsPerYear));
            SetU16(recurrence, u"Month", start.GetMonth());
        } else {
            SetU16(recurrence, u"Type", kMonthly);
            SetU16(recurrence, u"Frequency", static_cast<uint16_t>(n));
        }
        SetBool(recurrence, u"ByWeekDay", byPosition);
        if (byPosition) {
            uint16_t code = 0;
            if (GetMappedCode(std::string_view(NextRuleToken(text)), WeekNumberMappings, code)) {
                SetU16(recurrence, u"WeekNumber", code);
            }
            if (GetMappedCode(std::string_view(NextRuleToken(text)), WeekDayMappings, code)) {
                SetU16(recurrence, u"WeekDay", code);
            }
        } else {
            int16_t day = 0;
            if (ReadRuleNumber(text, day)) SetU16(recurrence, u"DayOfMonth", static_cast<uint16_t>(day));
        }
        break;
    }
    case 'Y': {
        int16_t n = 0;
        if (NextRuleChar(text) != 'M' || !ReadRuleNumber(text, n)) return;
        // Every n years in the month given (else the start's) on the start's day.
        SetBool(recurrence, u"ByWeekDay", false);
        SetU16(recurrence, u"Type", kYearly);
        SetU16(recurrence, u"Frequency", static_cast<uint16_t>(std::max<int16_t>(n, 1)));
        int16_t month = 0;
        const bool hasMonth = ReadRuleNumber(text, month) && month >= 1 && month <= 12;
        SetU16(recurrence, u"Month", hasMonth ? static_cast<uint16_t>(month) : start.GetMonth());
        SetU16(recurrence, u"DayOfMonth", start.GetDay());
        break;
    }
    default:
        return;
    }
    ReadRuleEndDate(recurrence, text, start);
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
    TrimFront(text);
    if (text.empty()) return ' ';
    const char c = text.front();
    text.erase(0, 1);
    return c;
}

std::string TwVCalendar::NextRuleToken(std::string& text) {
    TrimFront(text);
    size_t end = 0;
    while (end < text.size() && !IsBlank(text[end])) ++end;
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

void TwVCalendar::ReadRuleEndDate(binding::XPropertyAccessor& recurrence, std::string& text, tools::Date start) {
    while (!text.empty() && IsBlank(text.back())) text.pop_back();
    size_t from = text.size();
    while (from > 0 && !IsBlank(text[from - 1])) --from;
    const std::string_view token = std::string_view(text).substr(from);

    tools::Date end;
    if (!token.empty() && token.front() != '#') {
        if (ParseDateText(token, end)) {
            SetEndDate(recurrence, &end);
            return;
        }
    } else if (uint16_t count = 0; token.size() > 1 && ParseCount(token.substr(1), count) && count > 0) {
        // A count ends on the date of its last occurrence.
        TwRecurrency rule;
        CopyRule(recurrence, rule);
        std::vector<tools::DateTime> occurrences;
        const tools::DateTime first(start, tools::Time(0));
        ExpandOccurrences(rule, first, first, kOccurrenceSearchEnd, occurrences, count);
        // The expansion stops between periods, so it may pass the count.
        if (!occurrences.empty()) {
            end = occurrences[std::min<size_t>(count, occurrences.size()) - 1].GetDate();
            SetEndDate(recurrence, &end);
            return;
        }
    }
    SetEndDate(recurrence, nullptr);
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

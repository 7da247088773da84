/*
 * Turns a stored filter into query terms. AppendQueryConditions takes today's date once, then
 * appends terms for the title, the priority, the date range, the categories and last the stored
 * conditions. GetFilterDateSpan works out the first and last day of a range, and
 * MakeCategoriesPattern turns the category list into one pattern. Conditions relative to today
 * become plain date terms on the way; the filter itself is not changed.
 */
#include "client/options/TwFilterOptions.h"

#include <array>
#include <string>
#include <string_view>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalType.h"
#include "platform/tools/date_time.h"

namespace {

TwNamedObject* OptionalUString() { return GetOptionalType(GetUStringType()); }
TwNamedObject* OptionalUInt16() { return GetOptionalType(GetUInt16Type()); }

constexpr const auto& kTitleProperty = item_names::kTitle;
constexpr char16_t kPriorityProperty[] = u"Priority";
constexpr char16_t kCategoriesProperty[] = u"Categories";
// One alternative of the categories pattern: the category as a whole entry
// of a list separated by commas and optional spaces.
constexpr std::u16string_view kEntryHead = u"((^|, *)";
constexpr std::u16string_view kEntryTail = u"(,|$))";
// Characters with a meaning in a pattern; a category holding one is matched
// as it is written.
constexpr std::u16string_view kPatternSpecials = u"\\^$.|?*+()[]{}";

// A new term at the end; nothing when the list is full.
void AppendTerm(TwPropertyQueryList& terms, const binding::UString& property, uint16_t op,
                const TwValueHolder& value) {
    // A full list drops the term without telling the caller. The stored conditions are appended
    // last, so they are the first to be left out.
    TwPropertyQuery* term = terms.Append();
    if (term == nullptr) return;
    term->PropertyName = property;
    term->Operator = op;
    term->Value = value;
}

TwValueHolder DateValue(tools::Date date) {
    TwValueHolder holder;
    InsertDate(holder, date);
    return holder;
}

// The date is a number of year, month and day digits: 19990315 becomes 19990301.
tools::Date FirstOfMonth(tools::Date date) { return tools::Date(date.GetDate() / 100u * 100u + 1u); }

// The days back of a relative date, from a UINT16 or an INT32 value.
bool RelativeDays(const TwValueHolder& value, int64_t& days) {
    uint16_t u16 = 0;
    if (ExtractUInt16(value, u16)) {
        days = u16;
        return true;
    }
    // The raw value is read as int32_t only after its type and a non-null pointer are confirmed.
    // Unlike the UINT16 case, this one can yield negative days. When false is returned, days is
    // left as it was.
    if (value.GetType() == GetInt32Type() && value.GetValue() != nullptr) {
        days = *static_cast<const int32_t*>(value.GetValue());
        return true;
    }
    return false;
}

}  // namespace

TwStructTable<TwFilterOptions> TwFilterOptions::Properties() {
    using S = TwFilterOptions;
    // DateProperty and Priority have optional types so that an unset value, which makes no term,
    // differs from an empty text or a priority of 0.
    static constexpr std::array kProperties{
        TwStructMember<&S::Categories>(u"Categories", &GetUStringType),
        TwStructMember<&S::DefaultCategory>(u"DefaultCategory", &GetUStringType),
        TwStructMember<&S::Title>(u"Title", &GetUStringType),
        TwStructMember<&S::DateProperty>(u"DateProperty", &OptionalUString),
        TwStructMember<&S::DateOperator>(u"DateOperator", &GetUInt16Type),
        TwStructMember<&S::Priority>(u"Priority", &OptionalUInt16),
        TwStructMember<&S::MeParticipates>(u"MeParticipates", &GetBoolType),
        TwStructMember<&S::Conditions>(u"Conditions", &TwStructSequenceType<TwPropertyQuery>),
        TwStructMember<&S::SearchOn>(u"SearchOn", &GetBoolType),
    };
    return kProperties;
}

TwObjectClass* TwFilterOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwFilterOptions>(); }

TwFilterDateSpan GetFilterDateSpan(uint16_t dateOperator, tools::Date today, uint8_t firstWeekDay) {
    namespace R = TwFilterDateRange;
    // Days since the week began. Adding 7 keeps the difference from going negative: on a Wednesday
    // (2) with weeks starting on Sunday (6) it is (2 + 7 - 6) % 7 = 3, so weekStart is the Sunday
    // three days back.
    const int32_t intoWeek = (today.GetDayOfWeek() + 7 - firstWeekDay % 7) % 7;
    const tools::Date weekStart = today - intoWeek;
    switch (dateOperator) {
        case R::kYesterday:
            return {today - 1, today - 1};
        case R::kTomorrow:
            return {today + 1, today + 1};
        case R::kLastWeek:
            return {weekStart - 7, weekStart - 1};
        case R::kThisWeek:
            return {weekStart, weekStart + 6};
        case R::kNextWeek:
            return {weekStart + 7, weekStart + 13};
        case R::kLastMonth: {
            // The day before the first of this month is last month's end, whatever that month's
            // length.
            const tools::Date last = FirstOfMonth(today) - 1;
            return {FirstOfMonth(last), last};
        }
        case R::kThisMonth: {
            const tools::Date first = FirstOfMonth(today);
            return {first, first + (first.GetDaysInMonth() - 1)};
        }
        case R::kNextMonth: {
            // 31 days after the first of a month lies in the next month for every month length: 1
            // January gives 1 February, 1 February gives 3 or 4 March. Cutting back to the first
            // then gives the start.
            const tools::Date first = FirstOfMonth(FirstOfMonth(today) + 31);
            return {first, first + (first.GetDaysInMonth() - 1)};
        }
        default:
            return {today, today};
    }
}

binding::UString MakeCategoriesPattern(const binding::UString& categories) {
    if (categories.IsEmpty()) return {};
    std::u16string pattern;
    // Entries are taken from last to first and joined as alternatives: "a, b" gives "((^|,
    // *)b(,|$))|((^|, *)a(,|$))". The outer brackets keep each alternative whole, and the anchors
    // stop "a" from matching inside "ab".
    for (int32_t n = categories.TokenCount(u',') - 1; n >= 0; --n) {
        const binding::UString token = categories.Token(n, u',');
        // The view points into token, which must therefore outlive the trimming and the copying
        // below.
        std::u16string_view entry = token.View();
        while (!entry.empty() && entry.front() == u' ') entry.remove_prefix(1);
        while (!entry.empty() && entry.back() == u' ') entry.remove_suffix(1);
        if (!pattern.empty()) pattern += u'|';
        pattern += kEntryHead;
        for (const char16_t ch : entry) {
            // "C++" becomes "C\+\+", so the plus signs are not read as repetition.
            if (kPatternSpecials.find(ch) != std::u16string_view::npos) pattern += u'\\';
            pattern += ch;
        }
        pattern += kEntryTail;
    }
    return binding::UString(std::u16string_view(pattern));
}

void TwFilterOptions::AppendQueryConditions(TwPropertyQueryList& terms, uint8_t firstWeekDay) const {
    // Read once, so every term of one call sees the same day.
    const tools::Date today = tools::Date::Today();

    if (!Title.IsEmpty()) {
        TwValueHolder value;
        InsertUString(value, Title);
        AppendTerm(terms, kTitleProperty, TwMatchOp::kIgnoreCase | TwMatchOp::kContains, value);
    }
    // Null means no limit is set; a limit of 0 still makes a term.
    if (const uint16_t* priority = Priority.Get()) {
        TwValueHolder value;
        InsertUInt16(value, *priority);
        AppendTerm(terms, kPriorityProperty, TwMatchOp::kNot | TwMatchOp::kGreater, value);
    }
    if (const binding::UString* property = DateProperty.Get()) {
        const TwFilterDateSpan span = GetFilterDateSpan(DateOperator, today, firstWeekDay);
        // A single day needs only one term. A longer range takes two, which together include both
        // its ends.
        if (span.first == span.last) {
            AppendTerm(terms, *property, TwMatchOp::kEqual, DateValue(span.first));
        } else {
            AppendTerm(terms, *property, TwMatchOp::kNot | TwMatchOp::kGreater, DateValue(span.last));
            AppendTerm(terms, *property, TwMatchOp::kGreaterOrEqual, DateValue(span.first));
        }
    }
    const binding::UString pattern = MakeCategoriesPattern(Categories);
    if (!pattern.IsEmpty()) {
        TwValueHolder value;
        value.SetValue(&pattern, GetSplitUStringType());
        AppendTerm(terms, kCategoriesProperty, TwMatchOp::kPattern | TwMatchOp::kIgnoreCase | TwMatchOp::kContains,
                   value);
    }
    // Counting down to 1 and reading i - 1 keeps the unsigned index from wrapping, also for an
    // empty list. The conditions are thus appended in reverse of their stored order.
    for (uint16_t i = Conditions.Count(); i > 0; --i) {
        const TwPropertyQuery& entry = *Conditions.At(i - 1);
        const uint16_t op = TwMatchOp::OperatorOf(entry.Operator);
        if (op != TwFilterRelativeDate::kOnOrAfter && op != TwFilterRelativeDate::kOnOrBefore) {
            AppendTerm(terms, entry.PropertyName, entry.Operator, entry.Value);
            continue;
        }
        int64_t days = 0;
        // A value of another type gives no term at all, so this condition then does not narrow the
        // result.
        if (!RelativeDays(entry.Value, days)) continue;
        // 64 bits hold the difference for every INT32 value. 7 gives the day a week ago, -7 the
        // day a week ahead.
        const tools::Date date = tools::Date::FromDayNumber(int64_t{today.GetDayNumber()} - days);
        // "On or before" has to include the day itself, hence not greater instead of less.
        const uint16_t dateOp = op == TwFilterRelativeDate::kOnOrAfter ? TwMatchOp::kGreaterOrEqual
                                                                       : TwMatchOp::kNot | TwMatchOp::kGreater;
        AppendTerm(terms, entry.PropertyName, dateOp, DateValue(date));
    }
}

// A filter: which items a task or event view shows. Its settings (a title
// text, a priority limit, a date range on a chosen date property, categories
// and further stored conditions) become the query terms of a client data
// view through AppendQueryConditions, today taken from the tools clock.
#pragma once

#include <cstdint>

#include "client/options/TwNamedOptions.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalMember.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

using TwOptionalUInt16 = TwOptionalMember<uint16_t, GetUInt16Type>;

// Kinds of date range (DateOperator); any other value means today.
namespace TwFilterDateRange {
constexpr uint16_t kYesterday = 1;
constexpr uint16_t kToday = 2;
constexpr uint16_t kTomorrow = 4;
constexpr uint16_t kLastWeek = 8;
constexpr uint16_t kThisWeek = 16;
constexpr uint16_t kNextWeek = 32;
constexpr uint16_t kLastMonth = 64;
constexpr uint16_t kThisMonth = 128;
constexpr uint16_t kNextMonth = 256;
}  // namespace TwFilterDateRange

// Operators of stored conditions only: a date relative to today, N days
// back (the Value), translated into a plain date term before it is sent.
namespace TwFilterRelativeDate {
constexpr uint16_t kOnOrBefore = 0x20;
constexpr uint16_t kOnOrAfter = 0x40;
}  // namespace TwFilterRelativeDate

struct TwFilterOptions : TwStruct<TwFilterOptions, TwNamedOptions> {
    static constexpr const char16_t* kClassName = u"TwFilterOptions";
    static constexpr uint32_t kClassVersion = 199901211;
    static TwStructTable<TwFilterOptions> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    // Appends this filter's terms to terms and changes nothing else; a week
    // starts on firstWeekDay (0 Monday .. 6 Sunday).
    virtual void AppendQueryConditions(TwPropertyQueryList& terms, uint8_t firstWeekDay) const;

    binding::UString Categories;       // separated by ","
    binding::UString DefaultCategory;  // kept with the filter; no term
    binding::UString Title;            // the title must contain it
    TwOptionalUString DateProperty;    // the date property the range applies to
    uint16_t DateOperator = 0;         // TwFilterDateRange
    TwOptionalUInt16 Priority;         // items whose priority is not greater
    uint8_t MeParticipates = 0;        // "BOOL"; kept with the filter; no term
    TwPropertyQueryList Conditions;
    uint8_t SearchOn = 0;  // "BOOL": the search settings this record holds are active; no term
};

// The first and last day of a kind of date range around today.
struct TwFilterDateSpan {
    tools::Date first;
    tools::Date last;
};
TwFilterDateSpan GetFilterDateSpan(uint16_t dateOperator, tools::Date today, uint8_t firstWeekDay);

// The pattern that matches a categories text ("a, b") holding one of the
// comma-separated categories as a whole entry; empty for an empty text.
binding::UString MakeCategoriesPattern(const binding::UString& categories);

// The initialised class descriptor.
inline TwObjectClass* GetTwFilterOptionsClass() { return TwFilterOptions::Class(); }

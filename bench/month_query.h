// The month the query benchmarks ask for (March 2025) and the query itself:
// events ending after its start and starting before its end, with their
// titles and times.
#pragma once

#include <utility>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetQuery.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

namespace bench {

constexpr tools::DateTime kMonthStart{tools::Date(20250301), tools::Time(0)};
constexpr tools::DateTime kMonthEnd{tools::Date(20250401), tools::Time(0)};

// Events ending after from and starting before to.
inline TwPropertySetQuery RangeQuery(const tools::DateTime& from, const tools::DateTime& to) {
    TwPropertySetQuery query;
    query.Type = 2;
    const std::pair<const char16_t*, std::pair<uint16_t, tools::DateTime>> terms[] = {
        {u"EndDate", {1, from}}, {u"StartDate", {0x4010, to}}};
    for (const auto& [name, term] : terms) {
        TwPropertyQuery* entry = query.Query.Append();
        entry->PropertyName = binding::UString(name);
        entry->Operator = term.first;
        InsertDateTime(entry->Value, term.second);
    }
    return query;
}

inline TwPropertySetQuery MonthQuery() { return RangeQuery(kMonthStart, kMonthEnd); }

inline TwPropertyNameList MonthNames() {
    TwPropertyNameList names;
    for (const char16_t* name : {u"Title", u"StartDate", u"EndDate"})
        names.Append()->PropertyName = binding::UString(name);
    return names;
}

}  // namespace bench

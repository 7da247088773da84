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

inline TwPropertySetQuery MonthQuery() {
    TwPropertySetQuery query;
    query.Type = 2;
    const std::pair<const char16_t*, std::pair<uint16_t, tools::DateTime>> terms[] = {
        {u"EndDate", {1, kMonthStart}}, {u"StartDate", {0x4010, kMonthEnd}}};
    for (const auto& [name, term] : terms) {
        TwPropertyQuery* entry = query.Query.Append();
        entry->PropertyName = binding::UString(name);
        entry->Operator = term.first;
        InsertDateTime(entry->Value, term.second);
    }
    return query;
}

inline TwPropertyNameList MonthNames() {
    TwPropertyNameList names;
    for (const char16_t* name : {u"Title", u"StartDate", u"EndDate"})
        names.Append()->PropertyName = binding::UString(name);
    return names;
}

}  // namespace bench

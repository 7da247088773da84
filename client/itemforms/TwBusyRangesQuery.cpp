/*
 * Sets up a client data view on the busy-range container with three filters that together select
 * the ranges overlapping the period, apart from those of the excluded item.
 */
#include "client/itemforms/TwBusyRangesQuery.h"

#include <utility>

#include "core/dataview/TwBusyRange.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwValueHolder.h"

namespace {

constexpr const char16_t* kNames[] = {item_names::kUid, item_names::kStartDate, item_names::kEndDate, u"BusyType",
                                      nullptr};

TwValueHolder DateTimeValue(const tools::DateTime& at) {
    TwValueHolder value;
    InsertDateTime(value, at);
    return value;
}

}  // namespace

TwBusyRangesQuery::TwBusyRangesQuery(DataViewRef dataView, const UString& calendarUrl, tools::Date first,
                                     tools::Date last, const UString& excludedUid)
    : TwClientDataView(std::move(dataView), UString(kContainer), calendarUrl, GetTwBusyRangeClass(), kNames) {
    // Overlap takes both date filters: the end must lie after the period begins and the start
    // before it ends, so a range ending exactly at 00:00 of the first day stays out.
    AddFilter(item_names::kEndDate, kGreater, DateTimeValue(tools::DateTime(first, tools::Time(0, 0))));
    AddFilter(item_names::kStartDate, kNotGreaterOrEqual, DateTimeValue(tools::DateTime(last, tools::Time(24, 0))));
    TwValueHolder uid;
    InsertUString(uid, excludedUid);
    AddFilter(item_names::kUid, kNotEqual, uid);
}

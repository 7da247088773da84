#include "client/itemforms/TwBusyRangesQuery.h"

#include <utility>

#include "core/dataview/TwBusyRange.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwValueHolder.h"

namespace {

constexpr const char16_t* kNames[] = {u"Uid", u"StartDate", u"EndDate", u"BusyType", nullptr};

TwValueHolder DateTimeValue(const tools::DateTime& at) {
    TwValueHolder value;
    InsertDateTime(value, at);
    return value;
}

}  // namespace

TwBusyRangesQuery::TwBusyRangesQuery(DataViewRef dataView, const UString& calendarUrl, tools::Date first,
                                     tools::Date last, const UString& excludedUid)
    : TwClientDataView(std::move(dataView), UString(kContainer), calendarUrl, GetTwBusyRangeClass(), kNames) {
    AddFilter(u"EndDate", kGreater, DateTimeValue(tools::DateTime(first, tools::Time(0, 0))));
    AddFilter(u"StartDate", kNotGreaterOrEqual, DateTimeValue(tools::DateTime(last, tools::Time(24, 0))));
    TwValueHolder uid;
    InsertUString(uid, excludedUid);
    AddFilter(u"Uid", kNotEqual, uid);
}

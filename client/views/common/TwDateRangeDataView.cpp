/*
 * Passes construction on to the base view; the dates are not among the arguments, so they keep
 * their defaults until set.
 */
#include "client/views/common/TwDateRangeDataView.h"

#include <utility>

TwDateRangeDataView::TwDateRangeDataView(DataViewRef dataView, const UString& path, const UString& uid,
                                         TwObjectClass* itemClass, const TwPropertyNameList& names)
    : TwClientDataView(std::move(dataView), path, uid, itemClass, names) {}

// The cast null selects the base overload that takes a name array.
TwDateRangeDataView::TwDateRangeDataView(DataViewRef dataView, const UString& path, const UString& uid,
                                         TwObjectClass* itemClass)
    : TwClientDataView(std::move(dataView), path, uid, itemClass, static_cast<const char16_t* const*>(nullptr)) {}

// A client data view that remembers the range of dates it was opened for.
// Like every client data view it is closed, never deleted.
#pragma once

#include "client/session/TwClientDataView.h"
#include "platform/tools/date_time.h"

class TwDateRangeDataView final : public TwClientDataView {
public:
    // Both dates start as today.
    TwDateRangeDataView(DataViewRef dataView, const UString& path, const UString& uid, TwObjectClass* itemClass,
                        const TwPropertyNameList& names);
    // Every property of the class.
    TwDateRangeDataView(DataViewRef dataView, const UString& path, const UString& uid, TwObjectClass* itemClass);

    tools::Date StartDate = tools::Date::Today();
    tools::Date EndDate = StartDate;

protected:
    ~TwDateRangeDataView() override = default;
};

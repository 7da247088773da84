// The busy ranges of one participant's calendar over a period, as the form
// server's data view computes them: the ranges that end after 00:00 of the
// first day and start before 24:00 of the last, without the ranges the
// edited item makes itself. Items are TwBusyRange objects.
#pragma once

#include "client/session/TwClientDataView.h"
#include "platform/tools/date_time.h"

class TwBusyRangesQuery final : public TwClientDataView {
public:
    static constexpr const char16_t* kContainer = u"BusyRanges.Client.Rights.BusyRanges";
    static constexpr uint16_t kGreater = 1;
    static constexpr uint16_t kNotGreaterOrEqual = 0x4010;
    static constexpr uint16_t kNotEqual = 0x4002;

    TwBusyRangesQuery(DataViewRef dataView, const UString& calendarUrl, tools::Date first, tools::Date last,
                      const UString& excludedUid);

private:
    ~TwBusyRangesQuery() override = default;
};

// A span of time as the busy-range predicates read it: its start and its end.
// Busy ranges and the BusyRanges layer's entries answer it, so one set of
// ordering and overlap tests serves both.
#pragma once

#include "platform/tools/date_time.h"

class TwDateRange {
public:
    virtual const tools::DateTime& GetStart() const = 0;
    virtual const tools::DateTime& GetEnd() const = 0;

protected:
    TwDateRange() = default;
    TwDateRange(const TwDateRange&) = default;
    TwDateRange& operator=(const TwDateRange&) = default;
    ~TwDateRange() = default;
};

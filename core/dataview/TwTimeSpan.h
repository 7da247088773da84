// A stretch of time keys (TwTimeIndex: hundredths of a second on an item's
// own wall clock), both ends included; the defaults leave it open.
#pragma once

#include <cstdint>

struct TwTimeSpan {
    static constexpr int64_t kOpenStart = INT64_MIN;
    static constexpr int64_t kOpenEnd = INT64_MAX;
    int64_t from = kOpenStart;
    int64_t to = kOpenEnd;

    bool IsOpen() const { return from == kOpenStart && to == kOpenEnd; }
};

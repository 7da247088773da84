// The running time stamp: milliseconds of a monotonic clock as 32 bits.
// It wraps about every 49.7 days, so callers compare two stamps only by
// their unsigned difference (later - earlier), never by order.
#pragma once

#include <cstdint>

namespace tools {

uint32_t GetRunningTimeStamp();

}  // namespace tools

// A per-thread record offered to request code: a flag byte and a count, both
// zero on each thread's first call.
#pragma once

#include <cstdint>

struct TwThreadRequestState {
    uint8_t flags = 0;
    uint16_t count = 0;
};

// The calling thread's record.
TwThreadRequestState& GetThreadRequestState();

// Who a call runs for: the calling thread's word and the origin of that
// thread (1 for this process's own threads). Set when the origin is nonzero.
#pragma once

#include <cstdint>

struct RoxThreadIdentity {
    uint32_t thread;
    uint32_t origin;

    bool IsSet() const { return origin != 0; }
    bool operator==(const RoxThreadIdentity&) const = default;
};

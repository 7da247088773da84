// The machine and process identifiers the runtime hands out. The machine
// identifier is 16 zero bytes that nothing assigns; the process identifier
// is asked for once and kept, a failed first ask leaving 0.
#pragma once

#include "rox/RoxTypeInfo.h"

#include <cstdint>

class RoxIdentifiers {
public:
    static constexpr int kMachineBytes = 16;

    static const uint8_t* Machine();
    static uint32_t Process();
};

// Copies the 16 bytes of the machine identifier into buffer; returns buffer.
ROX_EXPORT uint8_t* ROX_getMachineIdentifier(uint8_t* buffer);
ROX_EXPORT uint32_t ROX_getProcessIdentifier();

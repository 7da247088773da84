// One framed message: its kind and the marshal streams of its payload, sent
// back to back. Streams are shared handles, so a message holds references.
#pragma once

#include "rox/RoxMarshalStream.h"

#include <cstdint>
#include <vector>

struct RoxMessage {
    static constexpr uint8_t kData = 0;
    static constexpr uint8_t kClose = 4;

    uint8_t kind = kData;
    std::vector<RoxMarshalStream> streams;
};

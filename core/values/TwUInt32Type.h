// "UINT32": an unsigned 32-bit number.
#pragma once

#include <cstdint>

#include "core/values/TwOrderedType.h"

class TwUInt32Type final : public TwOrderedType<uint32_t> {
public:
    TwUInt32Type();
};

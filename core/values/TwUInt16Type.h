// "UINT16": an unsigned 16-bit number.
#pragma once

#include <cstdint>

#include "core/values/TwOrderedType.h"

class TwUInt16Type final : public TwOrderedType<uint16_t> {
public:
    TwUInt16Type();
};

// "INT16": a signed 16-bit number.
#pragma once

#include <cstdint>

#include "core/values/TwOrderedType.h"

class TwInt16Type final : public TwOrderedType<int16_t> {
public:
    TwInt16Type();
};

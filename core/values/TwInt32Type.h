// "INT32": a signed 32-bit number.
#pragma once

#include <cstdint>

#include "core/values/TwOrderedType.h"

class TwInt32Type final : public TwOrderedType<int32_t> {
public:
    TwInt32Type();
};

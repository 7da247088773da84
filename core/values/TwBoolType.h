// "BOOL": one byte, 0 or 1, ordered as that byte.
#pragma once

#include <cstdint>

#include "core/values/TwOrderedType.h"

class TwBoolType final : public TwOrderedType<uint8_t> {
public:
    TwBoolType();
};

// "double": a 64-bit floating-point number.
#pragma once

#include <cstdint>

#include "core/values/TwOrderedType.h"

class TwDoubleType final : public TwOrderedType<double> {
public:
    TwDoubleType();
};

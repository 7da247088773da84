// A basic type whose values have an order: adds "greater" and "greater or
// equal" against an operand of the same type, in the representation's order
// (a NaN compares false before the not flag).
#pragma once

#include <cstdint>

#include "core/values/TwValueType.h"

template <class T>
class TwOrderedType : public TwValueType<T> {
public:
    using TwValueType<T>::TwValueType;
    bool Match(const void* value, uint16_t op, const TwValueHolder& operand) const override;
};

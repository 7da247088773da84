// One parameter of a method as the parameter walks see it. A caller's table
// marks its in-parameters 1 and its out-parameters and result 2; a stub's
// table for the same method has them reversed.
#pragma once

#include "rox/RoxTypeInfo.h"

#include <cstdint>

struct RoxParamDesc {
    uint8_t typeCode;
    uint8_t direction;  // bit 1: the marshal walk; bit 2: the unmarshal walk
    // Structs and interfaces: the type's; sequences: the element type's.
    RoxMarshalFunction marshalFunction;
};

// The 16-byte interface key. On the wire it is five numbers, {u32, u16,
// u16, u32, u32}, each taken from the key's memory in little-endian order,
// so the last eight bytes travel as two 32-bit numbers.
#pragma once

#include "rox/RoxTypeInfo.h"

#include <cstdint>

struct Rik {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];

    bool operator==(const Rik&) const = default;
};

ROX_EXPORT const RoxTypeInfo* ROX__RIK_getTypeInfo();
ROX_EXPORT void ROX_initFunction_RIK(void* cell, const void* source, int flag, const RoxTypeInfo* type);
ROX_EXPORT int ROX_marshalFunction_RIK(void* value, RoxRequest* request, int direction);
// 1 when the 16 bytes are equal.
ROX_EXPORT int ROX_isequalRIK(const Rik* first, const Rik* second);

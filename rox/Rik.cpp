/*
 * Copies, compares and marshals a 16-byte key as a plain value that owns nothing. Writing and
 * reading must keep the same five-number order, with the last eight bytes packed into two words
 * and unpacked again.
 */
#include "rox/Rik.h"

#include "rox/RoxRequest.h"
#include "rox/RoxValueMarshal.h"

#include <cstring>

namespace {

constexpr RoxTypeInfo kType = {sizeof(Rik), kRoxStruct, "Rik", "kelvarn.rox", ROX_initFunction_RIK,
                               ROX_marshalFunction_RIK, nullptr, nullptr};

// Shifts make the result independent of the host's byte order: bytes 01 02 03 04 give 0x04030201,
// and PutWord reverses it.
uint32_t WordAt(const uint8_t* at) {
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

void PutWord(uint8_t* at, uint32_t word) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(word >> (8 * i));
}

}  // namespace

// The fields add up to 4 + 2 + 2 + 8 bytes, so this size proves there is no padding for memcmp to
// trip over.
static_assert(sizeof(Rik) == 16);

ROX_EXPORT const RoxTypeInfo* ROX__RIK_getTypeInfo() { return &kType; }

ROX_EXPORT void ROX_initFunction_RIK(void* cell, const void* source, int flag, const RoxTypeInfo*) {
    if (flag == 0) return;
    if (source) {
        std::memcpy(cell, source, sizeof(Rik));
    } else {
        std::memset(cell, 0, sizeof(Rik));
    }
}

ROX_EXPORT int ROX_marshalFunction_RIK(void* value, RoxRequest* request, int direction) {
    if (!value || !request) RoxThrowMarshalError();
    auto* key = static_cast<Rik*>(value);
    RoxMarshalStream& stream = request->parameterStream;
    if (direction != 0) {
        marshalULong(stream, key->data1);
        marshalUShort(stream, key->data2);
        marshalUShort(stream, key->data3);
        marshalULong(stream, WordAt(key->data4));
        marshalULong(stream, WordAt(key->data4 + 4));
        return 1;
    }
    // Filled completely before the key is assigned, so a read that throws midway leaves the
    // caller's key unchanged.
    Rik read{};
    read.data1 = unmarshalULong(stream);
    read.data2 = unmarshalUShort(stream);
    read.data3 = unmarshalUShort(stream);
    PutWord(read.data4, unmarshalULong(stream));
    PutWord(read.data4 + 4, unmarshalULong(stream));
    *key = read;
    return 1;
}

ROX_EXPORT int ROX_isequalRIK(const Rik* first, const Rik* second) {
    return std::memcmp(first, second, sizeof(Rik)) == 0 ? 1 : 0;
}

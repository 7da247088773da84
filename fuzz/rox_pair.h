// A runtime struct of a long and a string for the runtime's fuzz targets:
// values, anys and sequences of structs need a registered struct type.
#pragma once

#include "rox/ROX_String.h"
#include "rox/RoxRequest.h"
#include "rox/RoxTypeInfo.h"
#include "rox/RoxValueMarshal.h"

#include <cstdint>

namespace rox_fuzz {

struct Pair {
    int32_t number;
    ROX_String* text;
};

inline void InitPair(void* cell, const void* source, int flag, const RoxTypeInfo*) {
    auto* pair = static_cast<Pair*>(cell);
    if (flag == 0) {
        ROX_deleteString(pair->text);
        return;
    }
    const auto* from = static_cast<const Pair*>(source);
    pair->number = from ? from->number : 0;
    pair->text = from ? ROX_duplicateString(from->text) : ROX_newEmptyString();
}

inline int MarshalPair(void* value, RoxRequest* request, int direction) {
    auto* pair = static_cast<Pair*>(value);
    RoxMarshalStream& stream = request->parameterStream;
    if (direction) {
        marshalLong(stream, pair->number);
        marshalString(stream, ROX_getString(pair->text));
    } else {
        pair->number = unmarshalLong(stream);
        AdoptRoxString(pair->text, unmarshalString(stream));
    }
    return 1;
}

inline const RoxTypeInfo kPair = {sizeof(Pair), kRoxStruct, "Pair", "fuzz", InitPair, MarshalPair, nullptr, nullptr};

}  // namespace rox_fuzz

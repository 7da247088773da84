// Reads an any parameter from bytes, writes it again and reads that back:
// the round trip the any fuzz targets share.
#pragma once

#include "rox/ORoxSystemException.h"
#include "rox/ROX_Any.h"
#include "rox/RoxParamDesc.h"
#include "rox/RoxRequest.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace rox_fuzz {

[[noreturn]] inline void Fail() { std::abort(); }

// Reads an any from bytes and writes it again; false when refused.
inline bool CycleAny(const uint8_t* data, size_t size, std::vector<uint8_t>& written) {
    static constexpr RoxParamDesc kAny[] = {{kRoxAny, 3, nullptr}};
    RoxRequest in;
    in.parameterStream = RoxMarshalStream::FromBytes(data, static_cast<uint32_t>(size));
    in.parameterStream.SetPosition(0);
    ROX_Any* any = nullptr;
    void* values[] = {&any};
    RoxRequest out;
    try {
        in.ReadParameters(values, kAny, 1, 3);
        out.WriteParameters(values, kAny, 1, 3);
    } catch (const ORoxSystemException&) {
        ROX_deleteAny(any);
        if (in.parameterStream.GetLength() != static_cast<int32_t>(size)) Fail();  // a reader grew the input
        if (in.anyNesting != 0 || out.anyNesting != 0) Fail();
        return false;
    }
    ROX_deleteAny(any);
    const RoxMarshalStream& stream = out.parameterStream;
    written.assign(stream.GetData(), stream.GetData() + stream.GetLength());
    return true;
}

// What was read writes back, and reading that gives the same bytes again.
inline void CheckAnyRoundTrip(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return;
    std::vector<uint8_t> first;
    if (!CycleAny(data, size, first)) return;
    std::vector<uint8_t> second;
    if (!CycleAny(first.data(), first.size(), second) || second != first) Fail();
}

}  // namespace rox_fuzz

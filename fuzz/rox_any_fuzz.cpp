// Anys from a peer: reading one never crashes, never registers a type,
// never reads past the bytes given; what was read writes back, and reading
// that gives the same bytes again.
//
// Input: the bytes of an any parameter (type header 22, then the any).
#include "fuzz/rox_pair.h"
#include "rox/ORoxSystemException.h"
#include "rox/ROX_Any.h"
#include "rox/ROX_String.h"
#include "rox/RoxParamDesc.h"
#include "rox/RoxRequest.h"
#include "rox/RoxTypeRegistry.h"
#include "rox/RoxValueMarshal.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void Fail() { std::abort(); }

using rox_fuzz::kPair;

const bool g_registered = ROX_registerType(&kPair) == 1;

constexpr RoxParamDesc kAny[] = {{kRoxAny, 3, nullptr}};

// Reads an any from bytes and writes it again; false when refused.
bool Cycle(const uint8_t* data, size_t size, std::vector<uint8_t>& written) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_registered) Fail();
    if (size > 1 << 20) return 0;
    std::vector<uint8_t> first;
    if (!Cycle(data, size, first)) return 0;
    std::vector<uint8_t> second;
    if (!Cycle(first.data(), first.size(), second) || second != first) Fail();
    return 0;
}

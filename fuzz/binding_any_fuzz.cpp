// Binding values from a peer, as the binding's remote half reads them: an
// any parameter of the runtime whose type is "BindingAny". Reading never
// crashes and never reads past the bytes given; what was read writes back,
// and reading that gives the same bytes again.
//
// Input: the bytes of an any parameter (type header 22, then the any).
#include "rox/binding/remote_value.h"
#include "rox/ORoxSystemException.h"
#include "rox/ROX_Any.h"
#include "rox/RoxParamDesc.h"
#include "rox/RoxRequest.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void Fail() { std::abort(); }

constexpr RoxParamDesc kAny[] = {{kRoxAny, 3, nullptr}};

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
        if (in.parameterStream.GetLength() != static_cast<int32_t>(size)) Fail();
        return false;
    }
    ROX_deleteAny(any);
    const RoxMarshalStream& stream = out.parameterStream;
    written.assign(stream.GetData(), stream.GetData() + stream.GetLength());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    binding::RemoteValue::Register();
    if (size > 1 << 20) return 0;
    std::vector<uint8_t> first;
    if (!Cycle(data, size, first)) return 0;
    std::vector<uint8_t> second;
    if (!Cycle(first.data(), first.size(), second) || second != first) Fail();
    return 0;
}

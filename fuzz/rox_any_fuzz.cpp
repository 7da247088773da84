// Anys from a peer: reading one never crashes, never registers a type,
// never reads past the bytes given; what was read writes back, and reading
// that gives the same bytes again.
//
// Input: the bytes of an any parameter (type header 22, then the any).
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

// A struct of a long and a string, so that anys of structs and of
// sequences of structs have a registered type to be read as.
struct Pair {
    int32_t number;
    ROX_String* text;
};

void InitPair(void* cell, const void* source, int flag, const RoxTypeInfo*) {
    auto* pair = static_cast<Pair*>(cell);
    if (flag == 0) {
        ROX_deleteString(pair->text);
        return;
    }
    const auto* from = static_cast<const Pair*>(source);
    pair->number = from ? from->number : 0;
    pair->text = from ? ROX_duplicateString(from->text) : ROX_newEmptyString();
}

int MarshalPair(void* value, RoxRequest* request, int direction) {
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

const RoxTypeInfo kPair = {sizeof(Pair), kRoxStruct, "Pair", "fuzz", InitPair, MarshalPair, nullptr, nullptr};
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

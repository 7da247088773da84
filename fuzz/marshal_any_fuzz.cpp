// Marshalled anys from a peer: reading never crashes, and what was read
// writes back and reads again.
#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/marshal.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    binding::MemoryMarshalStream in(std::vector<uint8_t>(data, data + size));
    binding::Any any;
    try {
        binding::ReadAny(in, any);
    } catch (const binding::Exception&) {
        return 0;
    }
    binding::MemoryMarshalStream out;
    binding::WriteAny(out, any);
    binding::MemoryMarshalStream again(out.Bytes(), out.Objects());
    binding::Any copy;
    binding::ReadAny(again, copy);
    return 0;
}

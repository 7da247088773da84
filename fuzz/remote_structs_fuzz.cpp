// Remote property structs from a peer, read member by member over a default
// value of their type: refused with the value unchanged, or read, and what
// was read marshals to bytes that read again into the same bytes.
#include "fuzz/remote_types.h"
#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const binding::TypeDescription* type = fuzz::RemoteStructType(data[0]);
    binding::Any value(type, nullptr);
    const std::vector<uint8_t> before = fuzz::MarshalledStruct(type, value.Value());
    binding::MemoryMarshalStream in(std::vector<uint8_t>(data + 1, data + size));
    try {
        binding::ReadValue(in, type, value.MutableValue());
    } catch (const binding::Exception&) {
        if (fuzz::MarshalledStruct(type, value.Value()) != before) std::abort();
        return 0;
    }

    const std::vector<uint8_t> written = fuzz::MarshalledStruct(type, value.Value());
    binding::Any again(type, nullptr);
    binding::MemoryMarshalStream reread(written);
    binding::ReadValue(reread, type, again.MutableValue());
    if (reread.Remaining() != 0 || fuzz::MarshalledStruct(type, again.Value()) != written) std::abort();
    return 0;
}

// The byte form of a stored typed value (TwValueHolder::FromBytes) over a few
// types: refused or read, and what was read writes back to bytes that read
// again into the same bytes.
#include "fuzz/value_bytes_types.h"
#include "platform/binding/sequence.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TwNamedObject* type = fuzz::ValueBytesType(data[0]);
    const binding::Sequence bytes(binding::ByteType(), data + 1, size - 1);
    TwValueHolder value;
    value.CreateDefault(type);
    if (!value.FromBytes(bytes)) return 0;

    binding::Sequence written;
    if (!value.ToBytes(written)) std::abort();
    TwValueHolder again;
    again.CreateDefault(type);
    if (!again.FromBytes(written)) std::abort();
    binding::Sequence rewritten;
    if (!again.ToBytes(rewritten) || rewritten.Length() != written.Length() ||
        (written.Length() > 0 && std::memcmp(rewritten.Data(), written.Data(), written.Length()) != 0)) {
        std::abort();
    }
    return 0;
}

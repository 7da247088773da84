// The byte form of a stored typed value (TwValueHolder::FromBytes) over every
// registered type: refused with the value unchanged, or read, and what was read writes back to bytes
// that read again into the same bytes.
#include "core/values/TwValueHolder.h"
#include "fuzz/value_bytes_types.h"
#include "platform/binding/sequence.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < fuzz::kValueBytesSelector) return 0;
    TwNamedObject* type = fuzz::ValueBytesType(data);
    const binding::Sequence bytes(binding::ByteType(), data + fuzz::kValueBytesSelector,
                                  size - fuzz::kValueBytesSelector);
    TwValueHolder value;
    value.CreateDefault(type);
    TwValueHolder before;
    before.CreateCopy(value.GetValue(), type);
    if (!value.FromBytes(bytes)) {
        if (value.GetType() != type || !type->Equals(value.GetValue(), before.GetValue())) std::abort();
        return 0;
    }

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

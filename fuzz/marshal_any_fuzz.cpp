// Marshalled anys from a peer: reading never crashes, and what was read
// writes back and reads again.
#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/marshal.h"
#include "platform/objmodel/cursor.h"
#include "platform/objmodel/date_time_types.h"
#include "platform/objmodel/property_set_list.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The object-model types register by name on first use; make sure they exist.
    static const bool registered = objmodel::DateTimeType() && objmodel::DurationType() &&
                                   objmodel::XCursorType() && objmodel::XPropertySetListType();
    (void)registered;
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

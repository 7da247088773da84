// Lists of remote property structs from a peer, read by their marshallers
// onto a list that holds an entry already: refused with the list unchanged,
// or appended, and the list marshals to bytes that read again into the same
// bytes.
#include "fuzz/remote_types.h"
#include "platform/binding/exceptions.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const fuzz::RemoteList& kind = fuzz::RemoteListKind(data[0]);
    TwValueList list(kind.element());
    list.InsertDefault(0);
    const std::vector<uint8_t> before = fuzz::MarshalledList(kind, list);
    binding::MemoryMarshalStream in(std::vector<uint8_t>(data + 1, data + size));
    try {
        if (!binding::UnmarshalSequence(kind.name, in, &list)) std::abort();
    } catch (const binding::Exception&) {
        if (list.Count() != 1 || fuzz::MarshalledList(kind, list) != before) std::abort();
        return 0;
    }

    const std::vector<uint8_t> written = fuzz::MarshalledList(kind, list);
    TwValueList again(kind.element());
    binding::MemoryMarshalStream reread(written);
    if (!binding::UnmarshalSequence(kind.name, reread, &again)) std::abort();
    if (again.Count() != list.Count() || reread.Remaining() != 0 || fuzz::MarshalledList(kind, again) != written) {
        std::abort();
    }
    return 0;
}

// An update list in one block of bytes from a peer, read onto a list that
// holds an entry already: refused with the list unchanged, or appended, and
// what was read writes to a block that reads again into the same bytes.
#include "core/remote/TwScheduleRoxTypes.h"

#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> Written(const TwPropertySetUpdateList& list) {
    std::vector<uint8_t> bytes;
    if (!WritePropertySetUpdateBlock(list, bytes)) std::abort();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TwPropertySetUpdateList list;
    TwPropertySetUpdate* first = list.Append();
    first->Uid = u"kept";
    first->Type = 2;
    const std::vector<uint8_t> before = Written(list);
    if (!ReadPropertySetUpdateBlock(data, size, list)) {
        if (Written(list) != before) std::abort();
        return 0;
    }

    const std::vector<uint8_t> written = Written(list);
    TwPropertySetUpdateList again;
    if (!ReadPropertySetUpdateBlock(written.data(), written.size(), again)) std::abort();
    if (again.Count() != list.Count() || Written(again) != written) std::abort();
    return 0;
}

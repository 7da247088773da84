// The filter dialogs' resource lists from arbitrary bytes: the first byte
// picks the reader (labelled properties or coded texts), the rest is the
// list's body. Each loads every item it can trust, or nothing, and never
// reads outside the bytes.
#include <cstdint>
#include <span>
#include <string>

#include "client/dialogs/TwFilterCodeTable.h"
#include "client/dialogs/TwFilterPropertyTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> body(data + 1, size - 1);
    std::string why;
    if ((data[0] & 1) == 0) {
        const TwFilterPropertyTable table(true, body, &why);
        for (const TwFilterPropertyTable::Entry& entry : table.GetEntries()) (void)table.LabelOf(entry.Name);
    } else {
        const TwFilterCodeTable table(body, &why);
        for (uint16_t i = 0; i < table.Count(); ++i) (void)table.FindCode(table[i].Code);
    }
    return 0;
}

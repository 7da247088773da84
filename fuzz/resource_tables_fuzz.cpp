// Table records from arbitrary bytes: the first byte picks the reader (code
// table set, code table, pair table), the rest is the record's body. Each is
// read whole or refused empty, then looked up, never read outside the body.
#include <cstdint>
#include <span>

#include "core/remote/TwResourceCodeTableSet.h"
#include "core/remote/TwResourcePairTable.h"
#include "platform/binding/sequence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> body(data + 1, size - 1);
    binding::UString out;
    binding::Sequence list;
    switch (data[0] % 3) {
        case 0: {
            TwResourceCodeTableSet set(body, nullptr);
            if (const TwResourceCodeTable* t = set.FindByPattern(u"TwEvent", u"!BusyType")) {
                t->GetName(out, 3);
                (void)t->GetCode(out);
                (void)t->GetValue(3);
                t->GetNames(list);
            }
            break;
        }
        case 1: {
            TwResourceCodeTable table(body, nullptr);
            table.GetName(out, 1);
            table.GetNames(list);
            break;
        }
        default: {
            TwResourcePairTable table(body, u"fuzz");
            table.FindSecond(out, u"TwEvent");
            table.FindFirst(out, u"Event");
            table.GetFirstList(list);
            break;
        }
    }
    return 0;
}

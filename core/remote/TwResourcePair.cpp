/*
 * Decodes one entry into locals and fills the members only after every flagged text was read.
 */
#include "core/remote/TwResourcePair.h"

#include "platform/tools/resource_body.h"

TwResourcePair::TwResourcePair(std::span<const uint8_t> body, std::string& why) {
    tools::ResourceBodyReader in(body);
    uint16_t flags = 0;
    std::string first, second;
    // Flags of 2 read only the second text, leaving First empty.
    if (in.Get16(flags) && ((flags & 1) == 0 || in.GetString(first)) && ((flags & 2) == 0 || in.GetString(second))) {
        First = binding::Wide(first);
        Second = binding::Wide(second);
        return;
    }
    why = in.Why();
}

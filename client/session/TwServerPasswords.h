// The passwords of the configured servers, kept apart from the record they
// belong to: the configuration stream holds every server's Password empty,
// and this list, in the order of the servers, goes into a stream of its own
// in the same private (0600) file. Passwords are secrets: nothing here
// reports or traces one.
//
// Form: u16 count, then per password u16 length in 16-bit units and the
// units, all little-endian; nothing may follow.
#pragma once

#include <vector>

#include "platform/binding/ustring.h"

namespace tools {
class Stream;
}

class TwServerPasswords {
public:
    TwServerPasswords() = delete;

    [[nodiscard]] static bool Write(tools::Stream& stream, const std::vector<binding::UString>& passwords);
    // False, with out empty, for a stream that is short, has bytes behind
    // the list, or fails.
    [[nodiscard]] static bool Read(tools::Stream& stream, std::vector<binding::UString>& out);
};

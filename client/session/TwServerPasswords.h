// The passwords of the configured servers as an older form of the
// configuration file kept them: in clear, in a stream of their own, in the
// order of the servers, the record's Password empty. Read only so such a
// file still loads (the session now keeps each password scrambled inside
// its record). Passwords are secrets: nothing here reports or traces one.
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

    // The older form, as a file of it was written (tests and the fuzz round trip).
    [[nodiscard]] static bool Write(tools::Stream& stream, const std::vector<binding::UString>& passwords);
    // False, with out empty, for a stream that is short, has bytes behind
    // the list, or fails.
    [[nodiscard]] static bool Read(tools::Stream& stream, std::vector<binding::UString>& out);
};

// The server passwords stream of the client's configuration file: a read
// either fails with nothing kept or yields a list that writes back to the
// same bytes.
#include "client/session/TwServerPasswords.h"
#include "platform/tools/memory_stream.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    tools::MemoryStream in(data, static_cast<uint32_t>(size));
    std::vector<binding::UString> passwords;
    if (!TwServerPasswords::Read(in, passwords)) {
        if (!passwords.empty()) std::abort();
        return 0;
    }
    tools::MemoryStream out;
    if (!TwServerPasswords::Write(out, passwords)) std::abort();
    if (out.GetLength() != size || std::memcmp(out.GetData(), data, size) != 0) std::abort();
    return 0;
}

// Addresses and header texts from arbitrary bytes: a mailbox is parsed or
// refused, and an encoded header value never carries a line break except
// as a fold followed by a blank.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/mail/mime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    mail::Mailbox box;
    std::string why;
    if (mail::ParseMailbox(text, box, why)) {
        for (char c : box.address) {
            if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) std::abort();
        }
    }
    const std::string header = mail::EncodeHeaderText(text);
    for (size_t i = 0; i < header.size(); ++i) {
        if (header[i] == '\n' && (i == 0 || header[i - 1] != '\r' || i + 1 >= header.size() || header[i + 1] != ' ')) {
            std::abort();
        }
        if (header[i] == '\r' && (i + 1 >= header.size() || header[i + 1] != '\n')) std::abort();
    }
    return 0;
}

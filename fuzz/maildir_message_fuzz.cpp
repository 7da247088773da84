// Maildir message files from arbitrary bytes: read or refused, never
// a tree past the caps.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/message_parts.h"
#include "platform/mail/mail_system.h"
#include "platform/mail/maildir_message.h"
#include "platform/mail/mime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    mail::MaildirMessage message;
    std::string why;
    if (mail::ParseMaildirMessage(bytes, message, why)) {
        if (fuzz_support::CountParts(message.body, mail::kMaxDepth + 1) > mail::kMaxParts) std::abort();
        if (message.from && message.from->empty()) std::abort();
    } else if (why.empty()) {
        std::abort();
    }
    return 0;
}

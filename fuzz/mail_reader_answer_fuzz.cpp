// A mail reader's answer as the client reads it: any bytes are a message
// within the caps, a refusal with its reason, or malformed with what is
// wrong; a message read is written back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/message_parts.h"
#include "platform/mail/mail_system.h"
#include "platform/mail/mime.h"
#include "platform/mail/reader_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    mail::MaildirMessage message;
    std::string why;
    switch (mail::DecodeReaderAnswer(bytes, message, why)) {
        case mail::AnswerKind::kMalformed:
        case mail::AnswerKind::kRefused:
            if (why.empty() || why.size() > mail::kMaxAnswerReason) std::abort();
            break;
        case mail::AnswerKind::kMessage: {
            if (fuzz_support::CountParts(message.body, mail::kMaxDepth) > mail::kMaxParts) std::abort();
            if (message.senderPaths.size() > mail::kMaxSenderHeaders) std::abort();
            std::string again;
            if (!mail::EncodeReaderAnswer(message, again, why) || again != bytes) std::abort();
            break;
        }
    }
    return 0;
}

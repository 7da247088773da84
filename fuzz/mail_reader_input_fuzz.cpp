// The mail reader's input: bytes that passed the client's shape scan, as
// the reader gets them, read to an answer that the client reads back as
// the same message or refusal; framed with its length, as the reader
// sends it, within the cap the client takes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/mail/maildir_message.h"
#include "platform/mail/message_shape.h"
#include "platform/mail/reader_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string why;
    if (!mail::CheckMessageShape(mail::ScanMessageShape(bytes), why)) return 0;
    const std::string answer = mail::AnswerMessage(bytes);
    if (answer.size() > mail::kMaxReaderAnswer) std::abort();
    const std::string frame = mail::FrameLength(answer.size());
    if (frame.size() != mail::kFrameLengthBytes || mail::ReadFrameLength(frame.data()) != answer.size()) std::abort();
    mail::MaildirMessage message;
    switch (mail::DecodeReaderAnswer(answer, message, why)) {
        case mail::AnswerKind::kMalformed:
            std::abort();
        case mail::AnswerKind::kRefused:
            if (why.empty()) std::abort();
            break;
        case mail::AnswerKind::kMessage: {
            std::string again;
            if (!mail::EncodeReaderAnswer(message, again, why) || again != answer) std::abort();
            break;
        }
    }
    return 0;
}

// What the mail reader program hands back for one message, and how the
// client reads it. The reader may have been steered by the message it
// read, so the client trusts nothing in the answer: every length is
// bounded by what is left and by a fixed cap, counts and nesting by the
// caps a parsed message keeps (kMaxParts, kMaxDepth, kMaxSenderHeaders),
// texts hold no NUL, and nothing may follow the end.
//
// The form, numbers little-endian: "TWMR", a version byte, a kind byte;
// a refusal holds its reason as a text; a message holds the title, a flags
// byte (from, date, sender paths cut), the from address and the date (an
// 8-byte count of seconds) when flagged, a 4-byte count of sender paths
// with their texts, then the body as a part: its content type as a text,
// its data as a 4-byte length and bytes, a 4-byte count of parts and those
// parts. A text is a 4-byte length and its bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/mail/maildir_message.h"

namespace mail {

// The longest answer a reader may give: the title and the parts' data
// decoded from at most kMaxMessageFileSize bytes, with room to spare for
// titles whose character set takes more bytes in UTF-8.
inline constexpr std::size_t kMaxReaderAnswer = 4 * kMaxMessageFileSize;
// The longest reason, address and content type an answer may hold.
inline constexpr std::size_t kMaxAnswerReason = 4096;
inline constexpr std::size_t kMaxAnswerAddress = 4096;
inline constexpr std::size_t kMaxAnswerType = 4096;

// Between the client and its reader each message and each answer goes
// with its length first, this many bytes, little-endian.
inline constexpr std::size_t kFrameLengthBytes = 4;
// A reader writes this one byte once its limits are set, before it reads
// its first message: a message's time is counted from there, so a reader
// started slowly on a loaded machine costs its first message nothing.
inline constexpr char kReaderReady = 'R';
std::string FrameLength(std::size_t length);
// The length at bytes, kFrameLengthBytes of them.
std::size_t ReadFrameLength(const char* bytes);

// The answer for a message read; false with why when a text of it is
// past its cap (the message is then refused, never cut).
[[nodiscard]] bool EncodeReaderAnswer(const MaildirMessage& message, std::string& answer, std::string& why);
// The answer for a message refused with why (cut to its cap).
std::string EncodeReaderRefusal(std::string_view why);

// The answer the reader gives for a message's bytes, read with GMime on
// the calling thread (ReadWithGMime): its whole work but for the limits.
std::string AnswerMessage(std::string_view bytes);

enum class AnswerKind {
    kMessage,    // out holds the message
    kRefused,    // why holds the reader's reason
    kMalformed,  // why says what is wrong with the answer
};

// Reads an answer; out unspecified unless it is a message.
AnswerKind DecodeReaderAnswer(std::string_view answer, MaildirMessage& out, std::string& why);

}  // namespace mail

// One message of a Maildir, read with GMime: its subject, its one sender
// with the Sender and Return-Path addresses that should agree with it, its
// date and its body as a tree of parts. The bytes come from whoever
// could deliver mail to the user, so every count is capped: the parts of
// the whole tree by kMaxParts, the nesting by kMaxDepth (mime.h). GMime
// builds its tree, recursing, before those caps can be checked, so the
// bytes are first scanned (message_shape.h): a message past a cap of the
// scan never reaches GMime, and a hostile one costs no more than one pass
// over its bytes. The client runs GMime only in a reader process of its
// own (mail_reader.h); ParseMaildirMessage reads in this process, on a
// thread whose stack holds the deepest recursion the scan lets through.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/binding/reference.h"
#include "platform/mail/message_shape.h"

namespace mail {

class XDataContainer;

// Larger message files are not read.
inline constexpr std::size_t kMaxMessageFileSize = 8u << 20;
struct MessagePart {
    std::string contentType;    // "type/subtype" as the header has it
    std::vector<uint8_t> data;  // decoded content of a leaf; empty for a multipart
    std::vector<MessagePart> parts;
};

// Sender and Return-Path headers beyond this many are not read: the
// message then vouches for no sender.
inline constexpr std::size_t kMaxSenderHeaders = 8;

struct MaildirMessage {
    std::string title;                       // the decoded Subject, UTF-8
    std::optional<std::string> from;         // the address when From names exactly one mailbox
    std::optional<std::time_t> dateCreated;  // the Date header, UTC
    // The address of each Sender and Return-Path header, in order; empty
    // where one names no single mailbox (the null path "<>", a group).
    std::vector<std::string> senderPaths;
    bool senderPathsCut = false;  // more than kMaxSenderHeaders of them
    MessagePart body;
};

// False with why, out unspecified, for bytes past the shape caps, bytes
// GMime reads as no message, a tree with more than kMaxParts parts or
// deeper than kMaxDepth.
[[nodiscard]] bool ParseMaildirMessage(std::string_view bytes, MaildirMessage& out, std::string& why);

// The sender a mail client can vouch for: the From address, when every
// Sender and Return-Path header the message carries names that address
// too (case-blind). Nothing without a From or when a header disagrees. The
// headers themselves are only as true as the delivery that wrote them.
std::optional<std::string> GetVouchedSender(const MaildirMessage& message);

// The message as GMime reads it on the calling thread, with no shape scan
// first: only for a process of its own under hard limits (the mail
// reader), as GMime recurses as deep as the bytes lead it. False with why
// as ParseMaildirMessage.
[[nodiscard]] bool ReadWithGMime(std::string_view bytes, MaildirMessage& out, std::string& why);

// Test hook: how many messages were handed to GMime in this process or to
// a reader process it started.
std::size_t GetMimeParseCount();
void CountMimeParse();

// The part as a tree of data containers (mail_system.h), as a message's
// "MessageBody" holds it; within the caps, as a parsed part always is.
binding::Reference<XDataContainer> MakeBodyContainers(const MessagePart& part);

// True when type begins with prefix, letters compared case-blind (MIME
// types are).
bool ContentTypeStartsWith(std::string_view type, std::string_view prefix);

}  // namespace mail

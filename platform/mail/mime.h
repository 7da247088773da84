// The MIME form of a message (RFC 5322 with RFC 2045-2047): the headers from
// the message's "MessageTo", "MessageFrom", "MessageReplyTo" and "Title", the
// body from its tree of data containers ("MessageBody"), multipart
// containers holding their parts in order.
//
// Nothing from a property reaches a header line unchecked: CR and LF become
// blanks, text outside printable ASCII is written as RFC 2047 encoded words,
// and every address must be exactly one mailbox ("name <a@b.c>" or
// "a@b.c"), or the message is refused. Data bytes are written as
// quoted-printable (text types) or base64 (the rest) with line ends encoded
// too, so decoding gives back every byte.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/binding/property_set.h"

namespace mail {

// Nesting of multipart containers a message may have.
inline constexpr int kMaxDepth = 8;

struct Mailbox {
    std::string name;     // display name, UTF-8; may be empty
    std::string address;  // local@domain, ASCII
};

// One mailbox from text ("mailto:" allowed before a bare address); false
// with why for anything else (a list, a group, a malformed address).
[[nodiscard]] bool ParseMailbox(std::string_view text, Mailbox& out, std::string& why);

// An unstructured header value: CR and LF become blanks; printable ASCII is
// kept as it is, anything else gives UTF-8 encoded words, folded onto lines.
std::string EncodeHeaderText(std::string_view text);

// The message as MIME text with CRLF lines, dated date; recipients gets the
// address of "MessageTo". False with why, nothing else set, when the message
// has no recipient or body, an address is not one mailbox, or the body tree
// is too deep.
[[nodiscard]] bool RenderMessage(binding::XPropertyAccessor& message, std::time_t date, std::string& out,
                                 std::vector<std::string>& recipients, std::string& why);

}  // namespace mail

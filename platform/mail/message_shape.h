// What a message's bytes could make a MIME parser build or recurse into,
// counted in one pass without building anything: the lines that could start
// a part, the lines of every header block at every depth (the message's,
// each part's, each embedded message's), the nesting of parts and embedded
// messages, and within header fields the nesting of comments and of
// address groups and the colons of each field. GMime recurses on each of
// those and builds its whole tree before a cap can be checked, so a message
// past any cap below never reaches it.
//
// Counting errs on the safe side: any line starting with "--" may start a
// header block, and a part whose type is message/ (or a part of a digest
// without a type) is followed by one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mail {

// Lines that may be a part boundary ("--" first) a message may hold; text
// bodies rarely start lines that way, every part needs one.
inline constexpr std::size_t kMaxBoundaryLines = 4096;
// Lines of header blocks (the message's, its parts' and embedded
// messages', at any depth) a message may hold.
inline constexpr std::size_t kMaxHeaderLines = 8192;
// Parts within parts, embedded messages counted, a message may nest.
inline constexpr std::size_t kMaxNesting = 16;
// Address groups within groups in one address header (RFC 5322 allows 1).
inline constexpr std::size_t kMaxGroupNesting = 8;
// Comments within comments in one header field.
inline constexpr std::size_t kMaxCommentNesting = 32;
// Colons in one header field, folded lines joined, at any place (quoted,
// in comments, in a route). The parser opens no address group without
// one, so this bounds its group recursion whatever it makes of quotes,
// angles and comments the scan reads otherwise.
inline constexpr std::size_t kMaxFieldColons = 1024;

// Characters of one Content-Type value, blanks, folds and comments not
// counted: far more than any type with its parameters needs.
inline constexpr std::size_t kMaxTypeText = 8192;

struct MessageShape {
    std::size_t boundaryLines = 0;
    std::size_t headerLines = 0;
    std::size_t containerParts = 0;  // header blocks of a multipart or an embedded message
    std::size_t nesting = 0;         // deepest nesting of parts and embedded messages
    std::size_t groupNesting = 0;    // deepest address group nesting of a header
    std::size_t commentNesting = 0;  // deepest comment nesting of a header
    std::size_t fieldColons = 0;     // most colons in one header field
    std::size_t longTypes = 0;       // Content-Type values past kMaxTypeText
};

// The shape of bytes; the scan stops once a count is past its cap.
MessageShape ScanMessageShape(std::string_view bytes);

// False with why when a count of shape is past its cap.
[[nodiscard]] bool CheckMessageShape(const MessageShape& shape, std::string& why);

}  // namespace mail

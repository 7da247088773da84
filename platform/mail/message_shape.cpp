/*
 * Walks a message once, line by line, counting what could make a parser recurse or build a large
 * tree. ShapeScanner tracks whether a line lies in a header block and keeps a stack of open
 * containers. It feeds header text to FieldScan, which counts comments, groups and colons, and
 * also to TypeText when the field is a Content-Type. When such a field ends, TypeReader extracts
 * its type and boundary, and the end of the block decides whether a container opens. The counts
 * gather in one MessageShape, which CheckMessageShape compares with the caps that also stop the
 * scan.
 */
#include "platform/mail/message_shape.h"

#include <algorithm>
#include <vector>

#include "platform/mail/mail_system.h"

namespace mail {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Maps A to Z alone and ignores the locale, so header names and types compare the same on any
// host.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// The size test must come first: for a text shorter than the suffix the subtraction would wrap
// around.
bool EndsNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && EqualNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// Headers a mail reader may read as address lists (Resent-, Reply-,
// Delivered- and the like included).
bool IsAddressHeader(std::string_view name) {
    // Suffixes catch whole families: "Resent-To" matches through "to" and "Bcc" through "cc". An
    // unrelated name with such an ending is scanned for groups as well, which can only raise the
    // count.
    return EqualNoCase(name, "return-path") || EndsNoCase(name, "to") || EndsNoCase(name, "from") ||
           EndsNoCase(name, "cc") || EndsNoCase(name, "sender");
}

// The nesting inside one header field, carried over its folded lines. A
// quote, angle or literal left open ends with its line, as the parser's
// recovery ends it.
struct FieldScan {
    bool address = false;
    bool quoted = false;
    bool escaped = false;
    bool angle = false;
    bool literal = false;
    std::size_t comments = 0;
    std::size_t groups = 0;
    std::size_t colons = 0;

    // Takes one line of a field and raises the maxima in shape. In an address field "a:b:(x:y);"
    // gives 3 colons, group nesting 2 and comment nesting 1: the colon inside the comment opens no
    // group but is still counted as a colon.
    void Feed(std::string_view text, MessageShape& shape) {
        // Whatever the grammar, no group opens without a colon.
        colons += static_cast<std::size_t>(std::count(text.begin(), text.end(), ':'));
        shape.fieldColons = std::max(shape.fieldColons, colons);
        for (const char c : text) {
            // The order of these tests is the precedence: an escaped character has no meaning,
            // quotes hide parentheses, and comments hide quotes and angles. A backslash outside
            // quotes and comments escapes nothing.
            if (escaped) {
                escaped = false;
            } else if (quoted) {
                if (c == '\\') escaped = true;
                if (c == '"') quoted = false;
            } else if (comments > 0) {
                if (c == '\\') escaped = true;
                if (c == '(') shape.commentNesting = std::max(shape.commentNesting, ++comments);
                if (c == ')') --comments;
            } else if (c == '"') {
                quoted = true;
            } else if (c == '(') {
                comments = 1;
                shape.commentNesting = std::max<std::size_t>(shape.commentNesting, 1);
            } else if (c == '<' || c == '>') {
                // A flag, not a depth: after "<<" a single '>' ends the angle.
                angle = c == '<';
            } else if (c == '[' || c == ']') {
                literal = c == '[';
            } else if (address && !angle && !literal) {
                if (c == ':') shape.groupNesting = std::max(shape.groupNesting, ++groups);
                // A stray ';' leaves the count at zero; without the test the unsigned value would
                // wrap.
                if (c == ';' && groups > 0) --groups;
            }
        }
        // The comment and group depths are not reset here, so nesting spread over several folded
        // lines still adds up.
        quoted = false;
        escaped = false;
        angle = false;
        literal = false;
    }
};

bool IsTokenChar(char c) {
    // The cast lets bytes from 0x80 up count as token characters; where char is signed they would
    // be negative and fail the comparison.
    return static_cast<unsigned char>(c) > 0x20 && c != 0x7F &&
           std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

// A Content-Type value: its type/subtype in lower case and its boundary.
struct ContentType {
    std::string type;
    std::string boundary;
};

class TypeReader {
public:
    // Keeps a view, not a copy, so the text must outlive the reader. EndField therefore resets
    // type_ only after Read has returned.
    explicit TypeReader(std::string_view value) : value_(value) {}

    // For "Multipart/Mixed; boundary="a b"; x=1" this gives the type "multipart/mixed" and the
    // boundary "a b". A value without a slash gives just its first token, which IsContainer does
    // not accept.
    ContentType Read() {
        ContentType out;
        SkipSpace();
        out.type = Token();
        SkipSpace();
        if (Peek('/')) {
            ++at_;
            SkipSpace();
            out.type += "/" + Token();
        }
        std::transform(out.type.begin(), out.type.end(), out.type.begin(), Lower);
        while (at_ < value_.size()) {
            if (!Peek(';')) {
                // Text between parameters is skipped one character at a time up to the next ';',
                // so a malformed piece does not hide a boundary after it.
                ++at_;
                continue;
            }
            ++at_;
            SkipSpace();
            const std::string name = Token();
            SkipSpace();
            // A name without '=' is dropped. The ';' before it is already consumed, so the loop
            // still advances.
            if (!Peek('=')) continue;
            ++at_;
            SkipSpace();
            const std::string value = Peek('"') ? Quoted() : Token();
            // The first boundary that is not empty wins; later ones are ignored.
            if (EqualNoCase(name, "boundary") && out.boundary.empty()) out.boundary = value;
        }
        return out;
    }

private:
    bool Peek(char c) const { return at_ < value_.size() && value_[at_] == c; }

    void SkipSpace() {
        while (at_ < value_.size()) {
            if (IsBlank(value_[at_]) || value_[at_] == '\r' || value_[at_] == '\n') {
                ++at_;
            } else if (value_[at_] == '(') {
                std::size_t depth = 0;
                for (; at_ < value_.size(); ++at_) {
                    if (value_[at_] == '\\') {
                        ++at_;
                    } else if (value_[at_] == '(') {
                        ++depth;
                    } else if (value_[at_] == ')' && --depth == 0) {
                        ++at_;
                        break;
                    }
                }
            } else {
                return;
            }
        }
    }

    std::string Token() {
        const std::size_t start = at_;
        while (at_ < value_.size() && IsTokenChar(value_[at_])) ++at_;
        return std::string(value_.substr(start, at_ - start));
    }

    // Expects at_ on the opening quote and leaves it behind the closing one. A backslash is
    // dropped and the character after it kept; without a closing quote the rest of the value is
    // taken.
    std::string Quoted() {
        std::string out;
        for (++at_; at_ < value_.size() && value_[at_] != '"'; ++at_) {
            if (value_[at_] == '\\' && at_ + 1 < value_.size()) ++at_;
            out += value_[at_];
        }
        if (at_ < value_.size()) ++at_;
        return out;
    }

    std::string_view value_;
    std::size_t at_ = 0;
};

// The significant text of a Content-Type value, fed as its folded lines
// come: runs of blanks, line ends and comments become one blank, so no
// padding, however long, pushes the type past what is kept.
class TypeText {
public:
    // The state lasts between calls, so a quote or comment may span folded lines. "text/plain ( a
    // (b) )  ; x=y" is stored as "text/plain ; x=y".
    void Feed(std::string_view text) {
        for (const char c : text) {
            if (escaped_) {
                escaped_ = false;
                if (comments_ == 0) Keep(c);
            } else if (comments_ > 0) {
                if (c == '\\') escaped_ = true;
                if (c == '(') ++comments_;
                if (c == ')') --comments_;
            } else if (quoted_) {
                // Blanks inside quotes are kept one for one, since a boundary may contain spaces
                // and is later compared exactly.
                Keep(c);
                if (c == '\\') escaped_ = true;
                if (c == '"') quoted_ = false;
            } else if (c == '(') {
                comments_ = 1;
                KeepBlank();
            } else if (IsBlank(c) || c == '\r' || c == '\n') {
                KeepBlank();
            } else {
                quoted_ = c == '"';
                Keep(c);
            }
        }
    }
    const std::string& GetText() const { return text_; }
    // More significant text came than is kept.
    bool IsCut() const { return cut_; }

private:
    void Keep(char c) {
        // Text past the cap is dropped but noted, which bounds the memory for a field and lets
        // EndField count it as too long.
        if (text_.size() < kMaxTypeText) {
            text_ += c;
        } else {
            cut_ = true;
        }
    }
    void KeepBlank() {
        if (!text_.empty() && text_.back() != ' ') Keep(' ');
    }

    std::string text_;
    std::size_t comments_ = 0;
    bool quoted_ = false;
    bool escaped_ = false;
    bool cut_ = false;
};

// A part that holds others: a multipart (with its boundary) or an
// embedded message.
struct Container {
    // False for an embedded message, whose boundary stays empty. No line can match it, so it ends
    // when a container around it starts its next part or closes.
    bool multipart = false;
    bool digest = false;
    std::string boundary;
};

class ShapeScanner {
public:
    MessageShape Scan(std::string_view bytes) {
        std::size_t at = 0;
        while (at < bytes.size() && !PastCaps()) {
            std::size_t end = bytes.find('\n', at);
            if (end == std::string_view::npos) end = bytes.size();
            std::string_view line = bytes.substr(at, end - at);
            // Removing one CR makes a blank line look empty with either CRLF or bare LF line ends.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            Line(line);
            at = end + 1;
        }
        return shape_;
    }

private:
    // These conditions must match those in CheckMessageShape: a cap tested only here would end the
    // scan early and let the rest of the message pass uncounted.
    bool PastCaps() const {
        return shape_.boundaryLines > kMaxBoundaryLines || shape_.headerLines > kMaxHeaderLines ||
               shape_.containerParts > static_cast<std::size_t>(kMaxParts) || shape_.nesting > kMaxNesting ||
               shape_.groupNesting > kMaxGroupNesting || shape_.commentNesting > kMaxCommentNesting ||
               shape_.fieldColons > kMaxFieldColons || shape_.longTypes > 0;
    }

    void Line(std::string_view line) {
        if (line.size() >= 2 && line[0] == '-' && line[1] == '-') {
            ++shape_.boundaryLines;
            // The block has to end before the boundary is looked up, because a multipart whose
            // headers lack a closing blank line opens here and this very line may be its first
            // boundary.
            if (inHeader_) EndBlock();
            Boundary(line.substr(2));
        } else if (line.empty()) {
            if (inHeader_) EndBlock();
        } else if (inHeader_) {
            ++shape_.headerLines;
            HeaderLine(line);
        }
    }

    // A line that may be a boundary: it ends the containers inside the one
    // it belongs to and starts a part of that one, or closes it. Any
    // other may start a header block as far as counting goes.
    void Boundary(std::string_view rest) {
        // Searches from the innermost container outwards, so an inner multipart gets the line
        // first.
        for (std::size_t i = open_.size(); i-- > 0;) {
            const Container& container = open_[i];
            if (!container.multipart || container.boundary.empty() || !rest.starts_with(container.boundary)) {
                continue;
            }
            std::string_view tail = rest.substr(container.boundary.size());
            const bool closing = tail.starts_with("--");
            if (closing) tail.remove_prefix(2);
            // With the boundary "ab", "--ab" and "--ab " start a part and "--ab--" closes the
            // container, while "--abc" leaves "c" and is tried against the containers further out.
            if (!std::all_of(tail.begin(), tail.end(), IsBlank)) continue;
            // A match at index 1 of 4 open containers leaves 2 of them for a new part, or 1 after
            // a close.
            open_.resize(closing ? i : i + 1);
            if (closing) return;
            StartBlock(true, container.digest);
            return;
        }
        // No open container owns this line. The block is marked as not real, so EndBlock counts a
        // container type in it without pushing it on the stack, and after any digest an untyped
        // block counts as an embedded message.
        StartBlock(false, digestSeen_);
    }

    void StartBlock(bool real, bool digestChild) {
        inHeader_ = true;
        block_ = Block();
        block_.real = real;
        block_.digestChild = digestChild;
    }

    void HeaderLine(std::string_view line) {
        const std::size_t colon = line.find(':');
        // A line without a name counts with the field before it, however
        // a parser takes it.
        if (IsBlank(line.front()) || colon == std::string_view::npos) {
            Feed(line);
            return;
        }
        // Settles the previous field before field_ and inType_ are overwritten; otherwise a
        // Content-Type would be lost.
        EndField();
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
        field_ = FieldScan();
        field_.address = IsAddressHeader(name);
        inType_ = EqualNoCase(name, "content-type");
        Feed(line.substr(colon + 1));
    }

    void Feed(std::string_view text) {
        field_.Feed(text, shape_);
        if (inType_) {
            type_.Feed(text);
            // Separates this line from a continuation that has no leading blank, so their words do
            // not fuse. Outside quotes, repeated blanks collapse anyway.
            type_.Feed(" ");
        }
    }

    void EndField() {
        if (inType_) {
            shape_.longTypes += type_.IsCut() ? 1 : 0;
            ContentType type = TypeReader(type_.GetText()).Read();
            // Stays set once any Content-Type of the block names a container. With
            // "multipart/mixed" followed by "text/plain" the block still counts in containerParts,
            // although the later type decides what opens.
            block_.container = block_.container || IsContainer(type.type);
            block_.type = std::move(type);
            block_.typed = true;
        }
        inType_ = false;
        type_ = TypeText();
        field_ = FieldScan();
    }

    static bool IsContainer(std::string_view type) {
        return type.starts_with("multipart/") || type.starts_with("message/");
    }

    // A header block ended: a multipart opens, an embedded message opens
    // and its own header block follows.
    void EndBlock() {
        EndField();
        inHeader_ = false;
        // MIME defines message/rfc822 as the default type of a part in a digest, so an untyped one
        // must be treated as a container.
        if (!block_.typed && block_.digestChild) {
            block_.type.type = "message/rfc822";
            block_.container = true;
        }
        if (block_.container) ++shape_.containerParts;
        const std::string& type = block_.type.type;
        if (type.starts_with("multipart/")) {
            digestSeen_ = digestSeen_ || type == "multipart/digest";
            if (block_.real) Open({true, type == "multipart/digest", block_.type.boundary});
        } else if (type.starts_with("message/")) {
            if (block_.real) Open({});
            // The embedded message's headers follow at once. They inherit real, so a multipart
            // declared there can open in turn.
            StartBlock(block_.real, false);
        }
    }

    // A multipart holding an embedded message that is itself a multipart reaches nesting 3.
    void Open(Container container) {
        open_.push_back(std::move(container));
        shape_.nesting = std::max(shape_.nesting, open_.size());
    }

    struct Block {
        bool real = true;          // a part as a MIME parser sees it, not only maybe one
        bool digestChild = false;  // a part of a digest: an embedded message when untyped
        bool typed = false;
        bool container = false;  // any of its types is one that holds parts
        ContentType type;
    };

    MessageShape shape_;
    std::vector<Container> open_;
    Block block_;
    // A message begins with its own header block, with no boundary line before it.
    bool inHeader_ = true;
    bool digestSeen_ = false;
    FieldScan field_;
    bool inType_ = false;
    TypeText type_;
};

}  // namespace

MessageShape ScanMessageShape(std::string_view bytes) { return ShapeScanner().Scan(bytes); }

// A count equal to its cap passes. When several are exceeded, the first in this order is named; on
// success why is left as it was.
bool CheckMessageShape(const MessageShape& shape, std::string& why) {
    if (shape.boundaryLines > kMaxBoundaryLines || shape.containerParts > static_cast<std::size_t>(kMaxParts)) {
        why = "the message has more than " + std::to_string(kMaxParts) + " parts";
    } else if (shape.headerLines > kMaxHeaderLines) {
        why = "the message has more than " + std::to_string(kMaxHeaderLines) + " header lines";
    } else if (shape.nesting > kMaxNesting) {
        why = "the message nests parts and messages deeper than " + std::to_string(kMaxNesting);
    } else if (shape.groupNesting > kMaxGroupNesting) {
        why = "a header nests address groups deeper than " + std::to_string(kMaxGroupNesting);
    } else if (shape.commentNesting > kMaxCommentNesting) {
        why = "a header nests comments deeper than " + std::to_string(kMaxCommentNesting);
    } else if (shape.longTypes > 0) {
        why = "a Content-Type is longer than " + std::to_string(kMaxTypeText) + " characters";
    } else if (shape.fieldColons > kMaxFieldColons) {
        why = "a header holds more than " + std::to_string(kMaxFieldColons) +
              " colons (room for as many address groups)";
    } else {
        return true;
    }
    return false;
}

}  // namespace mail

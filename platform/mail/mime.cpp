/*
 * Turns a message's properties and its tree of body containers into MIME text. RenderMessage
 * checks the addresses through ParseMailbox, writes the top headers and lets RenderPart walk the
 * tree depth first, appending to the same string. The root part's own headers land directly below
 * the message's, and RenderPart writes the blank line that ends them, so the message headers must
 * be complete before it runs. Failures return false with a reason, and the text and recipients
 * reach the caller only after the last step has succeeded.
 */
#include "platform/mail/mime.h"

#include <algorithm>
#include <array>

#include "platform/binding/any.h"
#include "platform/binding/type_description.h"
#include "platform/mail/mail_system.h"
#include "platform/tools/base64.h"
#include "platform/tools/text.h"

namespace mail {

namespace {

constexpr char kCrLf[] = "\r\n";
// The longest encoded line RFC 2045 allows, without its CRLF.
constexpr size_t kLineLimit = 76;
// Boundaries start with "=_": neither quoted-printable nor base64 text can
// hold that pair, so no encoded part can contain its boundary.
constexpr char kBoundaryStem[] = "=_tw_part_";

// Quotes, blanks and bytes outside ASCII are not in the set, so quoted local parts and
// internationalized ones are refused.
bool IsAtext(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

bool IsDomainLabelChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// A bare addr-spec: dot-atom "@" domain of letter-digit-hyphen labels.
bool IsAddress(std::string_view a, std::string& why) {
    // The first and the last '@' must be the same one. The limits that follow are 64 characters
    // for the local part, 253 for the domain and 63 for a label.
    const size_t at = a.rfind('@');
    if (at == std::string_view::npos || a.find('@') != at) {
        why = "an address needs exactly one '@'";
        return false;
    }
    const std::string_view local = a.substr(0, at), domain = a.substr(at + 1);
    if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.' ||
        local.find("..") != std::string_view::npos) {
        why = "the part before '@' is malformed";
        return false;
    }
    for (char c : local) {
        if (c != '.' && !IsAtext(c)) {
            why = "the part before '@' holds a character an address cannot";
            return false;
        }
    }
    if (domain.empty() || domain.size() > 253) {
        why = "the domain is malformed";
        return false;
    }
    // The bound is inclusive so that a trailing dot is seen: for "b.c." the last round starts at
    // the end, finds an empty label and refuses it. For "b.c" start goes 0, 2, 4 and the loop
    // ends. A single label without a dot is accepted.
    for (size_t start = 0; start <= domain.size();) {
        size_t end = domain.find('.', start);
        if (end == std::string_view::npos) end = domain.size();
        const std::string_view label = domain.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            why = "the domain is malformed";
            return false;
        }
        for (char c : label) {
            if (!IsDomainLabelChar(c)) {
                why = "the domain holds a character a host name cannot";
                return false;
            }
        }
        start = end + 1;
    }
    return true;
}

// Base64 in lines of 76 characters.
std::string Base64Body(const std::vector<uint8_t>& data) {
    return tools::EncodeBase64(data, {.width = kLineLimit, .end = kCrLf});
}

// Quoted-printable that encodes CR and LF too, so line ends come back as the
// bytes they were; soft breaks keep lines within 76 characters.
std::string QuotedPrintableBody(const std::vector<uint8_t>& data) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    size_t line = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        const uint8_t b = data[i];
        // A blank is literal unless it ends the data, where it would be lost.
        const bool literal = (b >= 33 && b <= 126 && b != '=') || (b == ' ' && i + 1 < data.size());
        const size_t width = literal ? 1 : 3;
        // One column is held back for the '=' of a soft break, so 76 letters become 75 and "=",
        // then 1 on the next line. Testing the full width before writing keeps an escape such as
        // "=0D" from being split.
        if (line + width > kLineLimit - 1) {
            out += "=\r\n";
            line = 0;
        }
        if (literal) {
            out += static_cast<char>(b);
        } else {
            out += '=';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
        line += width;
    }
    // Ends the last line so that a boundary after it starts on a line of its own; in a multipart
    // this CRLF belongs to the boundary, not to the data.
    out += kCrLf;
    return out;
}

// A header value with CR and LF turned into blanks (the rest kept).
std::string OneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

// Text with "=?" is not plain even when printable, because a mail reader could take it for an
// encoded word. Tabs and other control characters are not plain either.
bool IsPlainAscii(std::string_view s) {
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E) return false;
    }
    return s.find("=?") == std::string_view::npos;
}

// Length of the UTF-8 sequence led by b (1 for a stray byte).
size_t Utf8Length(unsigned char b) {
    // Looks at the lead byte alone and does not check the bytes after it. 0xC0, 0xC1 and 0xF5
    // upwards cannot start a valid sequence and count as 1.
    if (b >= 0xF0 && b <= 0xF4) return 4;
    if (b >= 0xE0) return b <= 0xEF ? 3 : 1;
    if (b >= 0xC2) return 2;
    return 1;
}

// A property that does not yield a string gives the same empty result as an empty one, so callers
// treat both as not set.
std::string StringProperty(binding::XPropertyAccessor& message, const char16_t* name) {
    binding::UString text;
    if (!message.GetPropertyValue(name).GetString(text)) return {};
    return binding::Narrow(text);
}

// The time is broken down in UTC, which is what makes the fixed "+0000" correct. Day and month
// names follow the process's locale, and RFC 5322 needs the English ones, as the C locale gives
// them.
std::string FormatDate(std::time_t date) {
    std::tm utc{};
    gmtime_r(&date, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    return text;
}

// Gives "Ann" in quotes before the address, so characters special to address syntax stay harmless
// in a plain name. A name that is not plain becomes encoded words, which must stand outside quotes
// to be decoded.
std::string FormatMailbox(const Mailbox& box) {
    if (box.name.empty()) return box.address;
    std::string name;
    if (IsPlainAscii(box.name)) {
        name = "\"";
        for (char c : box.name) {
            if (c == '"' || c == '\\') name += '\\';
            name += c;
        }
        name += "\"";
    } else {
        name = EncodeHeaderText(box.name);
    }
    return name + " <" + box.address + ">";
}

// The value of parameter name in a content type ("x/y; name=\"v\""); empty when absent.
std::string ParameterOf(std::string_view type, std::string_view name) {
    // Finds the quoted form in exactly this case: "image/png; name="a.png"" gives a.png, while
    // name=a.png gives an empty string. The value ends at the next quote.
    const std::string key = std::string(name) + "=\"";
    const size_t at = type.find(key);
    if (at == std::string_view::npos) return {};
    const size_t start = at + key.size();
    const size_t end = type.find('"', start);
    return end == std::string_view::npos ? std::string() : std::string(type.substr(start, end - start));
}

// One container: its headers, a blank line and its body; parts of a
// multipart container follow, each behind the boundary of its depth.
bool RenderPart(XDataContainer& part, int depth, std::string& out, std::string& why) {
    // The root has depth 0, so parts at depth 8 are still written and those at 9 are refused. This
    // also bounds the recursion.
    if (depth > kMaxDepth) {
        why = "the message's parts are nested too deep";
        return false;
    }
    // Line breaks become blanks before the test below, so a folded content type is accepted on one
    // line and cannot begin another header.
    std::string type = OneLine(binding::Narrow(part.getContentType()));
    if (!IsPlainAscii(type)) {
        why = "a content type holds text other than printable ASCII";
        return false;
    }
    if (tools::StartsWithNoCase(type, "multipart/")) {
        // Siblings at one depth share a boundary, which works because the first is closed before
        // the next begins. Depths up to 8 have one digit; with two, "=_tw_part_1" would be a
        // prefix of "=_tw_part_10" and a parser could confuse them.
        const std::string boundary = kBoundaryStem + std::to_string(depth);
        out += "Content-Type: " + type + "; boundary=\"" + boundary + "\"\r\n\r\n";
        out += "This is a message in MIME format.\r\n";
        const int32_t count = part.getPartCount();
        for (int32_t i = 0; i < count; ++i) {
            const binding::Reference<XDataContainer> child = part.getPart(i);
            // A null child is left out together with its boundary line.
            if (!child) continue;
            out += "--" + boundary + kCrLf;
            if (!RenderPart(*child, depth + 1, out, why)) return false;
        }
        out += "--" + boundary + "--\r\n";
        return true;
    }
    const std::vector<uint8_t> data = part.getData();
    if (type.empty() && data.empty()) {
        out += "\r\n\r\n";  // an empty part: no headers, no body
        return true;
    }
    // A part without a type is treated as text and gets no Content-Type line, which MIME reads as
    // plain text.
    const bool text = type.empty() || tools::StartsWithNoCase(type, "text/");
    if (tools::StartsWithNoCase(type, "text/html") && type.find("charset=") == std::string::npos) {
        type += "; charset=utf-8";
    }
    if (!type.empty()) out += "Content-Type: " + type + kCrLf;
    out += text ? "Content-Transfer-Encoding: quoted-printable\r\n" : "Content-Transfer-Encoding: base64\r\n";
    // A name in the content type is what makes a part an attachment, for text parts as well.
    if (const std::string file = ParameterOf(type, "name"); !file.empty()) {
        out += "Content-Disposition: attachment; filename=\"" + file + "\"\r\n";
    }
    out += kCrLf;
    out += text ? QuotedPrintableBody(data) : Base64Body(data);
    return true;
}

// An address property as one header line; false with why when it is set
// but not one mailbox.
bool AddressHeader(binding::XPropertyAccessor& message, const char16_t* property, const char* header,
                   std::string& lines, std::string* address, std::string& why) {
    // An unset property adds no line and is no error here; RenderMessage itself insists on a
    // recipient.
    const std::string text = StringProperty(message, property);
    if (text.empty()) return true;
    Mailbox box;
    if (!ParseMailbox(text, box, why)) {
        why = binding::Narrow(binding::UString(property)) + ": " + why;
        return false;
    }
    lines += std::string(header) + ": " + FormatMailbox(box) + kCrLf;
    // Hands back the bare address without the display name, as the recipient list needs it.
    if (address != nullptr) *address = box.address;
    return true;
}

}  // namespace

// Writes out only on success. A bare address leaves the name empty.
bool ParseMailbox(std::string_view text, Mailbox& out, std::string& why) {
    // Tested before trimming, so that even a line break at the very end is refused rather than
    // dropped.
    if (text.find('\r') != std::string_view::npos || text.find('\n') != std::string_view::npos) {
        why = "an address may not hold a line break";
        return false;
    }
    std::string_view s = tools::Trim(text);
    // Applies to the whole text, so a comma inside a quoted display name is refused too.
    if (s.find(',') != std::string_view::npos || s.find(';') != std::string_view::npos) {
        why = "more than one mailbox";
        return false;
    }
    Mailbox box;
    const size_t open = s.find('<');
    if (open != std::string_view::npos) {
        // Requires a single '<' and a first '>' that is also the last character, which rules out
        // text after the address.
        if (s.back() != '>' || s.find('<', open + 1) != std::string_view::npos ||
            s.find('>') != s.size() - 1) {
            why = "a mailbox is a name and one address in angle brackets";
            return false;
        }
        std::string_view name = tools::Trim(s.substr(0, open));
        // Removes one enclosing pair of quotes; a quote or backslash left after that is refused.
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
        if (name.find('"') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
            why = "the display name holds a quote or backslash";
            return false;
        }
        box.name = std::string(name);
        s = tools::Trim(s.substr(open + 1, s.size() - open - 2));
    } else if (tools::StartsWithNoCase(s, "mailto:")) {
        // The rest must be a plain address: a "?subject=" part would land in the domain and be
        // refused there.
        s.remove_prefix(7);
    }
    if (!IsAddress(s, why)) return false;
    box.address = std::string(s);
    out = std::move(box);
    return true;
}

std::string EncodeHeaderText(std::string_view text) {
    const std::string line = OneLine(text);
    // The bound of 900 leaves room for the header name within the 998 characters RFC 5322 allows
    // on a line. Longer plain text is encoded merely so that it can be folded.
    if (IsPlainAscii(line) && line.size() <= 900) return line;
    // Encoded words of at most 45 bytes of text (60 characters of base64),
    // never splitting a character, one per folded line.
    std::string out;
    for (size_t i = 0; i < line.size();) {
        size_t n = 0;
        while (i + n < line.size()) {
            // The minimum covers a sequence cut off at the end of the text. A step is at most 4
            // bytes, so each word takes at least one character and the outer loop advances. Fifty
            // two-byte characters give words of 44, 44 and 12 bytes.
            const size_t len = std::min(Utf8Length(static_cast<unsigned char>(line[i + n])), line.size() - i - n);
            if (n + len > 45) break;
            n += len;
        }
        // The blank after CRLF marks a continuation line; readers drop such space between adjacent
        // encoded words, so the text joins up again.
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?";
        out += tools::EncodeBase64({reinterpret_cast<const uint8_t*>(line.data() + i), n});
        out += "?=";
        i += n;
    }
    return out;
}

bool RenderMessage(binding::XPropertyAccessor& message, std::time_t date, std::string& out,
                   std::vector<std::string>& recipients, std::string& why) {
    std::string headers = "MIME-Version: 1.0\r\nDate: " + FormatDate(date) + kCrLf;
    std::string to;
    // Only the last call passes a place for the address, so "MessageTo" alone supplies the
    // recipient.
    if (!AddressHeader(message, kMessageFrom, "From", headers, nullptr, why) ||
        !AddressHeader(message, kMessageReplyTo, "Reply-To", headers, nullptr, why) ||
        !AddressHeader(message, kMessageTo, "To", headers, &to, why)) {
        return false;
    }
    if (to.empty()) {
        why = "the message has no recipient";
        return false;
    }
    headers += "Subject: " + EncodeHeaderText(StringProperty(message, kTitle)) + kCrLf;
    binding::Reference<binding::XInterface> body;
    (void)message.GetPropertyValue(kMessageBody).GetInterface(body);
    const binding::Reference<XDataContainer> root = QueryDataContainer(body.get());
    if (!root) {
        why = "the message has no body";
        return false;
    }
    std::string text = headers;
    // Renders into a local string because RenderPart may have appended half a tree when it fails.
    if (!RenderPart(*root, 0, text, why)) return false;
    out = std::move(text);
    recipients = {to};
    return true;
}

}  // namespace mail

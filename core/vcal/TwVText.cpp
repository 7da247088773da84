/*
 * Converts exchange text between bytes and 16-bit units one for one, and turns raw file bytes into
 * displayable UTF-8. ToWide and ToNarrow are the appending forms run on an empty string. Both
 * directions stop at the first 0 and drop what lies behind it.
 */
#include "core/vcal/TwVText.h"

#include "platform/binding/ustring.h"
#include "platform/tools/code_point.h"

namespace {

constexpr uint16_t kWindows1252 = 1;
constexpr uint16_t kUtf8 = 9;
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

}  // namespace

void TwVText::AppendWide(std::u16string& out, std::string_view text) {
    out.reserve(out.size() + text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte == 0) break;
        // The byte is widened unsigned, so 0xE9 becomes U+00E9 and not U+FFE9.
        out.push_back(byte == '\n' ? kLineSeparator : byte == '\r' ? kParagraphSeparator : static_cast<char16_t>(byte));
    }
}

void TwVText::AppendNarrow(std::string& out, std::u16string_view wide) {
    out.reserve(out.size() + wide.size());
    for (const char16_t unit : wide) {
        const char byte =
            unit == kLineSeparator ? '\n' : unit == kParagraphSeparator ? '\r' : static_cast<char>(unit & 0xFF);
        if (byte == 0) break;  // a unit such as U+0100 narrows to the terminator
        out.push_back(byte);
    }
}

std::u16string TwVText::ToWide(std::string_view text) {
    std::u16string out;
    AppendWide(out, text);
    return out;
}

std::string TwVText::ToNarrow(std::u16string_view wide) {
    std::string out;
    AppendNarrow(out, wide);
    return out;
}

std::string TwVText::ToReportText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const size_t from = at;
        const char32_t c = tools::NextCodePoint(bytes, at);
        const std::string_view part = bytes.substr(from, at - from);
        if (c < 0x20 || c == 0x7F) {
            out += '?';
        } else if (c == tools::kReplacementCharacter && part != kReplacementUtf8) {
            // A U+FFFD that the input itself spells as EF BF BD takes the branch below and is
            // copied. Only a part that failed to decode is reread, so a lone byte E9 shows as
            // U+00E9.
            out += binding::UString::FromBytes(part, kWindows1252).ToBytes(kUtf8);
        } else {
            out += part;
        }
    }
    return out;
}

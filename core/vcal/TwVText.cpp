#include "core/vcal/TwVText.h"

void TwVText::AppendWide(std::u16string& out, std::string_view text) {
    out.reserve(out.size() + text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte == 0) break;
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

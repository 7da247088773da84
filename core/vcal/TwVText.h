// The two text forms of exchange values: 8-bit text as read or written, and
// 16-bit text in which each byte is one unit, LF is U+2028 and CR is U+2029.
// Texts end at their first 0, as the stored texts are NUL-terminated.
#pragma once

#include <string>
#include <string_view>

class TwVText {
public:
    static constexpr char16_t kLineSeparator = u'\u2028';       // LF
    static constexpr char16_t kParagraphSeparator = u'\u2029';  // CR

    static std::u16string ToWide(std::string_view text);
    // U+2028 gives LF, U+2029 CR, every other unit its low 8 bits.
    static std::string ToNarrow(std::u16string_view wide);
    // ToWide appended to out.
    static void AppendWide(std::u16string& out, std::string_view text);
    // ToNarrow appended to out.
    static void AppendNarrow(std::string& out, std::u16string_view wide);
    // Bytes from a file as a report may show them: valid UTF-8 stays, each
    // ill-formed part reads as Windows-1252 (the set of files that name
    // none), and control characters become "?".
    static std::string ToReportText(std::string_view bytes);
};

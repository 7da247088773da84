/*
 * Escapes text onto the end of the caller's string one byte at a time; the two public functions
 * share one helper and differ only in whether a double quote is replaced.
 */
#include "platform/tools/html_writer.h"

namespace tools {

namespace {

// Bytes of multi-byte UTF-8 characters are all 0x80 or above, so they reach the default case and
// pass unchanged.
void Append(std::string& out, std::string_view text, bool attribute) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            if (attribute) {
                out += "&quot;";
                break;
            }
            out += c;
            break;
        default: out += c;
        }
    }
}

}  // namespace

void AppendHtmlText(std::string& out, std::string_view text) {
    Append(out, text, false);
}

void AppendHtmlAttribute(std::string& out, std::string_view value) {
    Append(out, value, true);
}

}  // namespace tools

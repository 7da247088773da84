/*
 * Sorts one line of text into section, key or nothing by trimming it and testing its first
 * character, then its "=".
 */
#include "platform/os2/profile_line.h"

#include "platform/tools/text.h"

namespace os2 {

ProfileLine ParseProfileLine(std::string_view line, const ProfileSyntax& syntax) {
    ProfileLine parsed;
    const std::string_view text = tools::TrimLine(line);
    if (text.empty() || syntax.commentMarks.find(text.front()) != std::string_view::npos) return parsed;
    if (syntax.sections && text.front() == '[') {
        const size_t close = text.rfind(']');
        // "[]" has its "]" at 1 and becomes a key line named "[]"; "[ ]" passes with an empty
        // section name.
        if (close != std::string_view::npos && close >= 2) {
            parsed.kind = ProfileLine::Kind::kSection;
            parsed.name = tools::TrimLine(text.substr(1, close - 1));
            return parsed;
        }
    }
    parsed.kind = ProfileLine::Kind::kKey;
    const size_t equals = text.find('=');
    // Without "=" the position is npos, so substr takes the whole text as the key.
    parsed.name = tools::TrimLine(text.substr(0, equals));
    if (equals != std::string_view::npos) {
        parsed.hasValue = true;
        parsed.value = tools::TrimLine(text.substr(equals + 1));
    }
    return parsed;
}

}  // namespace os2

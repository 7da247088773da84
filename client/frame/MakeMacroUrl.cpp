/*
 * Builds the address in a single pass over the pattern, so an inserted value is not searched
 * again: a title containing "$(ARG1)" stays plain text.
 */
#include "client/frame/MakeMacroUrl.h"

#include <string>

binding::UString MakeMacroUrl(std::u16string_view pattern, std::initializer_list<TwMacroPlaceholder> values) {
    std::u16string out;
    out.reserve(pattern.size());
    size_t pos = 0;
    while (pos < pattern.size()) {
        const TwMacroPlaceholder* found = nullptr;
        if (pattern[pos] == u'$') {
            // The first matching name wins; a '$' that starts no known name is copied as it is.
            for (const TwMacroPlaceholder& value : values) {
                if (!value.name.empty() && pattern.substr(pos).starts_with(value.name)) {
                    found = &value;
                    break;
                }
            }
        }
        if (!found) {
            out.push_back(pattern[pos++]);
            continue;
        }
        for (const char16_t unit : found->value.View()) {
            // The value a"b goes in as a\"b.
            if (unit == u'"' || unit == u'\\') out.push_back(u'\\');
            out.push_back(unit);
        }
        pos += found->name.size();
    }
    return binding::UString(std::move(out));
}

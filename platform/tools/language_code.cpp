#include "platform/tools/language_code.h"

#include <array>

#include "platform/tools/string.h"

namespace tools {
namespace {

struct LanguageEntry {
    uint16_t code;
    std::string_view language;  // as a locale name starts
    std::string_view locale;
};
// Norwegian comes as "nb" and "no"; the first entry of a code is its locale.
constexpr std::array<LanguageEntry, 11> kLanguages{{
    {1, "en", "en_US"}, {31, "nl", "nl_NL"}, {33, "fr", "fr_FR"}, {34, "es", "es_ES"},
    {39, "it", "it_IT"}, {45, "da", "da_DK"}, {46, "sv", "sv_SE"}, {47, "nb", "nb_NO"},
    {47, "no", "nb_NO"}, {49, "de", "de_DE"}, {81, "ja", "ja_JP"},
}};

}  // namespace

uint16_t LanguageCodeOfLocale(std::string_view locale) {
    if (locale.size() < 2) return kLanguageEnglish;
    for (const LanguageEntry& entry : kLanguages) {
        if (EqualsIgnoreAsciiCase(locale.substr(0, 2), entry.language)) return entry.code;
    }
    return kLanguageEnglish;
}

std::string_view LocaleOfLanguageCode(uint16_t code) {
    for (const LanguageEntry& entry : kLanguages) {
        if (entry.code == code) return entry.locale;
    }
    return {};
}

}  // namespace tools

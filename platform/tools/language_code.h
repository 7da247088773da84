// The suite's numeric language codes (the telephone code of the country that
// speaks the language first: 1 English, 49 German) and the locales they
// stand for. Texts are English, so English is the fallback both ways.
#pragma once

#include <cstdint>
#include <string_view>

namespace tools {

inline constexpr uint16_t kLanguageEnglish = 1;

// The code of a locale name ("de_DE", "de"); kLanguageEnglish for any other.
uint16_t LanguageCodeOfLocale(std::string_view locale);
// The locale a code stands for ("de_DE" for 49); empty for an unknown code.
std::string_view LocaleOfLanguageCode(uint16_t code);

}  // namespace tools

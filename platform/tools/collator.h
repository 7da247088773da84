// Comparison of texts in the process's language, as sorting and the ordered
// filters need it. One locale serves the whole process; it comes from the
// TW_LOCALE environment variable, else "en_US", or from SetCollationLocale.
// Ignoring case compares at secondary strength: accents still count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

enum class Collation : uint8_t { Equal = 0, Less = 1, Greater = 2 };

// An ICU locale id ("de_DE", "sv", "de-DE", "de_DE.UTF-8" with the encoding
// ignored). An id ICU does not know falls back to the root order. Takes
// effect for every thread at its next comparison.
void SetCollationLocale(std::string locale);
std::string GetCollationLocale();

// Compares a with b. The 8-bit form takes UTF-8; ill-formed bytes compare as
// U+FFFD. Safe to call from any thread.
Collation Collate(std::string_view a, std::string_view b, bool ignoreCase);
Collation Collate(std::u16string_view a, std::u16string_view b, bool ignoreCase);

// The text's sort key: two keys compare (as byte strings) the way Collate
// compares their UTF-8 texts, equal keys for texts that collate equal. For
// sorting many texts at once: one key per text instead of a collation per
// comparison.
std::string CollationKey(std::string_view text, bool ignoreCase);

}  // namespace tools

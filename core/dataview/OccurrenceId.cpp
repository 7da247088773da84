/*
 * Writes and reads the three-part text that names an occurrence. Reading checks only the number of
 * separators and takes the numbers leniently, so a malformed number still gives a start rather
 * than a refusal.
 */
#include "core/dataview/OccurrenceId.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr char16_t kSeparator = u'\\';

// Leading digits, with an optional sign when allowed; wraps like the
// 32-bit number it stands for rather than failing.
int64_t ReadNumber(std::u16string_view text, bool allowSign) {
    bool negative = false;
    size_t i = 0;
    if (allowSign && i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // The mask keeps the low 32 bits at each digit, so value cannot overflow however long the
        // text is: "4294967297" reads as 1.
        value = (value * 10 + static_cast<uint64_t>(text[i] - u'0')) & 0xFFFFFFFFu;
    }
    const auto v = static_cast<int64_t>(value);
    return negative ? -v : v;
}

std::u16string Decimal(int64_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

binding::UString BuildOccurrenceId(const binding::UString& uid, const tools::DateTime& start) {
    std::u16string text(uid.View());
    text += kSeparator;
    text += Decimal(start.GetDate().GetDate());
    text += kSeparator;
    text += Decimal(start.GetTime().GetTime());
    return binding::UString(std::move(text));
}

bool ParseOccurrenceId(const binding::UString& id, binding::UString& uid, tools::DateTime* start) {
    const std::u16string_view text = id.View();
    const size_t first = text.find(kSeparator);
    const size_t second = first == std::u16string_view::npos ? first : text.find(kSeparator, first + 1);
    // For "abc\20240305\9050000" the separators are at 3 and 12, so the date is the 8 characters
    // from 4 and the time starts at 13. A third separator makes the whole text a plain uid.
    if (second == std::u16string_view::npos || text.find(kSeparator, second + 1) != std::u16string_view::npos) {
        uid = id;
        return false;
    }
    if (start != nullptr) {
        const auto date = static_cast<uint32_t>(ReadNumber(text.substr(first + 1, second - first - 1), false));
        // Goes through uint32_t so that a negative time keeps its sign: -5 becomes 4294967291 and
        // then -5 again.
        const auto time = static_cast<int32_t>(static_cast<uint32_t>(ReadNumber(text.substr(second + 1), true)));
        *start = tools::DateTime(tools::Date(date), tools::Time(time));
    }
    // text is a view into id, so uid is written only after the numbers are read; the two may then
    // be the same string.
    uid = binding::UString(text.substr(0, first));
    return true;
}

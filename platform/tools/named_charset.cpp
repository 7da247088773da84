/*
 * Wraps one ICU converter, opened by the constructor and closed by the destructor; when opening
 * fails it stays null and the other methods treat that as an unknown set. Decode converts a whole
 * text, while Feed pushes bytes through only to advance the converter's state, which
 * InsideCharacter then inspects. Both use the same converter, so a Decode in the middle of a feed
 * loses the feed's position.
 */
#include "platform/tools/named_charset.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdint>

namespace tools {

namespace {

// The characters of the names files give; a comma would pass options and a
// slash a path to ICU.
bool IsNameCharacter(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == ':' || c == '+';
}

}  // namespace

NamedCharset::NamedCharset(std::string_view name) {
    // An empty name would open the process's default set.
    if (name.empty() || name.size() > kMaxNameLength || !std::all_of(name.begin(), name.end(), IsNameCharacter)) {
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The view need not end in a NUL, which ICU expects, hence the temporary string.
    UConverter* converter = ucnv_open(std::string(name).c_str(), &status);
    if (U_FAILURE(status)) {
        if (converter != nullptr) ucnv_close(converter);
        return;
    }
    converter_ = converter;
}

NamedCharset::~NamedCharset() {
    if (converter_ != nullptr) ucnv_close(converter_);
}

bool NamedCharset::IsMultiByte() const noexcept {
    return converter_ != nullptr && ucnv_getMaxCharSize(converter_) > 1;
}

// The size bound keeps the output room within ICU's signed 32-bit count: the largest accepted
// input, 1073741822 bytes, asks for 2147483646 units.
std::u16string NamedCharset::Decode(std::string_view bytes) {
    // ICU counts in 32 bits.
    if (converter_ == nullptr || bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX / 2 - 1)) return {};
    // Each byte gives at most two units in every set ICU has.
    std::u16string out(bytes.size() * 2 + 2, u'\0');
    // The second pass runs only when the first reports overflow; a second overflow counts as
    // failure and gives an empty text.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucnv_toUChars(converter_, out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                                             static_cast<int32_t>(bytes.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0 && length > 0) {
            // On overflow ICU returns the full length needed; the extra unit has room for its
            // terminating NUL, which the resize below cuts off again.
            out.assign(static_cast<size_t>(length) + 1, u'\0');
            continue;
        }
        if (U_FAILURE(status) || length < 0) return {};
        out.resize(static_cast<size_t>(length));
        Restart();
        return out;
    }
    return {};
}

void NamedCharset::Restart() noexcept {
    if (converter_ != nullptr) ucnv_resetToUnicode(converter_);
}

void NamedCharset::Feed(std::string_view bytes) {
    if (converter_ == nullptr) return;
    const char* source = bytes.data();
    const char* const limit = source + bytes.size();
    // Scratch output: the units are overwritten on each round and never read, as only the
    // converter's state matters here.
    UChar units[64];
    while (source < limit) {
        UChar* target = units;
        UErrorCode status = U_ZERO_ERROR;
        // The flush argument is false, so an unfinished character at the end of bytes stays in the
        // converter for the next Feed. In Shift_JIS, after 0x83 one byte is pending; a following
        // 0x5C completes the character and is no backslash.
        ucnv_toUnicode(converter_, &target, units + std::size(units), &source, limit, nullptr, false, &status);
        // A full units array is no error: source has advanced, and the next round goes on from
        // there.
        if (status == U_BUFFER_OVERFLOW_ERROR) continue;
        if (U_FAILURE(status)) {
            // Not ever expected with the substituting callback: start over.
            ucnv_resetToUnicode(converter_);
            return;
        }
    }
}

bool NamedCharset::InsideCharacter() const noexcept {
    if (converter_ == nullptr) return false;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t pending = ucnv_toUCountPending(converter_, &status);
    return U_SUCCESS(status) && pending > 0;
}

}  // namespace tools

/*
 * Converts the password list to and from a stream of 16-bit words, Read accepting exactly the
 * layout Write produces. Both go strictly front to back, and Read weighs each count or length
 * against the bytes left before making room for it.
 */
#include "client/session/TwServerPasswords.h"

#include <cstdint>
#include <limits>
#include <string>

#include "platform/tools/stream.h"

bool TwServerPasswords::Write(tools::Stream& stream, const std::vector<binding::UString>& passwords) {
    constexpr size_t kMax = std::numeric_limits<uint16_t>::max();
    if (passwords.size() > kMax) return false;
    stream.WriteUInt16(static_cast<uint16_t>(passwords.size()));
    for (const binding::UString& password : passwords) {
        // A password too long for its length word is met only after the count and earlier entries
        // went out, so false can leave a partial list in the stream.
        const std::u16string_view units = password.View();
        if (units.size() > kMax) return false;
        stream.WriteUInt16(static_cast<uint16_t>(units.size()));
        for (const char16_t unit : units) stream.WriteUInt16(static_cast<uint16_t>(unit));
    }
    return stream.Good();
}

bool TwServerPasswords::Read(tools::Stream& stream, std::vector<binding::UString>& out) {
    out.clear();
    std::vector<binding::UString> passwords;
    uint16_t count = 0;
    if (!stream.ReadUInt16(count)) return false;
    // Each entry takes at least its length word.
    if (uint32_t{count} * 2 > stream.Remaining()) return false;
    passwords.reserve(count);
    std::u16string units;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t length = 0;
        // With 8 bytes left, a length of 5 needs 10 and ends the read before the resize.
        if (!stream.ReadUInt16(length) || uint32_t{length} * 2 > stream.Remaining()) return false;
        units.resize(length);
        for (char16_t& unit : units) {
            uint16_t value = 0;
            if (!stream.ReadUInt16(value)) return false;
            unit = static_cast<char16_t>(value);
        }
        passwords.emplace_back(std::u16string_view(units));
    }
    if (stream.Remaining() != 0 || !stream.Good()) return false;
    out = std::move(passwords);
    return true;
}

#include "core/values/TwUStringStream.h"

#include <string>
#include <vector>

#include "platform/tools/stream.h"

namespace {

constexpr size_t kMaxEncodedBytes = 0xFFFF;

void Encode(char16_t unit, std::vector<uint8_t>& out) {
    if (unit >= 0x01 && unit <= 0x7F) {
        out.push_back(static_cast<uint8_t>(unit));
    } else if (unit <= 0x7FF) {  // NUL included: never a zero byte
        out.push_back(static_cast<uint8_t>(0xC0 | (unit >> 6)));
        out.push_back(static_cast<uint8_t>(0x80 | (unit & 0x3F)));
    } else {
        out.push_back(static_cast<uint8_t>(0xE0 | (unit >> 12)));
        out.push_back(static_cast<uint8_t>(0x80 | ((unit >> 6) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (unit & 0x3F)));
    }
}

}  // namespace

bool WriteUString(tools::Stream& stream, const binding::UString& text) {
    if (!stream.Good()) return false;
    std::vector<uint8_t> bytes(2);  // the count goes in front
    for (char16_t unit : text.View()) {
        Encode(unit, bytes);
        if (bytes.size() - 2 > kMaxEncodedBytes) {
            stream.SetError(tools::StreamError::WriteFailed);
            return false;
        }
    }
    const size_t length = bytes.size() - 2;
    bytes[0] = static_cast<uint8_t>(length >> 8);
    bytes[1] = static_cast<uint8_t>(length & 0xFF);
    stream.WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return stream.Good();
}

bool ReadUString(tools::Stream& stream, binding::UString& text) {
    text = binding::UString();
    if (stream.GetVersion() <= kTwStreamVersionOld) {
        std::string bytes;
        if (!stream.ReadString(bytes)) return false;
        text = binding::UString::FromBytes(bytes, binding::UString::kCharsetWindows1252);
        return true;
    }

    uint8_t high = 0;
    uint8_t low = 0;
    if (!stream.ReadByte(high) || !stream.ReadByte(low)) return false;
    const uint32_t length = (uint32_t{high} << 8) | low;
    // At most 64 KiB whatever the count says; a short read is EndOfData.
    // The bytes land in the back half of the text's own buffer (length units)
    // and decode forwards into its front: unit k is stored after at least k+1
    // bytes are consumed, at bytes 2k..2k+1 < length + k + 1, so it never
    // overwrites a byte still to be read.
    bool ok = false;
    text = binding::UString::Build(length, [&](char16_t* units) {
        uint8_t* const bytes = reinterpret_cast<uint8_t*>(units) + length;
        const uint32_t got = length == 0 ? 0 : stream.ReadBytes(bytes, length);
        ok = got == length;
        size_t count = 0;
        size_t i = 0;
        while (i < got) {
            const uint8_t b = bytes[i];
            size_t need = 0;
            if (b < 0x80) {
                need = 1;
            } else if ((b & 0xE0) == 0xC0) {
                need = 2;
            } else if ((b & 0xF0) == 0xE0) {
                need = 3;
            } else {
                stream.SetError(tools::StreamError::ReadFailed);  // 10xxxxxx or 1111xxxx
                ok = false;
                break;
            }
            if (i + need > got) {
                // Only a character cut by the count is malformed; a short read
                // has already set EndOfData.
                if (got == length) stream.SetError(tools::StreamError::ReadFailed);
                ok = false;
                break;
            }
            char16_t unit = 0;
            if (need == 1) {
                unit = b;
            } else if (need == 2) {
                unit = static_cast<char16_t>(((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
            } else {
                unit = static_cast<char16_t>(((b & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) |
                                             (bytes[i + 2] & 0x3F));
            }
            units[count++] = unit;
            i += need;
        }
        return count;
    });
    return ok;
}

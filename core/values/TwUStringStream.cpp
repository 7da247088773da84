#include "core/values/TwUStringStream.h"

#include <string>
#include <string_view>

#include "platform/binding/ustring_pool.h"
#include "platform/tools/stream.h"

namespace {

// Encoded bytes go out through a buffer of this size: one write for most
// texts, and no allocation for any.
constexpr size_t kWriteChunk = 256;

size_t EncodedSize(char16_t unit) { return unit >= 0x01 && unit <= 0x7F ? 1 : unit <= 0x7FF ? 2 : 3; }

// Most texts are plain ASCII: one byte per unit, found and copied in loops
// without early exits, which the compiler runs many units at a time.
bool AllSingleByte(std::u16string_view units) {
    bool wide = false;
    for (char16_t unit : units) wide |= static_cast<uint16_t>(unit - 1) >= 0x7F;  // NUL and above 0x7F
    return !wide;
}

bool AllAscii(const uint8_t* bytes, size_t n) {
    uint8_t high = 0;
    for (size_t i = 0; i < n; ++i) high |= bytes[i];
    return (high & 0x80) == 0;
}

// Stores the unit at out (room for 3 bytes) and returns the count stored.
size_t Encode(char16_t unit, uint8_t* out) {
    if (unit >= 0x01 && unit <= 0x7F) {
        out[0] = static_cast<uint8_t>(unit);
        return 1;
    }
    if (unit <= 0x7FF) {  // NUL included: never a zero byte
        out[0] = static_cast<uint8_t>(0xC0 | (unit >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
        return 2;
    }
    out[0] = static_cast<uint8_t>(0xE0 | (unit >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((unit >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    return 3;
}

size_t EncodedLength(std::u16string_view units, bool ascii) {
    if (ascii) return units.size();
    size_t length = 0;
    for (char16_t unit : units) length += EncodedSize(unit);
    return length;
}

}  // namespace

size_t EncodedUStringSize(const binding::UString& text) {
    return EncodedLength(text.View(), AllSingleByte(text.View()));
}

bool WriteUString(tools::Stream& stream, const binding::UString& text) {
    if (!stream.Good()) return false;
    const std::u16string_view units = text.View();
    const bool ascii = AllSingleByte(units);
    const size_t length = EncodedLength(units, ascii);
    if (length > kMaxEncodedUStringBytes) {
        stream.SetError(tools::StreamError::WriteFailed);
        return false;
    }
    const uint8_t count[2] = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
    if (uint8_t* out = stream.WriteSpan(static_cast<uint32_t>(2 + length))) {
        *out++ = count[0];
        *out++ = count[1];
        if (ascii) {
            for (size_t i = 0; i < units.size(); ++i) out[i] = static_cast<uint8_t>(units[i]);
        } else {
            for (char16_t unit : units) out += Encode(unit, out);
        }
        return true;
    }
    stream.WriteBytes(count, 2);
    uint8_t buffer[kWriteChunk];
    size_t used = 0;
    for (char16_t unit : units) {
        if (used > kWriteChunk - 3) {
            stream.WriteBytes(buffer, static_cast<uint32_t>(used));
            used = 0;
        }
        used += Encode(unit, buffer + used);
    }
    if (used > 0) stream.WriteBytes(buffer, static_cast<uint32_t>(used));
    return stream.Good();
}

namespace {

// Decodes got of the length bytes of an encoded text into units and returns
// the count stored; ok turns false, and the stream's error is set, for
// malformed bytes. bytes may lie in the back half of units' own room (see
// ReadUString): unit k is stored after at least k+1 bytes are consumed.
size_t DecodeUnits(const uint8_t* bytes, uint32_t got, uint32_t length, char16_t* units, tools::Stream& stream,
                   bool& ok) {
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
            unit = static_cast<char16_t>(((b & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F));
        }
        units[count++] = unit;
        i += need;
    }
    return count;
}

thread_local binding::UStringPool* t_readPool = nullptr;
thread_local binding::UStringShareTable* t_shareTable = nullptr;

template <class Fill>
binding::UString BuildText(size_t capacity, Fill&& fill) {
    if (t_readPool != nullptr) return t_readPool->Build(capacity, fill, t_shareTable);
    return binding::UString::Build(capacity, fill);
}

}  // namespace

binding::UStringPool* SetUStringReadPool(binding::UStringPool* pool) {
    binding::UStringPool* before = t_readPool;
    t_readPool = pool;
    return before;
}

binding::UStringShareTable* SetUStringShareTable(binding::UStringShareTable* table) {
    binding::UStringShareTable* before = t_shareTable;
    t_shareTable = table;
    return before;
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
    bool ok = true;
    // Bytes the stream lends in place decode straight from there.
    if (const uint8_t* bytes = stream.ReadSpan(length)) {
        text = BuildText(length, [&](char16_t* units) -> size_t {
            if (!AllAscii(bytes, length)) return DecodeUnits(bytes, length, length, units, stream, ok);
            for (uint32_t i = 0; i < length; ++i) units[i] = bytes[i];
            return length;
        });
        return ok;
    }
    // At most 64 KiB whatever the count says; a short read is EndOfData.
    // The bytes land in the back half of the text's own buffer (length units)
    // and decode forwards into its front: unit k is stored after at least k+1
    // bytes are consumed, at bytes 2k..2k+1 < length + k + 1, so it never
    // overwrites a byte still to be read.
    text = BuildText(length, [&](char16_t* units) -> size_t {
        uint8_t* const bytes = reinterpret_cast<uint8_t*>(units) + length;
        const uint32_t got = length == 0 ? 0 : stream.ReadBytes(bytes, length);
        ok = got == length;
        if (!ok || !AllAscii(bytes, length)) return DecodeUnits(bytes, got, length, units, stream, ok);
        // Forwards, as above: unit i lands below byte i + 1 still to read.
        for (uint32_t i = 0; i < length; ++i) units[i] = bytes[i];
        return length;
    });
    return ok;
}

// Typed values over a byte medium. Every number is little-endian whatever the
// host; the key scrambling is a position-dependent XOR, so one function both
// scrambles and unscrambles and any byte can be reread after a seek.
#include "platform/tools/stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace tools {

namespace {

// Values go through a local buffer so a failed read leaves the output alone.
template <typename U>
void StoreLe(U v, uint8_t* out) {
    for (size_t i = 0; i < sizeof(U); ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

template <typename U>
U LoadLe(const uint8_t* in) {
    U v = 0;
    for (size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(static_cast<U>(in[i]) << (8 * i));
    return v;
}

// Scrambled writes go out in pieces of this size so the caller's buffer is
// never touched and no copy of a large write is made at once.
constexpr uint32_t kScrambleChunk = 4096;
constexpr uint32_t kLineChunk = 256;

}  // namespace

void Stream::Scramble(uint32_t pos, uint8_t* bytes, uint32_t n) const {
    if (key_.empty()) return;
    const size_t len = key_.size();
    // A digest of the whole key enters every byte, so a key that differs in
    // one character (or only in length, "ab" and "abab") misreads everywhere.
    uint32_t digest = 2166136261u;
    for (char c : key_) digest = (digest ^ static_cast<uint8_t>(c)) * 16777619u;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = pos + i;  // wraps like the position itself
        const uint32_t k = static_cast<uint8_t>(key_[at % len]);
        uint32_t x = at * 0x9E3779B1u + k * 0x85EBCA6Bu + digest;
        x ^= x >> 15;
        x *= 0x2C1B3C6Du;
        x ^= x >> 12;
        x *= 0x297A2D39u;
        x ^= x >> 15;
        bytes[i] ^= static_cast<uint8_t>(x ^ (x >> 8) ^ (x >> 16) ^ (x >> 24));
    }
}

uint32_t Stream::WriteBytesThroughMedium(const void* data, uint32_t n) {
    if (!Good() || n == 0 || data == nullptr) return 0;
    if (n > std::numeric_limits<uint32_t>::max() - pos_) {
        SetError(StreamError::WriteFailed);
        return 0;
    }
    const auto* src = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    if (key_.empty()) {
        done = std::min(PutData(pos_, src, n), n);
    } else {
        uint8_t chunk[kScrambleChunk];
        while (done < n) {
            const uint32_t part = std::min(n - done, kScrambleChunk);
            std::memcpy(chunk, src + done, part);
            Scramble(pos_ + done, chunk, part);
            const uint32_t put = std::min(PutData(pos_ + done, chunk, part), part);
            done += put;
            if (put < part) break;
        }
    }
    pos_ += done;
    if (done < n) SetError(StreamError::WriteFailed);
    return done;
}

void Stream::WriteDouble(double v) {
    uint8_t b[8];
    StoreLe(std::bit_cast<uint64_t>(v), b);
    WriteBytes(b, sizeof b);
}

void Stream::WriteString(std::string_view text) {
    if (!Good()) return;
    if (text.size() > std::numeric_limits<uint16_t>::max()) {
        SetError(StreamError::WriteFailed);
        return;
    }
    WriteUInt16(static_cast<uint16_t>(text.size()));
    if (!text.empty()) WriteBytes(text.data(), static_cast<uint32_t>(text.size()));
}

bool Stream::ReadExact(void* data, uint32_t n) {
    if (n == 0) return Good();
    if (const uint8_t* from = TakeView(n)) {
        std::memcpy(data, from, n);
        return true;
    }
    return ReadExactThroughMedium(data, n);
}

bool Stream::ReadExactThroughMedium(void* data, uint32_t n) {
    if (!Good()) return false;
    if (n > std::numeric_limits<uint32_t>::max() - pos_) {
        SetError(StreamError::EndOfData);
        return false;
    }
    const uint32_t got = GetData(pos_, data, n);
    if (got < n) {
        SetError(StreamError::EndOfData);  // kept only if the medium set nothing
        return false;
    }
    if (!key_.empty()) Scramble(pos_, static_cast<uint8_t*>(data), n);
    pos_ += n;
    return true;
}

uint32_t Stream::ReadBytesThroughMedium(void* data, uint32_t n) {
    if (!Good() || n == 0 || data == nullptr) return 0;
    const uint32_t room = std::numeric_limits<uint32_t>::max() - pos_;
    const uint32_t want = std::min(n, room);
    const uint32_t got = std::min(GetData(pos_, data, want), want);
    if (!key_.empty()) Scramble(pos_, static_cast<uint8_t*>(data), got);
    pos_ += got;
    if (got < n) SetError(StreamError::EndOfData);
    return got;
}

bool Stream::ReadDouble(double& v) {
    uint8_t b[8];
    if (!ReadExact(b, sizeof b)) return false;
    v = std::bit_cast<double>(LoadLe<uint64_t>(b));
    return true;
}

bool Stream::ReadString(std::string& text) {
    const uint32_t start = pos_;
    uint16_t len;
    if (!ReadUInt16(len)) return false;
    std::string tmp(len, '\0');  // at most 64 KiB, whatever the input says
    if (len > 0 && !ReadExact(tmp.data(), len)) {
        pos_ = start;
        return false;
    }
    text = std::move(tmp);
    return true;
}

bool Stream::ReadLine(std::string& line) {
    if (!Good()) return false;
    std::string tmp;
    bool consumed = false;
    uint8_t chunk[kLineChunk];
    for (;;) {
        const uint32_t room = std::numeric_limits<uint32_t>::max() - pos_;
        const uint32_t want = std::min(kLineChunk, room);
        const uint32_t got = want == 0 ? 0 : std::min(GetData(pos_, chunk, want), want);
        if (!Good()) return false;  // the medium failed
        if (!key_.empty()) Scramble(pos_, chunk, got);
        const uint8_t* const end = chunk + got;
        const uint8_t* const lf = std::find(static_cast<const uint8_t*>(chunk), end, uint8_t{'\n'});
        const auto take = static_cast<uint32_t>(lf - chunk);
        // One byte over the cap is room for a CR that goes with the LF.
        if (tmp.size() + take > kMaxLineLength + 1) {
            SetError(StreamError::ReadFailed);
            return false;
        }
        tmp.append(reinterpret_cast<const char*>(chunk), take);
        if (lf != end) {
            pos_ += take + 1;
            if (!tmp.empty() && tmp.back() == '\r') tmp.pop_back();
            if (tmp.size() > kMaxLineLength) {
                SetError(StreamError::ReadFailed);
                return false;
            }
            line = std::move(tmp);
            return true;
        }
        pos_ += got;
        consumed = consumed || got > 0;
        if (got < want || want == 0) {
            if (!consumed) return false;
            if (tmp.size() > kMaxLineLength) {
                SetError(StreamError::ReadFailed);
                return false;
            }
            line = std::move(tmp);
            return true;
        }
    }
}

uint32_t Stream::Seek(uint32_t pos) {
    const uint32_t size = GetSize();
    if (pos == kSeekToEnd) {
        pos_ = size;
    } else if (pos <= size || CanSeekBeyondEnd()) {
        pos_ = pos;
    } else {
        SetError(StreamError::SeekFailed);
    }
    return pos_;
}

uint32_t Stream::Remaining() {
    const uint32_t size = GetSize();
    return size > pos_ ? size - pos_ : 0;
}

void Stream::Flush() {
    if (!FlushData()) SetError(StreamError::WriteFailed);
}

}  // namespace tools

// Bytes between the valid length and the allocated room are always zero, so
// a write after a seek beyond the end leaves a zero-filled gap.
#include "platform/tools/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace tools {

MemoryStream::MemoryStream(uint32_t initial_size, uint32_t grow_step)
    : initial_size_(initial_size), grow_step_(std::max<uint32_t>(grow_step, 1)) {}

// Must run after each change to buffer_, external_, read_only_ or limit_, since the view would
// otherwise describe old memory or old room. The writable room is capped at limit_, so a buffer
// larger than the limit does not offer its excess.
void MemoryStream::ShowBytes(uint32_t length) {
    if (read_only_) {
        SetView(GetData(), length);
    } else {
        SetView(buffer_.data(), length, static_cast<uint32_t>(std::min<size_t>(buffer_.size(), limit_)));
    }
}

void MemoryStream::SetSizeLimit(uint32_t limit) {
    limit_ = limit;
    ShowBytes(GetViewSize());
}

MemoryStream::MemoryStream(const void* data, uint32_t n) { SetReadBuffer(data, n); }

MemoryStream::MemoryStream(std::vector<uint8_t> bytes) { SetReadBuffer(std::move(bytes)); }

std::vector<uint8_t> MemoryStream::TakeBuffer() {
    std::vector<uint8_t> out;
    if (external_) {
        // Borrowed bytes belong to the caller, so they are copied; an owned buffer can be moved
        // out instead.
        out.assign(external_, external_ + GetViewSize());
    } else {
        // When writable, the vector's size is the allocated room: 10 bytes written into a 512-byte
        // buffer must come out as 10.
        buffer_.resize(GetViewSize());
        out = std::move(buffer_);
    }
    Reset();
    return out;
}

void MemoryStream::Reset() {
    buffer_ = {};
    external_ = nullptr;
    read_only_ = false;
    ShowBytes(0);
    ResetError();
    Seek(0);
}

void MemoryStream::SetReadBuffer(const void* data, uint32_t n) {
    buffer_ = {};
    external_ = static_cast<const uint8_t*>(data);
    read_only_ = true;
    // Null data counts as no bytes, whatever n says.
    ShowBytes(external_ ? n : 0);
    ResetError();
    Seek(0);
}

void MemoryStream::SetReadBuffer(std::vector<uint8_t> bytes) {
    // Compared as size_t, before the length is narrowed to 32 bits below.
    if (bytes.size() > limit_) {
        // Cannot be addressed by 32-bit positions or is over the cap.
        Reset();
        // These two follow Reset because it makes the stream writable and clears the error.
        read_only_ = true;
        SetError(StreamError::ReadFailed);
        return;
    }
    buffer_ = std::move(bytes);
    external_ = nullptr;
    read_only_ = true;
    ShowBytes(static_cast<uint32_t>(buffer_.size()));
    ResetError();
    Seek(0);
}

uint32_t MemoryStream::GetData(uint32_t pos, void* buf, uint32_t n) {
    const uint32_t length = GetViewSize();
    // Reading at or past the end gives 0 bytes; this also keeps length - pos below from wrapping
    // around.
    if (pos >= length) return 0;
    const uint32_t count = std::min(n, length - pos);
    std::memcpy(buf, GetData() + pos, count);
    return count;
}

bool MemoryStream::Reserve(uint32_t needed) {
    if (needed > limit_) return false;
    const size_t room = buffer_.size();
    if (needed <= room) return true;
    // With the default sizes a first write of 10 bytes makes 512 bytes of room; needing 513 then
    // gives 512 + max(64, 256) = 768. Capping at limit_ cannot drop below needed, which was
    // checked against it first.
    size_t want = room == 0 ? std::max(initial_size_, needed)
                            : std::max<size_t>(needed, room + std::max<size_t>(grow_step_, room / 2));
    want = std::min<size_t>(want, limit_);
    try {
        buffer_.resize(want);  // zero-fills the new room
    } catch (const std::bad_alloc&) {
        return false;
    }
    ShowBytes(GetViewSize());
    return true;
}

uint32_t MemoryStream::PutData(uint32_t pos, const void* buf, uint32_t n) {
    // The last test refuses a write whose end would wrap past 32 bits and seem to fit.
    if (read_only_ || n == 0 || n > UINT32_MAX - pos) return 0;
    const uint32_t end = pos + n;
    if (!Reserve(end)) return 0;
    std::memcpy(buffer_.data() + pos, buf, n);
    // Overwriting inside the valid bytes keeps the length: with 100 valid, 10 bytes at 20 leave
    // 100, while 10 bytes at 200 make it 210.
    ShowBytes(std::max(GetViewSize(), end));
    return n;
}

}  // namespace tools

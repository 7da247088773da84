/*
 * Builds and reads message bytes in one vector: writes append at the end, reads advance position_
 * after checking what remains. Numbers go through PutU32 and GetU32, and a text is a length
 * followed by that many bytes.
 */
#include "daemons/manager/MessageBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

void PutU32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

uint32_t GetU32(const uint8_t* at) {
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | uint32_t{at[3]};
}

MessageBuffer::MessageBuffer(uint32_t capacity) : capacity_(capacity) {
    bytes_.reserve(capacity);
}

MessageBuffer::MessageBuffer(std::span<const uint8_t> bytes)
    : bytes_(bytes.begin(), bytes.end()), capacity_(static_cast<uint32_t>(bytes.size())) {}

// Takes the length from bytes_, as the parameter has already been moved from; bytes_ must stay
// declared before capacity_ for this.
MessageBuffer::MessageBuffer(std::vector<uint8_t>&& bytes)
    : bytes_(std::move(bytes)), capacity_(static_cast<uint32_t>(bytes_.size())) {}

// At capacity 128 with 126 bytes held, 4 more need 130, so the room becomes the larger of 132 and
// 256.
void MessageBuffer::Grow(size_t needed) {
    const size_t wanted = bytes_.size() + needed;
    if (wanted <= capacity_) return;
    const size_t grown = std::max<size_t>(size_t{capacity_} + needed, size_t{capacity_} * 2);
    capacity_ = static_cast<uint32_t>(std::min<size_t>(grown, std::numeric_limits<uint32_t>::max()));
    bytes_.reserve(std::max<size_t>(capacity_, wanted));
}

void MessageBuffer::WriteU32(uint32_t value) {
    uint8_t bytes[4];
    PutU32(bytes, value);
    WriteBytes(bytes, sizeof bytes);
}

void MessageBuffer::WriteText(std::string_view text) {
    WriteU32(static_cast<uint32_t>(text.size()));
    WriteBytes(text.data(), text.size());
}

void MessageBuffer::WriteBytes(const void* bytes, size_t size) {
    if (size == 0) return;
    Grow(size);
    const auto* p = static_cast<const uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), p, p + size);
}

bool MessageBuffer::ReadU32(uint32_t& value) {
    if (Remaining() < 4) return false;
    value = GetU32(bytes_.data() + position_);
    position_ += 4;
    return true;
}

// The length is checked against the bytes left before any copy: a length of 10 with 6 bytes left
// fails, and the position returns to the length itself.
bool MessageBuffer::ReadText(std::string& text, size_t maxBytes) {
    const size_t start = position_;
    uint32_t length = 0;
    if (!ReadU32(length)) return false;
    if (length > maxBytes || length > Remaining()) {
        position_ = start;
        return false;
    }
    text.assign(reinterpret_cast<const char*>(bytes_.data() + position_), length);
    position_ += length;
    return true;
}

bool MessageBuffer::ReadBytes(void* bytes, size_t size) {
    if (size > Remaining()) return false;
    // memcpy must not be given a null pointer even for no bytes, and an empty vector may have one.
    if (size != 0) std::memcpy(bytes, bytes_.data() + position_, size);
    position_ += size;
    return true;
}

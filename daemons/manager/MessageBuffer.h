// The bytes of one pipe message: written by appending, or read from the
// bytes received. All numbers are 32-bit, most significant byte first.
//
// Reading never passes the end: a read that would, fails and leaves the
// position where it was, so a length taken from the bytes themselves can
// never make the reader allocate or copy more than was received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class MessageBuffer {
public:
    // An empty buffer for writing, with room for capacity bytes.
    explicit MessageBuffer(uint32_t capacity = 0);
    // A buffer for reading bytes.
    explicit MessageBuffer(std::span<const uint8_t> bytes);
    explicit MessageBuffer(std::vector<uint8_t>&& bytes);

    // Writing appends; the room grows to the larger of what is needed and
    // twice the room it had.
    void WriteU32(uint32_t value);
    // A text: its length, then its bytes without terminator.
    void WriteText(std::string_view text);
    void WriteBytes(const void* bytes, size_t size);

    // Reading from the position; each fails when the bytes are not there.
    bool ReadU32(uint32_t& value);
    // A text of at most maxBytes bytes; a longer one fails unread.
    bool ReadText(std::string& text, size_t maxBytes);
    bool ReadBytes(void* bytes, size_t size);
    // The bytes from the position to the end.
    size_t Remaining() const { return bytes_.size() - position_; }

    uint32_t GetCapacity() const { return capacity_; }
    const std::vector<uint8_t>& GetBytes() const { return bytes_; }
    size_t GetLength() const { return bytes_.size(); }

private:
    void Grow(size_t needed);

    std::vector<uint8_t> bytes_;
    uint32_t capacity_ = 0;
    size_t position_ = 0;  // reading only
};

// The big-endian form of a number, for headers built beside a buffer.
void PutU32(uint8_t* at, uint32_t value);
uint32_t GetU32(const uint8_t* at);

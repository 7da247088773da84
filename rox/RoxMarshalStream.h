// A byte buffer that values are marshalled into and read back from: a
// handle (block and position) on a reference-counted, growable block that
// copies of the handle share. Writers grow the block as they go; readers
// take only bytes that are there: a read past the block's length (the bytes
// written or received) is a marshalling error, so a reader never sees what a
// pooled block held before.
//
// Under AddressSanitizer the bytes of a block past its length are poisoned,
// so any access beyond the valid bytes is caught where it happens.
//
// A block of kMappedCapacity bytes or more is mapped memory of its own,
// grown by remapping: the system gets it back when the block goes, whatever
// the allocator keeps of what the threads that made it freed (a peer's large
// message must not stay in the process once it has gone).
#pragma once

#include <cstdint>

// The one text of every marshalling failure.
constexpr const char* kRoxMarshalError = "Error while marshaling arguments";
// Throws ORoxSystemException with kRoxMarshalError.
[[noreturn]] void RoxThrowMarshalError();

struct RoxStreamBlock {
    uint8_t* data;
    int32_t length;      // valid bytes: the highest offset written or consumed
    int32_t capacity;
    int32_t references;  // changed only by interlocked increment and decrement
};

class RoxMarshalStream {
public:
    static constexpr int32_t kMappedCapacity = 256 << 10;

    // Empty: length 0, capacity at least 128, position 0.
    RoxMarshalStream();
    // n bytes, zeroed, at position 0 (a message of known size is read into it).
    static RoxMarshalStream WithSize(uint32_t n);
    // A copy of n bytes at p, positioned after them.
    static RoxMarshalStream FromBytes(const void* p, uint32_t n);

    // Copies share the block and take the position.
    RoxMarshalStream(const RoxMarshalStream& other);
    RoxMarshalStream& operator=(const RoxMarshalStream& other);
    ~RoxMarshalStream();

    // Room for k bytes at the position, growing the block to twice its
    // capacity or to the new end when that is larger; returns where they go
    // and moves the position past them.
    uint8_t* Reserve(uint32_t k);
    // The next k valid bytes, moving the position past them; a marshalling
    // error when fewer are left.
    // Both are inline: every value read takes them.
    const uint8_t* Consume(uint32_t k) {
        if (k > Remaining()) RoxThrowMarshalError();
        const uint8_t* at = block_->data + position_;
        position_ += k;
        return at;
    }
    // Valid bytes after the position.
    uint32_t Remaining() const {
        const auto length = static_cast<uint32_t>(block_->length);
        return position_ < length ? length - position_ : 0;
    }

    // Reallocates the buffer to capacity bytes, keeping its contents.
    void Grow(int32_t capacity);
    // Drops the contents: the handle moves to a fresh empty block.
    void Reset();

    uint32_t GetPosition() const { return position_; }
    // Within the valid bytes.
    void SetPosition(uint32_t position);
    int32_t GetLength() const { return block_->length; }
    // Cuts or extends the valid bytes (a message ends at its write position).
    void SetLength(int32_t length);
    int32_t GetCapacity() const { return block_->capacity; }
    const uint8_t* GetData() const { return block_->data; }
    const RoxStreamBlock* GetBlock() const { return block_; }

private:
    explicit RoxMarshalStream(uint32_t size);

    RoxStreamBlock* block_;
    uint32_t position_ = 0;
};

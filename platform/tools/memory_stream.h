// A stream over memory: either a growing buffer it owns and writes, or a
// read-only view of bytes (borrowed, or handed over as a vector). Used as the
// scratch space for values that are scrambled or sent as bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/tools/stream.h"

namespace tools {

class MemoryStream : public Stream {
public:
    static constexpr uint32_t kInitialSize = 512;
    static constexpr uint32_t kGrowStep = 64;
    // A bad length in the input must not be able to exhaust memory.
    static constexpr uint32_t kDefaultSizeLimit = 1u << 30;

    // A writable stream; nothing is allocated before the first write, which
    // takes at least initial_size bytes. Growth is at least grow_step and
    // geometric beyond it, so large writes stay linear.
    explicit MemoryStream(uint32_t initial_size = kInitialSize, uint32_t grow_step = kGrowStep);
    // Reads over n bytes that the caller keeps alive and unchanged.
    MemoryStream(const void* data, uint32_t n);
    // Reads over bytes the stream owns.
    explicit MemoryStream(std::vector<uint8_t> bytes);

    // The valid bytes (GetLength of them); may be null when there are none.
    const uint8_t* GetData() const { return external_ ? external_ : buffer_.data(); }
    uint32_t GetLength() const { return GetViewSize(); }
    bool IsReadOnly() const { return read_only_; }

    // Hands the valid bytes to the caller; the stream becomes an empty
    // writable stream at position 0 (version and key kept, error cleared).
    std::vector<uint8_t> TakeBuffer();
    // Empties the stream for writing again; same effects as TakeBuffer.
    void Reset();
    // Reads over other bytes from position 0 (error cleared); the same
    // ownership rules as the constructors.
    void SetReadBuffer(const void* data, uint32_t n);
    void SetReadBuffer(std::vector<uint8_t> bytes);

    // Writes that would make the stream larger fail with WriteFailed.
    void SetSizeLimit(uint32_t limit);
    uint32_t GetSizeLimit() const { return limit_; }

protected:
    uint32_t GetData(uint32_t pos, void* buf, uint32_t n) override;
    uint32_t PutData(uint32_t pos, const void* buf, uint32_t n) override;
    uint32_t GetSize() override { return GetViewSize(); }
    bool CanSeekBeyondEnd() const override { return !read_only_; }

private:
    bool Reserve(uint32_t needed);
    // Shows the bytes to the stream (SetView) with the given valid length:
    // all of the writable room below the size limit, or the read-only bytes.
    void ShowBytes(uint32_t length);

    // The valid length is the view's size (GetViewSize), which direct writes
    // raise.
    std::vector<uint8_t> buffer_;  // size() is the allocated room when writable
    const uint8_t* external_ = nullptr;
    uint32_t initial_size_ = kInitialSize;
    uint32_t grow_step_ = kGrowStep;
    uint32_t limit_ = kDefaultSizeLimit;
    bool read_only_ = false;
};

}  // namespace tools

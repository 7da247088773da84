// A buffer in pages of its own whose front can go back to the system while
// the rest is still in use: a reader that passes through a large text once
// keeps resident only the part it has not passed yet. Bytes handed back
// read as 0 afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tools {

class ReleasableBuffer {
public:
    // size bytes, all 0; Data() is null when size is 0 or the pages cannot
    // be had.
    explicit ReleasableBuffer(size_t size) noexcept;
    ~ReleasableBuffer();
    ReleasableBuffer(const ReleasableBuffer&) = delete;
    ReleasableBuffer& operator=(const ReleasableBuffer&) = delete;

    uint8_t* Data() const noexcept { return data_; }
    size_t Size() const noexcept { return size_; }
    // Hands back the whole pages that lie before offset.
    void ReleaseBefore(size_t offset) noexcept;

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t released_ = 0;  // the pages before are handed back
};

}  // namespace tools

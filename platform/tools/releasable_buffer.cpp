/*
 * Maps anonymous pages of its own and gives them back from the front as the caller moves on; a
 * failed mapping leaves the buffer empty.
 */
#include "platform/tools/releasable_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

namespace tools {

ReleasableBuffer::ReleasableBuffer(size_t size) noexcept {
    if (size == 0) return;
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return;
    data_ = static_cast<uint8_t*>(pages);
    size_ = size;
}

ReleasableBuffer::~ReleasableBuffer() {
    if (data_ != nullptr) munmap(data_, size_);
}

void ReleasableBuffer::ReleaseBefore(size_t offset) noexcept {
    if (data_ == nullptr) return;
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounded down, so the page holding offset stays: with 4096-byte pages, offset 10000 gives
    // 8192.
    const size_t end = (offset < size_ ? offset : size_) / page * page;
    // An offset at or behind an earlier one changes nothing.
    if (end <= released_) return;
    (void)madvise(data_ + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}

}  // namespace tools

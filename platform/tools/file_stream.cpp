// Positional I/O (pread/pwrite) with one buffer, so a seek never needs the
// descriptor's offset and a read after a write sees the written bytes.
#include "platform/tools/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace tools {

namespace {
constexpr uint32_t kMinBuffer = 16;
constexpr uint32_t kMaxBuffer = 1u << 20;
}  // namespace

// The result of Close is lost here; a caller that must know whether the last bytes were stored
// calls Close itself.
FileStream::~FileStream() {
    Close();
}

bool FileStream::Open(const std::string& path, uint32_t mode) {
    // Close also fails for a write failure recorded earlier. Returning before ResetError keeps
    // that error readable; the new file is then not opened.
    if (IsOpen() && !Close()) return false;
    ResetError();
    Seek(0);  // closed: size 0, so this is always allowed
    path_ = path;
    writable_ = false;
    regular_ = false;
    buf_len_ = 0;
    dirty_ = false;

    int flags = O_CLOEXEC | O_NONBLOCK;  // a FIFO must not block the open
    if (mode & kModeWrite) {
        flags |= O_RDWR | O_CREAT;
        if (mode & kModeTruncate) flags |= O_TRUNC;
    } else if (mode & kModeRead) {
        flags |= O_RDONLY;
    } else {
        SetError(StreamError::NotOpen);
        return false;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, static_cast<mode_t>(kNewFilePermissions));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetError(StreamError::NotOpen);
        return false;
    }
    struct stat st {};
    // Only regular files and character devices pass, so a folder or FIFO is refused. O_NONBLOCK
    // served the open alone and is cleared, or later reads could fail with EAGAIN. fd_ is set
    // last, so a refused file leaves the stream closed.
    const int fl = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode)) || fl < 0 ||
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        ::close(fd);
        SetError(StreamError::NotOpen);
        return false;
    }
    fd_ = fd;
    writable_ = (mode & kModeWrite) != 0;
    regular_ = S_ISREG(st.st_mode);
    return true;
}

bool FileStream::Close() {
    bool ok = true;
    if (fd_ >= 0) {
        if (writable_) ok = WritePending() && Sync();
        // Not retried on EINTR: on Linux the descriptor is gone either way.
        if (::close(fd_) != 0 && writable_) ok = false;
        fd_ = -1;
        buf_len_ = 0;
        dirty_ = false;
        if (!ok) SetError(StreamError::WriteFailed);
    }
    // A write failure recorded earlier makes this false even when the last flush went well.
    return ok && GetError() != StreamError::WriteFailed;
}

void FileStream::SetBufferSize(uint32_t size) {
    if (!WritePending()) SetError(StreamError::WriteFailed);
    // Out-of-range sizes are moved to the nearest bound, so 0 becomes 16. The next buffered read
    // or write resizes buf_ to match.
    buffer_size_ = std::clamp(size, kMinBuffer, kMaxBuffer);
    buf_len_ = 0;
    buf_ = {};
}

// True with got below n means the end of the file; on false, got still counts the bytes read
// before the error.
bool FileStream::ReadAt(uint32_t pos, uint8_t* out, uint32_t n, uint32_t& got) {
    got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd_, out + got, n - got, static_cast<off_t>(pos) + got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) break;
        got += static_cast<uint32_t>(r);
    }
    return true;
}

bool FileStream::WriteAt(uint32_t pos, const uint8_t* in, uint32_t n) {
    uint32_t done = 0;
    while (done < n) {
        const ssize_t r = ::pwrite(fd_, in + done, n - done, static_cast<off_t>(pos) + done);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) return false;  // no progress: treat as full
        done += static_cast<uint32_t>(r);
    }
    return true;
}

// Writes the whole buffered range, not just the changed bytes: one byte put into 4096 buffered
// ones writes 4096. dirty_ is cleared first, so a failed block is not tried again.
bool FileStream::WritePending() {
    if (!dirty_) return true;
    dirty_ = false;
    const bool ok = WriteAt(buf_pos_, buf_.data(), buf_len_);
    if (!ok) buf_len_ = 0;  // what the file holds there is unknown now
    return ok;
}

bool FileStream::Sync() {
    // Character devices cannot be synced; their writes are already reported.
    if (!regular_) return true;
    int r;
    do {
        r = ::fsync(fd_);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

uint32_t FileStream::GetData(uint32_t pos, void* data, uint32_t n) {
    if (fd_ < 0) {
        SetError(StreamError::NotOpen);
        return 0;
    }
    auto* out = static_cast<uint8_t*>(data);
    uint32_t done = 0;
    // With a 16-byte buffer holding bytes 0 to 15, a read of 40 at 10 takes 6 from the buffer; the
    // other 34 are no fewer than 16, so they go straight from the file to the caller.
    while (done < n) {
        const uint32_t at = pos + done;
        if (buf_len_ > 0 && at >= buf_pos_ && at - buf_pos_ < buf_len_) {
            const uint32_t part = std::min(n - done, buf_len_ - (at - buf_pos_));
            std::memcpy(out + done, buf_.data() + (at - buf_pos_), part);
            done += part;
            continue;
        }
        // The file must hold the newest bytes before it is read.
        if (!WritePending()) {
            SetError(StreamError::WriteFailed);
            return done;
        }
        // Dropped before buf_ is overwritten, so that a failed or empty read leaves no range that
        // claims valid bytes.
        buf_len_ = 0;
        uint32_t got = 0;
        if (n - done >= buffer_size_) {
            if (!ReadAt(at, out + done, n - done, got)) {
                SetError(StreamError::ReadFailed);
                return done + got;
            }
            return done + got;
        }
        buf_.resize(buffer_size_);
        if (!ReadAt(at, buf_.data(), buffer_size_, got)) {
            SetError(StreamError::ReadFailed);
            return done;
        }
        if (got == 0) break;  // end of the file
        buf_pos_ = at;
        buf_len_ = got;
    }
    return done;
}

uint32_t FileStream::PutData(uint32_t pos, const void* data, uint32_t n) {
    if (fd_ < 0) {
        SetError(StreamError::NotOpen);
        return 0;
    }
    // Keeps pos + n within 32 bits: at 4294967290 a write of 5 passes and one of 6 is refused. The
    // sum in the buffer test below cannot wrap because of this.
    if (!writable_ || n == 0 || n > std::numeric_limits<uint32_t>::max() - pos) return 0;
    const auto* in = static_cast<const uint8_t*>(data);
    // Into the buffer when the write touches or extends what it holds.
    if (buf_len_ > 0 && pos >= buf_pos_ && pos - buf_pos_ <= buf_len_ &&
        pos - buf_pos_ + n <= buffer_size_) {
        // off is at most buf_len_, so no gap arises: after 10 buffered bytes, 4 more at offset 10
        // make 14, while offset 11 takes the path below.
        const uint32_t off = pos - buf_pos_;
        buf_.resize(buffer_size_);
        std::memcpy(buf_.data() + off, in, n);
        buf_len_ = std::max(buf_len_, off + n);
        dirty_ = true;
        return n;
    }
    if (!WritePending()) return 0;
    // A large write bypasses the buffer, and an old range kept here would hide the new bytes from
    // GetData.
    buf_len_ = 0;
    if (n >= buffer_size_) return WriteAt(pos, in, n) ? n : 0;
    buf_.resize(buffer_size_);
    std::memcpy(buf_.data(), in, n);
    buf_pos_ = pos;
    buf_len_ = n;
    dirty_ = true;
    return n;
}

uint32_t FileStream::GetSize() {
    if (fd_ < 0) return 0;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        SetError(StreamError::ReadFailed);
        return 0;
    }
    uint64_t size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    // Pending bytes may lie past the end: a 100-byte file with 20 bytes buffered at 96 counts as
    // 116.
    if (dirty_) size = std::max<uint64_t>(size, uint64_t{buf_pos_} + buf_len_);
    return static_cast<uint32_t>(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
}

bool FileStream::FlushData() {
    // Nothing can be pending on a closed or read-only stream, so this counts as success.
    if (fd_ < 0 || !writable_) return true;
    return WritePending() && Sync();
}

}  // namespace tools

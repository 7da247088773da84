// A stream over a file: read an existing file, or write a new one that can
// also be read back. Failures never throw; they show through GetError, and
// Flush and Close report whether the data really reached the disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tools/stream.h"

namespace tools {

class FileStream : public Stream {
public:
    // Mode bits; a write mode also allows reading back.
    static constexpr uint32_t kModeRead = 0x0001;
    static constexpr uint32_t kModeWrite = 0x0002;      // create when absent
    static constexpr uint32_t kModeTruncate = 0x0008;  // empty an existing file
    static constexpr uint32_t kModeWriteNew = kModeWrite | kModeTruncate;
    static constexpr uint32_t kDefaultBufferSize = 4096;
    // New files are private to their owner: they hold calendar data.
    static constexpr unsigned kNewFilePermissions = 0600;

    FileStream() = default;
    FileStream(const std::string& path, uint32_t mode) { Open(path, mode); }
    // Closes without a way to report; call Close to learn of write failures.
    ~FileStream() override;

    // Opens a regular file (or character device); NotOpen on failure. An
    // open stream is closed first; when that fails the new file is not opened.
    bool Open(const std::string& path, uint32_t mode);
    // Writes what is pending, syncs and closes. False when that failed or an
    // earlier write failed (WriteFailed).
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }
    bool IsWritable() const { return writable_; }
    const std::string& GetPath() const { return path_; }

    // Size of the read-ahead / write-behind buffer (clamped to 16..1 MiB).
    void SetBufferSize(uint32_t size) override;

protected:
    uint32_t GetData(uint32_t pos, void* buf, uint32_t n) override;
    uint32_t PutData(uint32_t pos, const void* buf, uint32_t n) override;
    uint32_t GetSize() override;
    bool FlushData() override;
    bool CanSeekBeyondEnd() const override { return writable_; }

private:
    bool WritePending();
    bool ReadAt(uint32_t pos, uint8_t* out, uint32_t n, uint32_t& got);
    bool WriteAt(uint32_t pos, const uint8_t* in, uint32_t n);
    bool Sync();

    int fd_ = -1;
    bool writable_ = false;
    bool regular_ = false;
    std::string path_;
    uint32_t buffer_size_ = kDefaultBufferSize;
    // One buffer holding the file bytes [buf_pos_, buf_pos_ + buf_len_); when
    // dirty they are newer than the file and go out at the next flush.
    std::vector<uint8_t> buf_;
    uint32_t buf_pos_ = 0;
    uint32_t buf_len_ = 0;
    bool dirty_ = false;
};

}  // namespace tools

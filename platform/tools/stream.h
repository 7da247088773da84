// Byte streams with a format version: typed little-endian values, 8-bit texts
// and raw bytes over a medium supplied by a subclass (memory, file, storage).
// A stream given a key scrambles the bytes it writes and unscrambles the bytes
// it reads; the byte count never changes, so positions stay the same.
// Errors are sticky: the first failure is kept until ResetError, and every
// read or write after a failure does nothing (Seek and Flush still work).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tools {

enum class StreamError : uint32_t {
    None = 0,
    EndOfData,     // a read wanted more bytes than were left
    ReadFailed,    // the medium failed on read
    WriteFailed,   // the medium failed on write (full, closed, read-only)
    SeekFailed,
    NotOpen,
};

class Stream {
public:
    static constexpr uint32_t kSeekToEnd = 0xFFFFFFFFu;
    // Longest line ReadLine accepts, so a file without line breaks cannot
    // make it allocate without bound.
    static constexpr uint32_t kMaxLineLength = 64 * 1024;

    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    virtual ~Stream() = default;

    uint32_t GetVersion() const { return version_; }
    void SetVersion(uint32_t v) { version_ = v; }

    // Empty key: no scrambling.
    void SetKey(std::string key) { key_ = std::move(key); }
    const std::string& GetKey() const { return key_; }

    // A hint for the medium's buffer; streams may ignore it.
    virtual void SetBufferSize(uint32_t) {}

    void WriteByte(uint8_t v);
    void WriteInt16(int16_t v);
    void WriteUInt16(uint16_t v);
    void WriteInt32(int32_t v);
    void WriteUInt32(uint32_t v);
    void WriteDouble(double v);
    // 16-bit length, then the bytes; a text longer than 65,535 bytes fails.
    void WriteString(std::string_view text);
    // Returns the count written; a short count sets WriteFailed.
    uint32_t WriteBytes(const void* data, uint32_t n);

    // Each returns false (and leaves v untouched) when the value could not be read.
    bool ReadByte(uint8_t& v);
    bool ReadInt16(int16_t& v);
    bool ReadUInt16(uint16_t& v);
    bool ReadInt32(int32_t& v);
    bool ReadUInt32(uint32_t& v);
    bool ReadDouble(double& v);
    bool ReadString(std::string& text);
    // Returns the count read; a short count sets EndOfData.
    uint32_t ReadBytes(void* data, uint32_t n);

    // Reads up to the next LF (a CR before it is dropped); the last line needs
    // no LF. False at the end with nothing read (no error set), or when a line
    // is longer than kMaxLineLength (ReadFailed; it is never split, so the
    // tail of a long line cannot pass for a line of its own).
    bool ReadLine(std::string& line);

    // kSeekToEnd seeks to the end. Returns the new position.
    uint32_t Seek(uint32_t pos);
    uint32_t Tell() const { return pos_; }
    // Bytes from the current position to the end.
    uint32_t Remaining();
    void Flush();

    StreamError GetError() const { return error_; }
    bool Good() const { return error_ == StreamError::None; }
    void ResetError() { error_ = StreamError::None; }
    void SetError(StreamError e) { if (error_ == StreamError::None) error_ = e; }

protected:
    // The medium. Positions are absolute; Get/Put return the count moved.
    virtual uint32_t GetData(uint32_t pos, void* buf, uint32_t n) = 0;
    virtual uint32_t PutData(uint32_t pos, const void* buf, uint32_t n) = 0;
    virtual uint32_t GetSize() = 0;
    virtual bool FlushData() { return true; }
    // Called by Seek beyond the end; media that cannot grow refuse.
    // A medium may SetError itself (NotOpen, ReadFailed) before returning a
    // short count; otherwise a short read counts as EndOfData and a short
    // write as WriteFailed.
    virtual bool CanSeekBeyondEnd() const { return false; }

private:
    void Scramble(uint32_t pos, uint8_t* bytes, uint32_t n) const;
    bool ReadExact(void* data, uint32_t n);

    uint32_t version_ = 0;
    uint32_t pos_ = 0;
    std::string key_;
    StreamError error_ = StreamError::None;
};

}  // namespace tools

// Byte streams with a format version: typed little-endian values, 8-bit texts
// and raw bytes over a medium supplied by a subclass (memory, file, storage).
// A stream given a key scrambles the bytes it writes and unscrambles the bytes
// it reads; the byte count never changes, so positions stay the same.
// Errors are sticky: the first failure is kept until ResetError, and every
// read or write after a failure does nothing (Seek and Flush still work).
// A medium that holds its bytes in one block of memory may show that block
// (SetView); reads and writes inside it then copy directly, without a call
// into the medium, as long as the stream has no key and no error.
#pragma once

#include <cstdint>
#include <cstring>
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

    void WriteByte(uint8_t v) { WriteLe(v); }
    void WriteInt16(int16_t v) { WriteLe(static_cast<uint16_t>(v)); }
    void WriteUInt16(uint16_t v) { WriteLe(v); }
    void WriteInt32(int32_t v) { WriteLe(static_cast<uint32_t>(v)); }
    void WriteUInt32(uint32_t v) { WriteLe(v); }
    void WriteDouble(double v);
    // 16-bit length, then the bytes; a text longer than 65,535 bytes fails.
    void WriteString(std::string_view text);
    // Returns the count written; a short count sets WriteFailed.
    uint32_t WriteBytes(const void* data, uint32_t n) {
        if (n != 0 && data != nullptr) {
            if (uint8_t* to = TakeRoom(n)) {
                std::memcpy(to, data, n);
                return n;
            }
        }
        return WriteBytesThroughMedium(data, n);
    }

    // Room for n (> 0) bytes at the position, for the caller to fill in place
    // at once; the position moves past them. Null when the stream cannot
    // lend its memory (a medium without a view, the room would not do, a key
    // or an error): write with WriteBytes then.
    uint8_t* WriteSpan(uint32_t n) { return n != 0 ? TakeRoom(n) : nullptr; }
    // The next n (> 0) bytes in place, the position moved past them; valid
    // until the stream is next used. Null as for WriteSpan: read with
    // ReadBytes then.
    const uint8_t* ReadSpan(uint32_t n) { return n != 0 ? TakeView(n) : nullptr; }

    // Each returns false (and leaves v untouched) when the value could not be read.
    bool ReadByte(uint8_t& v) { return ReadLe(v); }
    bool ReadInt16(int16_t& v) {
        uint16_t u;
        if (!ReadLe(u)) return false;
        v = static_cast<int16_t>(u);
        return true;
    }
    bool ReadUInt16(uint16_t& v) { return ReadLe(v); }
    bool ReadInt32(int32_t& v) {
        uint32_t u;
        if (!ReadLe(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool ReadUInt32(uint32_t& v) { return ReadLe(v); }
    bool ReadDouble(double& v);
    bool ReadString(std::string& text);
    // Returns the count read; a short count sets EndOfData.
    uint32_t ReadBytes(void* data, uint32_t n) {
        if (n != 0 && data != nullptr) {
            if (const uint8_t* from = TakeView(n)) {
                std::memcpy(data, from, n);
                return n;
            }
        }
        return ReadBytesThroughMedium(data, n);
    }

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

    // The medium's bytes as one block: [0, size) is the content, and with a
    // writable block [0, room) may be written, a write past size raising it
    // (bytes between size and room must be zero, as a gap left by a seek
    // beyond the end reads as zeros). The medium calls it again whenever the
    // block moves, grows or its content changes from its side, and reads
    // the size back through GetViewSize, since direct writes change it. A
    // null block (the default) sends everything through GetData and PutData.
    void SetView(const uint8_t* data, uint32_t size) {
        viewData_ = data;
        viewWrite_ = nullptr;
        viewSize_ = data != nullptr ? size : 0;
        viewRoom_ = 0;
    }
    void SetView(uint8_t* data, uint32_t size, uint32_t room) {
        viewData_ = data;
        viewWrite_ = data;
        viewSize_ = data != nullptr ? size : 0;
        viewRoom_ = data != nullptr ? room : 0;
    }
    uint32_t GetViewSize() const { return viewSize_; }

private:
    void Scramble(uint32_t pos, uint8_t* bytes, uint32_t n) const;
    bool ReadExact(void* data, uint32_t n);
    // ReadExact once the view could not serve the bytes.
    bool ReadExactThroughMedium(void* data, uint32_t n);
    uint32_t WriteBytesThroughMedium(const void* data, uint32_t n);
    uint32_t ReadBytesThroughMedium(void* data, uint32_t n);

    // n (> 0) bytes of the view at the position, which moves past them; null
    // when they must go through the medium (no view, beyond it, a key or an
    // error).
    const uint8_t* TakeView(uint32_t n) {
        // The bound first: it alone turns away media without a view.
        if (uint64_t{pos_} + n > viewSize_ || error_ != StreamError::None || !key_.empty()) return nullptr;
        const uint8_t* at = viewData_ + pos_;
        pos_ += n;
        return at;
    }
    uint8_t* TakeRoom(uint32_t n) {
        if (uint64_t{pos_} + n > viewRoom_ || error_ != StreamError::None || !key_.empty()) return nullptr;
        uint8_t* at = viewWrite_ + pos_;
        pos_ += n;
        if (pos_ > viewSize_) viewSize_ = pos_;
        return at;
    }
    template <typename U>
    void WriteLe(U v) {
        uint8_t b[sizeof(U)];
        for (size_t i = 0; i < sizeof(U); ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
        WriteBytes(b, sizeof b);
    }
    // Through a local buffer, so a failed read leaves v alone.
    template <typename U>
    bool ReadLe(U& v) {
        uint8_t local[sizeof(U)];
        const uint8_t* b = TakeView(sizeof(U));
        if (b == nullptr) {
            if (!ReadExactThroughMedium(local, sizeof local)) return false;
            b = local;
        }
        U u = 0;
        for (size_t i = 0; i < sizeof(U); ++i) u |= static_cast<U>(static_cast<U>(b[i]) << (8 * i));
        v = u;
        return true;
    }

    uint32_t version_ = 0;
    uint32_t pos_ = 0;
    std::string key_;
    StreamError error_ = StreamError::None;
    const uint8_t* viewData_ = nullptr;
    uint8_t* viewWrite_ = nullptr;  // null for a read-only view
    uint32_t viewSize_ = 0;
    uint32_t viewRoom_ = 0;
};

}  // namespace tools

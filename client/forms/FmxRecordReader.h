// Reads the parts of one form record front to back. A record is the header
// {u16 0, u16 type, u16 total size} and its parts, each a flags word and the
// fields of the set bits in ascending bit order (words little-endian, 32-bit
// sizes high word first, texts NUL-ended and padded to even length).
//
// Invariant: nothing is read outside the record. Every field, count and
// embedded record is checked against the record's end; embedded records
// nest at most kMaxDepth deep. The first fault sticks: later reads give
// defaults, the fault passes to every enclosing reader, and the control
// being built is dropped, so a damaged record gives no form.
//
// Readers form a stack on the GUI thread: the record of the control being
// built is current, and an embedded record must lie inside the current one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/values/TwResId.h"
#include "platform/binding/ustring.h"

class FmxControl;
class FmxControlList;
class FmxControlHandler;

class FmxRecordReader {
public:
    static constexpr size_t kHeaderSize = 6;
    static constexpr size_t kMaxDepth = 32;
    // Largest size read from a record, in pixels; larger sizes are taken as this.
    static constexpr int32_t kMaxPixels = 0x7ffe;

    // Makes the record id names current: the embedded record at
    // id.resource inside the current record, or the record (type, number)
    // of id.manager. type is the resource type with the class default applied.
    FmxRecordReader(const TwResId& id, uint16_t type);
    ~FmxRecordReader();
    FmxRecordReader(const FmxRecordReader&) = delete;
    FmxRecordReader& operator=(const FmxRecordReader&) = delete;

    bool Failed() const { return failed_; }
    const std::string& GetError() const { return error_; }
    // Marks the record damaged (and every enclosing one).
    void Fail(const std::string& why);

    uint16_t Flags() { return Word(); }
    uint16_t Word();
    // A word whose low byte is kept; non-zero is set.
    bool Flag() { return (Word() & 0xFF) != 0; }
    // Form-unit sizes in pixels, across or down.
    int32_t Size32(bool vertical);
    int32_t Size16(bool vertical);
    binding::UString Text();
    std::vector<binding::UString> TextList();
    // A word count n of items each at least minItemSize bytes, refused when
    // they cannot fit in what is left.
    uint16_t Count(size_t minItemSize);
    // The embedded record at the position, created through the factory with
    // parent; null for an unregistered type (the position still advances)
    // and when damaged (then Failed()).
    std::unique_ptr<FmxControl> Child(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler);
    // Passes over n bytes.
    void Skip(size_t n);

    // The fault of the last top-level record that failed on this thread.
    static std::string GetLastError();

    // Makes bytes the enclosing record, so that a TwResId pointing at a
    // record inside them can be read (tests, tools).
    class BytesScope;

private:
    FmxRecordReader() = default;
    bool Take(size_t n);
    // A BytesScope's frame: bytes, no position.
    bool IsFrame() const { return begin_ != nullptr && pos_ == nullptr; }

    const uint8_t* begin_ = nullptr;  // the record, header included
    const uint8_t* end_ = nullptr;
    const uint8_t* pos_ = nullptr;
    FmxRecordReader* enclosing_ = nullptr;
    size_t depth_ = 0;
    bool failed_ = false;
    std::string error_;
};

class FmxRecordReader::BytesScope {
public:
    explicit BytesScope(std::span<const uint8_t> bytes);
    BytesScope(const BytesScope&) = delete;
    BytesScope& operator=(const BytesScope&) = delete;

private:
    FmxRecordReader frame_;  // its destructor makes the enclosing record current again
};

/*
 * Writes and reads record bodies made of little-endian 16-bit numbers, zero-terminated texts
 * filled to an even size, and entries that carry their own size. The writer appends to one byte
 * vector; the reader moves at_ forward only after a read's bounds checks have passed, and its
 * first failure is kept as the reason.
 */
#include "platform/tools/resource_body.h"

#include <algorithm>

namespace tools {

void ResourceBodyWriter::Put16(uint16_t value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
}

void ResourceBodyWriter::PutRaw(std::span<const uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void ResourceBodyWriter::PutString(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    // "abc" takes 4 bytes with its terminator and needs no fill; "abcd" takes 5 and gets one.
    if ((text.size() + 1) % 2 != 0) bytes_.push_back(0);
}

size_t ResourceBodyWriter::BeginEntry(uint16_t type) {
    const size_t mark = bytes_.size();
    Put16(0);
    Put16(type);
    Put16(0);  // the size, set by EndEntry
    // An offset rather than a pointer, since later writes may move the vector's storage.
    return mark;
}

bool ResourceBodyWriter::EndEntry(size_t mark) {
    // The size counts the six header bytes too, so 4 bytes of content give 10.
    const size_t size = bytes_.size() - mark;
    if (size > 0xFFFF) return false;
    bytes_[mark + 4] = static_cast<uint8_t>(size);
    bytes_[mark + 5] = static_cast<uint8_t>(size >> 8);
    return true;
}

bool ResourceBodyReader::Fail(const char* why) {
    if (why_ == nullptr) why_ = why;
    return false;
}

bool ResourceBodyReader::Get16(uint16_t& value) {
    if (Failed()) return false;
    if (Left() < 2) return Fail("the record ends inside a number");
    value = static_cast<uint16_t>(body_[at_] | (body_[at_ + 1] << 8));
    at_ += 2;
    return true;
}

bool ResourceBodyReader::GetString(std::string& text) {
    if (Failed()) return false;
    const auto rest = body_.subspan(at_);
    const auto nul = std::find(rest.begin(), rest.end(), uint8_t{0});
    if (nul == rest.end()) return Fail("a text runs past the end of the record");
    const size_t length = static_cast<size_t>(nul - rest.begin());
    // Terminator included and rounded up to even, as PutString writes it: length 3 gives 4, length
    // 4 gives 6.
    const size_t size = (length + 2) & ~size_t{1};
    if (size > rest.size()) return Fail("a text's fill byte lies past the end of the record");
    text.assign(reinterpret_cast<const char*>(rest.data()), length);
    at_ += size;
    return true;
}

bool ResourceBodyReader::GetEntry(uint16_t& type, std::span<const uint8_t>& entry) {
    if (Failed()) return false;
    if (Left() < kResourceEntryHeaderSize) return Fail("the record ends inside an entry's header");
    const uint8_t* p = body_.data() + at_;
    type = static_cast<uint16_t>(p[2] | (p[3] << 8));
    const size_t size = static_cast<size_t>(p[4] | (p[5] << 8));
    // Keeps the subtraction below from wrapping, and an entry of size 0 from leaving at_ where it
    // was.
    if (size < kResourceEntryHeaderSize) return Fail("an entry is smaller than its header");
    if (size > Left()) return Fail("an entry runs past the end of the record");
    entry = body_.subspan(at_ + kResourceEntryHeaderSize, size - kResourceEntryHeaderSize);
    at_ += size;
    return true;
}

}  // namespace tools

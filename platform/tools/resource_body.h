// The bytes inside table records of a resource file, written by the resource
// compiler and read by the tables: 16-bit numbers little-endian; texts UTF-8
// with a NUL, filled with one more NUL to an even size; embedded entries
// (records inside a record) start with a header {u16 0, u16 type, u16 total
// size}, the size counting the header, so an entry holds at most 65,535 bytes.
//
// The reader trusts nothing: every number, text and entry is checked against
// what is left of its body, and the first fault stops it with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

constexpr size_t kResourceEntryHeaderSize = 6;

// Menu records (type 284): a list body (flags 1, count) of entries of type
// 284, one per item in order: u16 kind (kMenuEntry...), u16 id, u16 state
// (kMenuState...), then the texts: label, command, second text. A popup's
// entry goes on with its own menu's list body, nested at most
// kMenuMaxDepth deep. Ids are unique within a record and never 0 or 0xFFFF;
// separators and popups without an id carry 0.
// Tool box records (type 369): a list body of entries of type 369: u16 kind
// (kToolBoxEntry...), u16 id, u16 state, then label and command.
constexpr uint16_t kMenuEntryItem = 0;
constexpr uint16_t kMenuEntrySeparator = 1;
constexpr uint16_t kMenuEntryPopup = 2;
constexpr uint16_t kToolBoxEntryItem = 0;
constexpr uint16_t kToolBoxEntryBreak = 1;
constexpr uint16_t kMenuStateDisabled = 1;
constexpr uint16_t kMenuStateChecked = 2;
constexpr size_t kMenuMaxDepth = 8;

class ResourceBodyWriter {
public:
    void Put16(uint16_t value);
    // The text must hold no NUL.
    void PutString(std::string_view text);
    // Bytes written by another writer (a nested list).
    void PutRaw(std::span<const uint8_t> bytes);
    // Starts an embedded entry; EndEntry with the returned mark closes it.
    size_t BeginEntry(uint16_t type);
    // False when the entry outgrew 65,535 bytes.
    [[nodiscard]] bool EndEntry(size_t mark);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

class ResourceBodyReader {
public:
    explicit ResourceBodyReader(std::span<const uint8_t> body) : body_(body) {}

    // Each gives false, and leaves the reader failed, when the body ends
    // early or the item is malformed.
    [[nodiscard]] bool Get16(uint16_t& value);
    [[nodiscard]] bool GetString(std::string& text);
    // The next embedded entry: its type and its bytes after the header.
    [[nodiscard]] bool GetEntry(uint16_t& type, std::span<const uint8_t>& entry);

    size_t Consumed() const { return at_; }
    size_t Left() const { return body_.size() - at_; }
    bool Failed() const { return why_ != nullptr; }
    // Why the reader stopped; null while it has not.
    const char* Why() const { return why_; }

private:
    bool Fail(const char* why);

    std::span<const uint8_t> body_;
    size_t at_ = 0;
    const char* why_ = nullptr;
};

// Reads a list body: a flags word (bit 0 set: the list is there), a count,
// then that many embedded entries of type. Each entry's bytes go to read,
// which returns why it refused them ("" when it took them). Returns the
// first failure, "" when there is none; an empty body is an empty list.
template <class Read>
std::string ReadEntryList(std::span<const uint8_t> body, uint16_t type, std::string_view what, Read&& read) {
    if (body.empty()) return {};
    ResourceBodyReader in(body);
    uint16_t flags = 0, count = 0;
    if (in.Get16(flags) && (flags & 1) != 0 && in.Get16(count)) {
        for (uint16_t i = 0; i < count; ++i) {
            uint16_t entryType = 0;
            std::span<const uint8_t> entry;
            if (!in.GetEntry(entryType, entry)) break;
            if (entryType != type) {
                return "an entry of type " + std::to_string(entryType) + " where " + std::string(what) + " belongs";
            }
            if (std::string why = read(entry); !why.empty()) return why;
        }
    }
    return in.Failed() ? std::string(in.Why()) : std::string();
}

}  // namespace tools

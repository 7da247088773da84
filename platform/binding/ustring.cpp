/*
 * Builds 16-bit strings and implements searches, cuts and conversions on them. Text written in
 * place goes through Reserve, which offers room in the object or in a new block, then the caller's
 * fill, then Finish, which sets the length and picks the final form. Reserve needs an empty
 * string, and Finish must get the same capacity. Copy, Token and Concat return an existing string,
 * sharing its block, when that is the whole result.
 */
#include "platform/binding/ustring.h"

#include "platform/tools/charset.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

namespace binding {

namespace {

constexpr size_t kMaxUnits = static_cast<size_t>(std::numeric_limits<int32_t>::max());
// A finished block gives back its unused tail only when that is worth a
// realloc (the allocator keeps smaller remainders anyway).
constexpr size_t kShrinkSlackBytes = 32;

[[noreturn]] void TooLong() {
    // Positions are 32-bit; a longer text could not be addressed.
    throw std::length_error("16-bit string too long");
}

// With size 5, -3 gives 0 and 9 gives 5. The size itself is a valid start, so substr in Copy
// cannot throw.
int32_t ClampStart(int32_t from, size_t size) {
    if (from < 0) return 0;
    return static_cast<size_t>(from) > size ? static_cast<int32_t>(size) : from;
}

}  // namespace

void UString::Free(Block* block) noexcept { std::free(block); }

// Takes over a count the caller already holds and releases no earlier block. Clearing first
// matters because equality compares all 16 bytes, even a gap after a short pointer.
void UString::SetShared(Block* block, uint32_t length, uint16_t offset) noexcept {
    std::memset(units_, 0, sizeof units_);
    std::memcpy(units_, &block, sizeof block);
    std::memcpy(units_ + kLengthSlot, &length, sizeof length);
    units_[kOffsetSlot] = offset;
    units_[kInlineUnits] = kSharedTag;
}

// Capacity 10 allocates 4 + 11 * 2 = 26 bytes: count, units and NUL.
char16_t* UString::Reserve(size_t capacity) {
    assert(IsEmpty());
    if (capacity <= kInlineUnits) return units_;
    // Keeps the byte count below from wrapping. The 32-bit limit waits for Finish, since capacity
    // may be a generous estimate.
    if (capacity > (std::numeric_limits<size_t>::max() - sizeof(Block)) / sizeof(char16_t) - 1) TooLong();
    auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + (capacity + 1) * sizeof(char16_t)));
    if (block == nullptr) throw std::bad_alloc();
    block->refs = 1;
    SetShared(block, 0);  // owned from here on, so a throwing fill frees it
    return SharedUnits(block);
}

void UString::Finish(size_t capacity, size_t length) {
    assert(length <= capacity);
    if (!IsShared()) {
        // The fill may have written past the length it returned, and leftovers would make equal
        // texts differ. Length 3 clears slots 3 to 6 and stores 4 in the last.
        std::fill(units_ + length, units_ + kInlineUnits, u'\0');
        units_[kInlineUnits] = static_cast<char16_t>(kInlineUnits - length);
        return;
    }
    Block* block = SharedBlock();
    if (length > kMaxUnits) TooLong();
    if (length <= kInlineUnits) {
        // Texts that fit are always inline.
        char16_t units[kInlineUnits];
        std::memcpy(units, SharedUnits(block), length * sizeof(char16_t));
        Free(block);
        SetEmpty();
        std::memcpy(units_, units, length * sizeof(char16_t));
        units_[kInlineUnits] = static_cast<char16_t>(kInlineUnits - length);
        return;
    }
    // Sixteen unused units reach the limit: capacity 40 with length 24 shrinks, with length 25 it
    // does not. A failed realloc leaves the old block valid, so it is kept.
    if ((capacity - length) * sizeof(char16_t) >= kShrinkSlackBytes) {
        void* smaller = std::realloc(block, sizeof(Block) + (length + 1) * sizeof(char16_t));
        if (smaller != nullptr) block = static_cast<Block*>(smaller);
    }
    SharedUnits(block)[length] = u'\0';
    SetShared(block, static_cast<uint32_t>(length));
}

void UString::Assign(const char16_t* units, size_t length) {
    if (length > kMaxUnits) TooLong();
    char16_t* out = Reserve(length);
    if (length != 0) std::memcpy(out, units, length * sizeof(char16_t));
    Finish(length, length);
}

UString::UString(const char16_t* text) : UString(text ? std::u16string_view(text) : std::u16string_view()) {}

// The estimate must cover every unit ToU16 writes, as they go straight into the reserved room.
UString UString::FromBytes(std::string_view bytes, uint16_t charset) {
    return Build(tools::MaxU16Length(bytes, charset),
                 [&](char16_t* out) { return tools::ToU16(bytes, charset, out); });
}

std::string UString::ToBytes(uint16_t charset) const { return tools::FromU16(View(), charset); }

std::string Narrow(const UString& text) { return text.ToBytes(UString::kCharsetUtf8); }

UString Wide(std::string_view text) { return UString::FromBytes(text, UString::kCharsetUtf8); }

char16_t UString::At(int32_t pos) const noexcept {
    const std::u16string_view v = View();
    return pos >= 0 && static_cast<size_t>(pos) < v.size() ? v[static_cast<size_t>(pos)] : u'\0';
}

// Surrogates sort below U+E000, so a character beyond U+FFFF comes before U+FF5E, unlike in code
// point order.
int32_t UString::Compare(const UString& other) const noexcept {
    const int c = View().compare(other.View());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

uint32_t UString::Hash() const noexcept {
    // FNV-1a over the code units, low byte first.
    uint32_t h = 2166136261u;
    // Splitting by value, not by memory, gives the same hash on either byte order: 0x0041 mixes in
    // 0x41, then 0x00.
    for (char16_t c : View()) {
        h = (h ^ (c & 0xFFu)) * 16777619u;
        h = (h ^ (c >> 8)) * 16777619u;
    }
    return h;
}

// An empty search text is found at the clamped start: in "abc" from 9, the result is 3.
int32_t UString::Find(const UString& text, int32_t from) const noexcept {
    const std::u16string_view v = View();
    const size_t pos = v.find(text.View(), static_cast<size_t>(ClampStart(from, v.size())));
    return pos == std::u16string_view::npos ? kNotFound : static_cast<int32_t>(pos);
}

int32_t UString::Find(char16_t ch, int32_t from) const noexcept {
    const std::u16string_view v = View();
    const size_t pos = v.find(ch, static_cast<size_t>(ClampStart(from, v.size())));
    return pos == std::u16string_view::npos ? kNotFound : static_cast<int32_t>(pos);
}

// Copy(4, 10) of "binding" gives "ing", as substr cuts the length at the end.
UString UString::Copy(int32_t start, int32_t length) const {
    const std::u16string_view v = View();
    const size_t s = static_cast<size_t>(ClampStart(start, v.size()));
    const size_t n = length < 0 ? std::u16string_view::npos : static_cast<size_t>(length);
    if (s == 0 && n >= v.size()) return *this;  // shares the buffer
    return UString(v.substr(s, n));
}

int32_t UString::TokenCount(char16_t separator) const noexcept {
    const std::u16string_view v = View();
    if (v.empty()) return 0;
    return static_cast<int32_t>(std::count(v.begin(), v.end(), separator)) + 1;
}

// Scans from the start on each call. An empty result may be an empty token or a missing one;
// TokenCount tells them apart.
UString UString::Token(int32_t n, char16_t separator) const {
    if (n < 0) return UString();
    const std::u16string_view v = View();
    size_t start = 0;
    for (int32_t i = 0; i < n; ++i) {
        const size_t sep = v.find(separator, start);
        if (sep == std::u16string_view::npos) return UString();
        start = sep + 1;
    }
    const size_t end = v.find(separator, start);
    if (start == 0 && end == std::u16string_view::npos) return *this;  // the whole text: shared
    return UString(v.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
}

UString UString::Concat(const UString& tail) const {
    if (tail.IsEmpty()) return *this;
    if (IsEmpty()) return tail;
    const std::u16string_view head = View();
    const std::u16string_view rest = tail.View();
    if (rest.size() > kMaxUnits - head.size()) TooLong();
    // The capacity is exact, so Finish has nothing to trim: 4 + 3 units stay inline, 5 + 3 take a
    // block.
    return Build(head.size() + rest.size(), [&](char16_t* out) {
        std::memcpy(out, head.data(), head.size() * sizeof(char16_t));
        std::memcpy(out + head.size(), rest.data(), rest.size() * sizeof(char16_t));
        return head.size() + rest.size();
    });
}

}  // namespace binding

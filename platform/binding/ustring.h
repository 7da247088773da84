// The binding's 16-bit string: an immutable UTF-16 text, so copies are cheap
// and may cross threads freely. Positions are code units; every operation
// clamps what it is given and never reads past the end.
//
// Representation (16 bytes): a text of up to kInlineUnits units lives in the
// object itself, units_[0..6], and units_[7] holds kInlineUnits - length, so
// a full inline text ends in its own NUL. A longer text lives in one shared
// block {atomic count, units..., NUL}; the object then holds the block's
// address, the length, the offset of its first unit in units_[6] and
// kSharedTag in units_[7]. A block of its own has offset 0; a UStringPool
// block holds several texts, each with its own NUL. kAbsentTag in units_[7]
// marks storage that holds no text at all (MarkAbsent). Invariants: a text is
// inline exactly when it fits (so equal texts have equal forms), and inline
// slots past the length are zero, so two inline texts are equal exactly when
// their bytes are.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace binding {

class UStringPool;

class UString {
public:
    static constexpr int32_t kNotFound = -1;
    // Character-set codes for ToBytes/FromBytes.
    static constexpr uint16_t kCharsetWindows1252 = 1;
    static constexpr uint16_t kCharsetUtf8 = 9;
    // The longest text kept without an allocation.
    static constexpr size_t kInlineUnits = 7;

    UString() noexcept { SetEmpty(); }
    // A null pointer gives the empty string.
    UString(const char16_t* text);  // NOLINT: literals convert on purpose
    UString(std::u16string_view text) {
        SetEmpty();
        if (text.size() <= kInlineUnits) {
            std::char_traits<char16_t>::copy(units_, text.data(), text.size());  // data() may be null
            units_[kInlineUnits] = static_cast<char16_t>(kInlineUnits - text.size());
        } else {
            Assign(text.data(), text.size());
        }
    }
    UString(std::u16string&& text) : UString(std::u16string_view(text)) {}

    UString(const UString& other) noexcept {
        if (other.IsShared()) AddRef(other.SharedBlock());
        std::memcpy(units_, other.units_, sizeof units_);
    }
    // Leaves other empty.
    UString(UString&& other) noexcept {
        std::memcpy(units_, other.units_, sizeof units_);
        other.SetEmpty();
    }
    UString& operator=(const UString& other) noexcept {
        if (this != &other) {
            if (other.IsShared()) AddRef(other.SharedBlock());
            Drop();
            std::memcpy(units_, other.units_, sizeof units_);
        }
        return *this;
    }
    UString& operator=(UString&& other) noexcept {
        if (this != &other) {
            Drop();
            std::memcpy(units_, other.units_, sizeof units_);
            other.SetEmpty();
        }
        return *this;
    }
    ~UString() { Drop(); }

    // Writes a text in place: fill(char16_t* out) stores at most capacity
    // units at out and returns how many it stored. One allocation at most
    // (none when the result fits inline); a throwing fill leaks nothing.
    template <class Fill>
    static UString Build(size_t capacity, Fill&& fill) {
        UString text;
        char16_t* out = text.Reserve(capacity);
        const size_t length = fill(out);
        text.Finish(capacity, length);
        return text;
    }

    // Storage in which an optional text keeps its text or nothing, in 16
    // bytes: MarkAbsent writes into raw storage a form no text takes, and
    // IsAbsent tells it from a UString constructed there. Absent storage
    // holds no UString (nothing to destroy); construct one to hold a text.
    static void MarkAbsent(void* storage) noexcept {
        std::memset(storage, 0, sizeof(UString));
        std::memcpy(static_cast<unsigned char*>(storage) + kTagByte, &kAbsentTag, sizeof kAbsentTag);
    }
    static bool IsAbsent(const void* storage) noexcept {
        char16_t tag;
        std::memcpy(&tag, static_cast<const unsigned char*>(storage) + kTagByte, sizeof tag);
        return tag == kAbsentTag;
    }

    // Converts 8-bit text of the given character set.
    static UString FromBytes(std::string_view bytes, uint16_t charset);
    std::string ToBytes(uint16_t charset) const;

    int32_t Length() const noexcept { return static_cast<int32_t>(Size()); }
    bool IsEmpty() const noexcept { return units_[kInlineUnits] == kInlineUnits; }
    std::u16string_view View() const noexcept { return {Data(), Size()}; }
    // Always NUL-terminated.
    const char16_t* Data() const noexcept {
        return IsShared() ? SharedUnits(SharedBlock()) + units_[kOffsetSlot] : units_;
    }
    // The unit at pos, or 0 outside the text.
    char16_t At(int32_t pos) const noexcept;

    // -1, 0 or 1 by code units; 0 exactly when both are equal.
    int32_t Compare(const UString& other) const noexcept;
    // Stable for the life of the process (and across processes).
    uint32_t Hash() const noexcept;

    // Position of the first occurrence at or after from, or kNotFound.
    int32_t Find(const UString& text, int32_t from = 0) const noexcept;
    int32_t Find(char16_t ch, int32_t from = 0) const noexcept;
    // Part of the text; start and length are clamped to the text, a negative
    // length means "to the end".
    UString Copy(int32_t start, int32_t length = -1) const;

    // Tokens are the pieces between separators; the empty text has none,
    // any other text one more than it has separators.
    int32_t TokenCount(char16_t separator) const noexcept;
    // Token n (from 0), or the empty string when there is no such token.
    UString Token(int32_t n, char16_t separator) const;

    UString Concat(const UString& tail) const;
    UString& operator+=(const UString& tail) { return *this = Concat(tail); }
    friend UString operator+(const UString& a, const UString& b) { return a.Concat(b); }

    friend bool operator==(const UString& a, const UString& b) noexcept {
        // Equal forms: the same inline text or the same block.
        if (std::memcmp(a.units_, b.units_, sizeof a.units_) == 0) return true;
        if (!a.IsShared() || !b.IsShared()) return false;
        const size_t n = a.SharedLength();
        return n == b.SharedLength() && std::memcmp(a.Data(), b.Data(), n * sizeof(char16_t)) == 0;
    }
    friend std::strong_ordering operator<=>(const UString& a, const UString& b) noexcept {
        return a.Compare(b) <=> 0;
    }

private:
    friend class UStringPool;

    // One allocation: the count, then the units and their NUL. The count is
    // plain (changed through atomic_ref) so that a block not yet shared may
    // be shrunk by realloc.
    struct Block {
        uint32_t refs;
    };
    static void AddRef(Block* block) noexcept {
        std::atomic_ref<uint32_t>(block->refs).fetch_add(1, std::memory_order_relaxed);
    }
    static constexpr char16_t kSharedTag = 0xFFFF;
    static constexpr char16_t kAbsentTag = 0xFFFE;
    static constexpr size_t kTagByte = kInlineUnits * sizeof(char16_t);
    static constexpr size_t kLengthSlot = 4;  // units_[4..5] hold a shared text's length
    static constexpr size_t kOffsetSlot = 6;  // and units_[6] the offset of its first unit
    static_assert(sizeof(Block*) <= kLengthSlot * sizeof(char16_t), "the block address fits before the length");

    static char16_t* SharedUnits(Block* block) noexcept {
        return reinterpret_cast<char16_t*>(reinterpret_cast<unsigned char*>(block) + sizeof(Block));
    }
    static void Free(Block* block) noexcept;
    static void Release(Block* block) noexcept {
        if (std::atomic_ref<uint32_t>(block->refs).fetch_sub(1, std::memory_order_acq_rel) == 1) Free(block);
    }

    bool IsShared() const noexcept { return units_[kInlineUnits] == kSharedTag; }
    Block* SharedBlock() const noexcept {
        Block* block;
        std::memcpy(&block, units_, sizeof block);
        return block;
    }
    uint32_t SharedLength() const noexcept {
        uint32_t length;
        std::memcpy(&length, units_ + kLengthSlot, sizeof length);
        return length;
    }
    size_t Size() const noexcept { return IsShared() ? SharedLength() : kInlineUnits - units_[kInlineUnits]; }

    void SetEmpty() noexcept {
        std::memset(units_, 0, sizeof units_);
        units_[kInlineUnits] = kInlineUnits;
    }
    void SetShared(Block* block, uint32_t length, uint16_t offset = 0) noexcept;
    void Drop() noexcept {
        if (IsShared()) Release(SharedBlock());
    }

    // Builds this (empty) text from length units.
    void Assign(const char16_t* units, size_t length);
    // Room for capacity units in this empty text; Finish then takes the
    // first length of them.
    char16_t* Reserve(size_t capacity);
    void Finish(size_t capacity, size_t length);

    alignas(8) char16_t units_[kInlineUnits + 1];
};

static_assert(sizeof(UString) == 16);
static_assert(alignof(UString) == 8);

// The tree's one conversion between UTF-8 texts and binding strings. Both are
// total: ill-formed bytes become U+FFFD, unpaired surrogates U+FFFD in UTF-8.
std::string Narrow(const UString& text);
UString Wide(std::string_view text);

struct UStringHash {
    size_t operator()(const UString& s) const noexcept { return s.Hash(); }
};

}  // namespace binding

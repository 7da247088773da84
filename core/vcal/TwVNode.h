// The node of every exchange tree. An object (VCARD, VCALENDAR, VEVENT,
// VTODO), a property of an object, a parameter of a property and a component
// of a structured value are all nodes; only where a node hangs differs.
// A node owns its properties (kept in insertion order), its value and one
// reference to its interned name; a list of top-level objects is a
// TwVObjectList, which owns its objects. A parsed file is held as one node
// per object, property and parameter, so a node is kept small: its value is
// one word (a number, or a tagged pointer to a block of exactly the value's
// size), and 16-bit text is kept in its 8-bit form.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class TwVValueKind : uint16_t {
    NoValue = 0,
    Text = 1,      // 8-bit text
    WideText = 2,  // 16-bit text (TwVText), kept as its 8-bit form
    UInt = 3,
    ULong = 4,
    Bytes = 5,     // a byte block; its size is the ULong of the node's DATASIZE
    Node = 6,      // another tree
};

class TwVNode;
using TwVObjectList = std::vector<std::unique_ptr<TwVNode>>;

class TwVNode {
public:
    static constexpr std::string_view kGrouping = "Grouping";
    static constexpr std::string_view kDataSize = "DATASIZE";

    // A node named name (interned), without properties or value.
    static std::unique_ptr<TwVNode> Create(std::string_view name);
    // Takes over one reference of an interned name (or null for no name).
    static std::unique_ptr<TwVNode> CreateInterned(const char* interned);

    TwVNode(const TwVNode&) = delete;
    TwVNode& operator=(const TwVNode&) = delete;
    ~TwVNode();

    // The interned name, or null.
    const char* GetName() const noexcept { return name_; }
    std::string_view GetNameView() const noexcept { return name_ != nullptr ? std::string_view(name_) : std::string_view(); }
    // Takes over one reference of an interned name; the old one is released,
    // so a renamed node leaks no reference.
    void SetName(const char* interned) noexcept;

    // Properties, first added first.
    TwVNode& AddChild(std::unique_ptr<TwVNode> child);
    TwVNode& AddProperty(std::string_view name);
    TwVNode& AddPropertyInterned(const char* interned);
    // For a.b.c: the property c (canonical) with a Grouping b, which has a
    // Grouping a. Fields, when given, gets c's structured field list.
    TwVNode& AddGroupedProperty(std::string_view dotted, const char* const** fields = nullptr);
    // A property whose value is the 16-bit form of text (TwVText::ToWide).
    TwVNode& AddTextProperty(std::string_view name, std::string_view text);
    TwVNode& AddBytesProperty(std::string_view name, std::span<const uint8_t> bytes);
    TwVNode& AddBytesPropertyOwned(std::string_view name, std::vector<uint8_t> bytes);
    // Deletes the property added last, with its tree; nothing without one.
    void RemoveLastProperty() noexcept;
    // Hands over the property added last, with its tree; null without one.
    std::unique_ptr<TwVNode> TakeLastProperty() noexcept;
    // The first property whose name matches without regard to case, or null.
    TwVNode* FindProperty(std::string_view name) const noexcept;
    size_t CountProperties() const noexcept { return properties_.size(); }
    const std::vector<std::unique_ptr<TwVNode>>& GetProperties() const noexcept { return properties_; }

    // Values. Every setter replaces the value and its kind.
    void SetText(std::string_view text);
    void SetTextOwned(std::string text);
    // Kept as TwVText::ToNarrow of text: a unit that is not a byte, LF or CR
    // keeps its low byte.
    void SetWideText(std::u16string_view text);
    // The 16-bit form of 8-bit text (TwVText::ToWide); it is kept as given,
    // up to its first 0.
    void SetWideTextFromNarrow(std::string_view text);
    void SetUInt(uint32_t value);
    void SetULong(uint32_t value);
    // The block only; its size is not recorded.
    void SetBytes(std::vector<uint8_t> bytes);
    void SetNode(std::unique_ptr<TwVNode> node);
    // The block, and a new DATASIZE property holding its size.
    void SetBytesWithSize(std::span<const uint8_t> bytes);
    void SetBytesWithSizeOwned(std::vector<uint8_t> bytes);
    void ClearValue() noexcept;

    // The getters answer null or 0 when the value is of another kind.
    TwVValueKind GetValueKind() const noexcept { return static_cast<TwVValueKind>(value_ & kKindMask); }
    const char* GetText() const noexcept;
    // The 16-bit text in its 8-bit form (TwVText::ToNarrow of it); empty for
    // another kind.
    std::string_view GetWideTextNarrowed() const noexcept;
    uint32_t GetUInt() const noexcept;
    uint32_t GetULong() const noexcept;
    // The block, followed by one 0 byte.
    const uint8_t* GetBytes() const noexcept;
    // The size of the block; never more than it holds, whatever DATASIZE says.
    uint32_t GetBytesSize() const noexcept;
    TwVNode* GetNode() const noexcept;

private:
    struct Key {
        explicit Key() = default;
    };

public:
    // Only through Create and CreateInterned.
    TwVNode(Key, const char* interned) noexcept : name_(interned) {}

private:
    // The low bits of value_ hold the kind; the blocks and nodes it points
    // to are aligned beyond them.
    static constexpr uint64_t kKindMask = 7;

    // Replaces the value with the word of another one, freeing the old.
    void Replace(uint64_t word) noexcept;
    const char* Block() const noexcept;
    void SetTextOfKind(std::string_view text, TwVValueKind kind);

    const char* name_;  // one reference in TwVNameTable, or null
    std::vector<std::unique_ptr<TwVNode>> properties_;
    // By kind: 0; a NUL-terminated text block; the number in the high 32
    // bits; a byte block (its size, then the bytes and one 0); a node.
    uint64_t value_ = 0;
};

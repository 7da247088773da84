/*
 * Builds and frees the nodes of an exchange tree and packs each node's value into one 64-bit word.
 * The setters make the new block first, then hand its tagged address, or a shifted number, to
 * Replace, which stores the word and frees what the old one owned; the typed getters check the
 * kind bits before they unpack. Properties go to the end of one vector through AddChild, and names
 * are counted references into TwVNameTable that the destructor gives back. Destroying a node
 * therefore takes its value and its whole subtree with it.
 */
#include "core/vcal/TwVNode.h"

#include <cstring>
#include <utility>

#include "core/vcal/TwVNameTable.h"
#include "core/vcal/TwVPropertyTable.h"
#include "core/vcal/TwVText.h"
#include "platform/tools/text.h"

namespace {

constexpr uint64_t kText = static_cast<uint64_t>(TwVValueKind::Text);
constexpr uint64_t kWide = static_cast<uint64_t>(TwVValueKind::WideText);
constexpr uint64_t kUInt = static_cast<uint64_t>(TwVValueKind::UInt);
constexpr uint64_t kULong = static_cast<uint64_t>(TwVValueKind::ULong);
constexpr uint64_t kBytes = static_cast<uint64_t>(TwVValueKind::Bytes);
constexpr uint64_t kNode = static_cast<uint64_t>(TwVValueKind::Node);
constexpr uint64_t kPointerMask = ~uint64_t{7};
// A byte block: its size in the first 8 bytes, then the bytes and one 0.
constexpr size_t kBytesHeader = 8;

// Alignment of at least 8 leaves the low three bits of an address zero, which is room for the
// kinds 0 to 6.
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ > 7 && alignof(TwVNode) > 7, "the kind needs the low bits");
// A parsed file holds one node per object, property and parameter.
static_assert(sizeof(TwVNode) <= 40, "a node fits the heap's 48-byte chunks");

// A text ends at its first 0.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

uint64_t Tagged(const void* block, uint64_t kind) noexcept {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block)) | kind;
}

// A block of exactly the text and its terminator.
char* NewText(std::string_view text) {
    auto* block = static_cast<char*>(::operator new(text.size() + 1));
    std::memcpy(block, text.data(), text.size());
    block[text.size()] = '\0';
    return block;
}

}  // namespace

std::unique_ptr<TwVNode> TwVNode::Create(std::string_view name) {
    return std::make_unique<TwVNode>(Key(), TwVNameTable::Intern(name));
}

std::unique_ptr<TwVNode> TwVNode::CreateInterned(const char* interned) {
    return std::make_unique<TwVNode>(Key(), interned);
}

TwVNode::~TwVNode() {
    // value_ is a plain number to the language, so its block or node is freed only by this call;
    // properties_ cleans up after itself.
    Replace(0);
    TwVNameTable::Release(name_);
}

void TwVNode::Replace(uint64_t word) noexcept {
    // The new word is in place before the old block is freed, so value_ does not point at freed
    // memory while a held tree is being deleted.
    const uint64_t old = std::exchange(value_, word);
    void* const block = reinterpret_cast<void*>(static_cast<uintptr_t>(old & kPointerMask));
    switch (old & kKindMask) {
    case kText:
    case kWide:
    case kBytes:
        ::operator delete(block);
        break;
    case kNode:
        // A held node needs its destructor run, which frees the tree below it; the raw blocks
        // above came from plain operator new and have none.
        delete static_cast<TwVNode*>(block);
        break;
    // The number kinds and NoValue own no memory.
    default:
        break;
    }
}

// Meaningful only for the pointer kinds; for a number the masked word is no address, so callers
// test the kind first.
const char* TwVNode::Block() const noexcept {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(value_ & kPointerMask));
}

void TwVNode::ClearValue() noexcept { Replace(0); }

void TwVNode::SetName(const char* interned) noexcept {
    if (interned == name_) return;
    TwVNameTable::Release(name_);
    name_ = interned;
}

// The returned reference stays good when more properties are added, since a growing vector moves
// the pointers and not the nodes. The child must not be null.
TwVNode& TwVNode::AddChild(std::unique_ptr<TwVNode> child) {
    properties_.push_back(std::move(child));
    return *properties_.back();
}

TwVNode& TwVNode::AddProperty(std::string_view name) { return AddChild(Create(name)); }

void TwVNode::RemoveLastProperty() noexcept {
    if (!properties_.empty()) properties_.pop_back();
}

std::unique_ptr<TwVNode> TwVNode::TakeLastProperty() noexcept {
    if (properties_.empty()) return nullptr;
    std::unique_ptr<TwVNode> last = std::move(properties_.back());
    // Destroys only the emptied pointer; the tree lives on in last.
    properties_.pop_back();
    return last;
}

TwVNode& TwVNode::AddPropertyInterned(const char* interned) { return AddChild(CreateInterned(interned)); }

// Splits at the last dot. For "a.b.c" the property is c and rest is "a.b"; the loop hangs a
// Grouping with text b on c, then one with text a on that Grouping, and ends when no dot is left.
// The caller gets c, not the innermost Grouping.
TwVNode& TwVNode::AddGroupedProperty(std::string_view dotted, const char* const** fields) {
    const size_t dot = dotted.rfind('.');
    if (dot == std::string_view::npos) {
        return AddPropertyInterned(TwVPropertyTable::CanonicalWithFields(dotted, fields));
    }
    TwVNode& property = AddPropertyInterned(TwVPropertyTable::CanonicalWithFields(dotted.substr(dot + 1), fields));
    // Segments right to left, each a Grouping of the one before.
    TwVNode* holder = &property;
    std::string_view rest = dotted.substr(0, dot);
    for (;;) {
        const size_t cut = rest.rfind('.');
        const std::string_view segment = cut == std::string_view::npos ? rest : rest.substr(cut + 1);
        TwVNode& group = holder->AddProperty(kGrouping);
        group.SetText(TwVPropertyTable::CanonicalText(segment));
        holder = &group;
        if (cut == std::string_view::npos) break;
        rest = rest.substr(0, cut);
    }
    return property;
}

TwVNode& TwVNode::AddTextProperty(std::string_view name, std::string_view text) {
    TwVNode& property = AddProperty(name);
    property.SetWideTextFromNarrow(text);
    return property;
}

TwVNode& TwVNode::AddBytesProperty(std::string_view name, std::span<const uint8_t> bytes) {
    TwVNode& property = AddProperty(name);
    property.SetBytesWithSize(bytes);
    return property;
}

TwVNode& TwVNode::AddBytesPropertyOwned(std::string_view name, std::vector<uint8_t> bytes) {
    TwVNode& property = AddProperty(name);
    property.SetBytesWithSizeOwned(std::move(bytes));
    return property;
}

// A linear search among direct properties only; of duplicates the one added first wins, and
// nameless nodes are passed over.
TwVNode* TwVNode::FindProperty(std::string_view name) const noexcept {
    for (const auto& p : properties_) {
        if (p->name_ != nullptr && tools::EqualsNoCase(p->name_, name)) return p.get();
    }
    return nullptr;
}

void TwVNode::SetTextOfKind(std::string_view text, TwVValueKind kind) {
    // The copy is made before Replace frees the old block, so text may point into this node's own
    // value, and a failed allocation leaves that value intact.
    Replace(Tagged(NewText(UpToNul(text)), static_cast<uint64_t>(kind)));
}

void TwVNode::SetText(std::string_view text) { SetTextOfKind(text, TwVValueKind::Text); }
void TwVNode::SetTextOwned(std::string text) { SetText(text); }
void TwVNode::SetWideText(std::u16string_view text) { SetWideTextFromNarrow(TwVText::ToNarrow(text)); }
void TwVNode::SetWideTextFromNarrow(std::string_view text) { SetTextOfKind(text, TwVValueKind::WideText); }
// The number sits above the kind bits: 5 is stored as 0x0000000500000003, and GetUInt shifts it
// back down by 32.
void TwVNode::SetUInt(uint32_t value) { Replace(uint64_t{value} << 32 | kUInt); }
void TwVNode::SetULong(uint32_t value) { Replace(uint64_t{value} << 32 | kULong); }

void TwVNode::SetBytes(std::vector<uint8_t> bytes) {
    const auto size = static_cast<uint32_t>(bytes.size());
    auto* block = static_cast<char*>(::operator new(kBytesHeader + bytes.size() + 1));
    std::memcpy(block, &size, sizeof size);
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!bytes.empty()) std::memcpy(block + kBytesHeader, bytes.data(), bytes.size());
    block[kBytesHeader + bytes.size()] = '\0';
    Replace(Tagged(block, kBytes));
}

// The word becomes the owner of the released node; null leaves the node without a value.
void TwVNode::SetNode(std::unique_ptr<TwVNode> node) {
    Replace(node != nullptr ? Tagged(node.release(), kNode) : 0);
}

void TwVNode::SetBytesWithSize(std::span<const uint8_t> bytes) {
    SetBytesWithSizeOwned(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void TwVNode::SetBytesWithSizeOwned(std::vector<uint8_t> bytes) {
    // Read before the move, which leaves bytes empty.
    const auto size = static_cast<uint32_t>(bytes.size());
    SetBytes(std::move(bytes));
    AddProperty(kDataSize).SetULong(size);
}

const char* TwVNode::GetText() const noexcept { return (value_ & kKindMask) == kText ? Block() : nullptr; }

std::string_view TwVNode::GetWideTextNarrowed() const noexcept {
    return (value_ & kKindMask) == kWide ? std::string_view(Block()) : std::string_view();
}

uint32_t TwVNode::GetUInt() const noexcept {
    return (value_ & kKindMask) == kUInt ? static_cast<uint32_t>(value_ >> 32) : 0;
}

uint32_t TwVNode::GetULong() const noexcept {
    return (value_ & kKindMask) == kULong ? static_cast<uint32_t>(value_ >> 32) : 0;
}

const uint8_t* TwVNode::GetBytes() const noexcept {
    return (value_ & kKindMask) == kBytes ? reinterpret_cast<const uint8_t*>(Block() + kBytesHeader) : nullptr;
}

// The smaller of the first DATASIZE and the size in the block's header: 10 stated over 4 held
// gives 4, and 2 stated gives 2. Without a DATASIZE the answer is 0, even though GetBytes still
// returns the block.
uint32_t TwVNode::GetBytesSize() const noexcept {
    if ((value_ & kKindMask) != kBytes) return 0;
    const TwVNode* size = FindProperty(kDataSize);
    const uint32_t stated = size != nullptr ? size->GetULong() : 0;
    uint32_t held = 0;
    std::memcpy(&held, Block(), sizeof held);
    return stated < held ? stated : held;
}

TwVNode* TwVNode::GetNode() const noexcept {
    // The held node stays owned by this one and is gone once the value is replaced.
    return (value_ & kKindMask) == kNode ? reinterpret_cast<TwVNode*>(static_cast<uintptr_t>(value_ & kPointerMask))
                                         : nullptr;
}

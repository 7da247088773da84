#include "core/vcal/TwVNode.h"

#include "core/vcal/TwVNameTable.h"
#include "core/vcal/TwVPropertyTable.h"
#include "core/vcal/TwVText.h"
#include "platform/tools/text.h"

namespace {

constexpr size_t kText = static_cast<size_t>(TwVValueKind::Text);
constexpr size_t kWide = static_cast<size_t>(TwVValueKind::WideText);
constexpr size_t kUInt = static_cast<size_t>(TwVValueKind::UInt);
constexpr size_t kULong = static_cast<size_t>(TwVValueKind::ULong);
constexpr size_t kBytes = static_cast<size_t>(TwVValueKind::Bytes);
constexpr size_t kNode = static_cast<size_t>(TwVValueKind::Node);

// A text ends at its first 0.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }
std::u16string_view UpToNul(std::u16string_view text) { return text.substr(0, text.find(u'\0')); }

}  // namespace

std::unique_ptr<TwVNode> TwVNode::Create(std::string_view name) {
    return std::make_unique<TwVNode>(Key(), TwVNameTable::Intern(name));
}

std::unique_ptr<TwVNode> TwVNode::CreateInterned(const char* interned) {
    return std::make_unique<TwVNode>(Key(), interned);
}

TwVNode::~TwVNode() { TwVNameTable::Release(name_); }

void TwVNode::SetName(const char* interned) noexcept {
    if (interned == name_) return;
    TwVNameTable::Release(name_);
    name_ = interned;
}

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
    properties_.pop_back();
    return last;
}

TwVNode& TwVNode::AddPropertyInterned(const char* interned) { return AddChild(CreateInterned(interned)); }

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
    property.SetWideTextOwned(TwVText::ToWide(text));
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

TwVNode* TwVNode::FindProperty(std::string_view name) const noexcept {
    for (const auto& p : properties_) {
        if (p->name_ != nullptr && tools::EqualsNoCase(p->name_, name)) return p.get();
    }
    return nullptr;
}

void TwVNode::SetText(std::string_view text) { value_.emplace<kText>(UpToNul(text)); }
void TwVNode::SetTextOwned(std::string text) {
    text.resize(UpToNul(text).size());
    value_.emplace<kText>(std::move(text));
}
void TwVNode::SetWideText(std::u16string_view text) { value_.emplace<kWide>(UpToNul(text)); }
void TwVNode::SetWideTextOwned(std::u16string text) {
    text.resize(UpToNul(text).size());
    value_.emplace<kWide>(std::move(text));
}
void TwVNode::SetUInt(uint32_t value) { value_.emplace<kUInt>(value); }
void TwVNode::SetULong(uint32_t value) { value_.emplace<kULong>(value); }

void TwVNode::SetBytes(std::vector<uint8_t> bytes) {
    bytes.push_back(0);
    value_.emplace<kBytes>(std::move(bytes));
}

void TwVNode::SetNode(std::unique_ptr<TwVNode> node) { value_.emplace<kNode>(std::move(node)); }

void TwVNode::SetBytesWithSize(std::span<const uint8_t> bytes) {
    SetBytesWithSizeOwned(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void TwVNode::SetBytesWithSizeOwned(std::vector<uint8_t> bytes) {
    const auto size = static_cast<uint32_t>(bytes.size());
    SetBytes(std::move(bytes));
    AddProperty(kDataSize).SetULong(size);
}

const char* TwVNode::GetText() const noexcept {
    const auto* text = std::get_if<kText>(&value_);
    return text != nullptr ? text->c_str() : nullptr;
}

const char16_t* TwVNode::GetWideText() const noexcept {
    const auto* text = std::get_if<kWide>(&value_);
    return text != nullptr ? text->c_str() : nullptr;
}

std::u16string_view TwVNode::GetWideTextView() const noexcept {
    const auto* text = std::get_if<kWide>(&value_);
    return text != nullptr ? std::u16string_view(*text) : std::u16string_view();
}

std::u16string* TwVNode::GetMutableWideText() noexcept { return std::get_if<kWide>(&value_); }

uint32_t TwVNode::GetUInt() const noexcept {
    const auto* v = std::get_if<kUInt>(&value_);
    return v != nullptr ? *v : 0;
}

uint32_t TwVNode::GetULong() const noexcept {
    const auto* v = std::get_if<kULong>(&value_);
    return v != nullptr ? *v : 0;
}

const uint8_t* TwVNode::GetBytes() const noexcept {
    const auto* v = std::get_if<kBytes>(&value_);
    return v != nullptr ? v->data() : nullptr;
}

uint32_t TwVNode::GetBytesSize() const noexcept {
    const auto* v = std::get_if<kBytes>(&value_);
    if (v == nullptr) return 0;
    const TwVNode* size = FindProperty(kDataSize);
    const uint32_t stated = size != nullptr ? size->GetULong() : 0;
    const auto held = static_cast<uint32_t>(v->size() - 1);  // without the trailing 0
    return stated < held ? stated : held;
}

TwVNode* TwVNode::GetNode() const noexcept {
    const auto* v = std::get_if<kNode>(&value_);
    return v != nullptr ? v->get() : nullptr;
}

#include "platform/binding/ustring.h"

#include "platform/tools/charset.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace binding {

namespace {

constexpr size_t kMaxUnits = static_cast<size_t>(std::numeric_limits<int32_t>::max());

std::shared_ptr<const std::u16string> MakeText(std::u16string&& text) {
    // Positions are 32-bit; a longer text could not be addressed.
    if (text.size() > kMaxUnits) throw std::length_error("16-bit string too long");
    if (text.empty()) return nullptr;
    return std::make_shared<const std::u16string>(std::move(text));
}

int32_t ClampStart(int32_t from, size_t size) {
    if (from < 0) return 0;
    return static_cast<size_t>(from) > size ? static_cast<int32_t>(size) : from;
}

}  // namespace

UString::UString(const char16_t* text) : UString(text ? std::u16string_view(text) : std::u16string_view()) {}

UString::UString(std::u16string_view text) : text_(MakeText(std::u16string(text))) {}

UString::UString(std::u16string&& text) : text_(MakeText(std::move(text))) {}

UString UString::FromBytes(std::string_view bytes, uint16_t charset) {
    return UString(tools::ToU16(bytes, charset));
}

std::string UString::ToBytes(uint16_t charset) const { return tools::FromU16(View(), charset); }

std::string Narrow(const UString& text) { return text.ToBytes(UString::kCharsetUtf8); }

UString Wide(std::string_view text) { return UString::FromBytes(text, UString::kCharsetUtf8); }

std::u16string_view UString::View() const noexcept {
    return text_ ? std::u16string_view(*text_) : std::u16string_view();
}

char16_t UString::At(int32_t pos) const noexcept {
    const std::u16string_view v = View();
    return pos >= 0 && static_cast<size_t>(pos) < v.size() ? v[static_cast<size_t>(pos)] : u'\0';
}

int32_t UString::Compare(const UString& other) const noexcept {
    const int c = View().compare(other.View());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

uint32_t UString::Hash() const noexcept {
    // FNV-1a over the code units, low byte first.
    uint32_t h = 2166136261u;
    for (char16_t c : View()) {
        h = (h ^ (c & 0xFFu)) * 16777619u;
        h = (h ^ (c >> 8)) * 16777619u;
    }
    return h;
}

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
    return UString(v.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
}

UString UString::Concat(const UString& tail) const {
    if (tail.IsEmpty()) return *this;
    if (IsEmpty()) return tail;
    std::u16string joined;
    joined.reserve(View().size() + tail.View().size());
    joined.append(View()).append(tail.View());
    return UString(std::move(joined));
}

}  // namespace binding

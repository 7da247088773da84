/*
 * Reads an address into decoded key and value pairs, lets them be looked up and edited, and writes
 * the address back. Parse splits the query before decoding and GetUrl encodes before joining, so a
 * separator inside a value survives the round trip. Insertions run through InsertArray and
 * removals through Remove; these two keep count_, free_ and the array consistent and leave
 * reallocation to grow.
 */
#include "client/session/TwKeyValueList.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/tools/url.h"

namespace {

using binding::UString;

// The -1 lets Decode tell a malformed escape from a digit of value 0.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Every byte but the unreserved ones as "%XX", so a key or value never
// carries "&", "=", "#" or a control character into the address.
std::string Encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, because a negative char would make the shift below index before kHex. "&" is
        // 0x26 and becomes "%26".
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' || byte == '~';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

// "%" with two hexadecimal digits gives the byte; anything else stays as
// written ("+" included).
std::string Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must still lie inside the text: a trailing "%4" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

void TwKeyValueList::Init(uint8_t capacity, uint8_t growthStep) {
    destroy();
    pairs_ = capacity > 0 ? std::make_unique<TwKeyValue[]>(capacity) : nullptr;
    // InsertArray and Remove divide by step_, so it must not become 0.
    step_ = growthStep != 0 ? growthStep : std::max<uint8_t>(capacity, 1);
    count_ = 0;
    free_ = capacity;
}

void TwKeyValueList::destroy() {
    pairs_.reset();
    // No count may outlive its array.
    count_ = 0;
    free_ = 0;
}

void TwKeyValueList::Adopt(std::unique_ptr<TwKeyValue[]> pairs, uint16_t n) {
    destroy();
    pairs_ = std::move(pairs);
    // Without an array the count is 0 whatever n says; a larger n is cut to kMaxCount.
    count_ = pairs_ ? std::min(n, kMaxCount) : 0;
    free_ = 0;
}

void TwKeyValueList::grow(uint16_t capacity) {
    // A capacity below the count would let the move run past the new array.
    capacity = std::max(capacity, count_);
    std::unique_ptr<TwKeyValue[]> moved = capacity > 0 ? std::make_unique<TwKeyValue[]>(capacity) : nullptr;
    std::move(pairs_.get(), pairs_.get() + count_, moved.get());
    pairs_ = std::move(moved);
    // Callers pass only the capacity and rely on free_ being recomputed here.
    free_ = static_cast<uint16_t>(capacity - count_);
}

bool TwKeyValueList::Insert(const TwKeyValue& pair, uint16_t index) {
    return InsertArray(&pair, 1, index);
}

bool TwKeyValueList::InsertArray(const TwKeyValue* pairs, uint16_t n, uint16_t index) {
    // Checked before anything is touched, so a refusal leaves the list unchanged.
    if (index > count_ || uint32_t{count_} + n > kMaxCount) return false;
    if (n == 0) return true;
    // Copied before the array moves: pairs may point into this list.
    std::unique_ptr<TwKeyValue[]> copies = std::make_unique<TwKeyValue[]>(n);
    if (pairs != nullptr) std::copy(pairs, pairs + n, copies.get());
    if (free_ < n) {
        // Rounds the needed count up to a multiple of the step: with step 4, 3 pairs and 2 new
        // ones give 4 * (4 / 4 + 1) = 8 slots, while 3 and 1 give exactly 4.
        const uint32_t capacity = uint32_t{step_} * ((uint32_t{count_} + n - 1) / step_ + 1);
        assert(capacity <= 0xFFFF);
        grow(static_cast<uint16_t>(capacity));
    }
    // The ranges overlap when the tail is longer than n, so it moves starting from its last pair.
    std::move_backward(pairs_.get() + index, pairs_.get() + count_, pairs_.get() + count_ + n);
    std::move(copies.get(), copies.get() + n, pairs_.get() + index);
    count_ = static_cast<uint16_t>(count_ + n);
    free_ = static_cast<uint16_t>(free_ - n);
    return true;
}

void TwKeyValueList::Remove(uint16_t index, uint16_t n) {
    if (index >= count_) return;
    // Cuts n to the pairs that exist: index 3 of 5 pairs with n = 10 removes 2.
    n = std::min<uint16_t>(n, static_cast<uint16_t>(count_ - index));
    if (n == 0) return;
    std::move(pairs_.get() + index + n, pairs_.get() + count_, pairs_.get() + index);
    count_ = static_cast<uint16_t>(count_ - n);
    // The vacated slots stay allocated, so they are emptied to hold no leftover text.
    for (uint16_t i = count_; i < count_ + n; ++i) pairs_[i] = TwKeyValue();
    // With step 4, 5 pairs and 3 free slots, removing 2 would leave 5 free; the array shrinks to 4
    // * (3 / 4 + 1) = 4 slots, 1 of them free.
    if (uint32_t{free_} + n > step_) {
        grow(static_cast<uint16_t>(step_ * (count_ / step_ + 1)));
    } else {
        free_ = static_cast<uint16_t>(free_ + n);
    }
}

void TwKeyValueList::ForEach(uint16_t first, uint16_t end, Visitor visit, void* user) const {
    if (first >= end || end > count_ || visit == nullptr) return;
    for (uint16_t i = first; i < end; ++i) {
        if (!visit(pairs_[i], user)) return;
    }
}

uint16_t TwKeyValueList::Find(const UString& key) const {
    // Counts one above the index, since an unsigned index could not go below 0 to end the loop.
    for (uint16_t i = count_; i > 0; --i) {
        if (pairs_[i - 1].key == key) return static_cast<uint16_t>(i - 1);
    }
    return kNoIndex;
}

UString TwKeyValueList::GetValue(const UString& key, const UString& fallback) const {
    // The fallback serves only a missing key; a key present with an empty value returns that empty
    // value.
    const uint16_t at = Find(key);
    return at == kNoIndex ? fallback : pairs_[at].value;
}

void TwKeyValueList::SetValue(const UString& key, const UString& value) {
    const uint16_t at = Find(key);
    if (at != kNoIndex) {
        pairs_[at].value = value;
        return;
    }
    (void)Insert({key, value}, count_);
}

void TwKeyValueList::Parse(const UString& address) {
    Remove(0, count_);
    const std::string text = binding::Narrow(address);
    std::string query;
    tools::Url url(text);
    if (url.IsValid()) {
        // Taken before SetQuery clears it from the address that becomes url_.
        query = url.GetQuery();
        (void)url.SetQuery({});
        url_ = binding::Wide(url.GetText());
    } else {
        // Not an address the URL object reads: the query is still what
        // follows the first "?".
        const size_t mark = text.find('?');
        url_ = binding::Wide(std::string_view(text).substr(0, mark));
        if (mark != std::string::npos) query = text.substr(mark + 1);
    }
    if (query.empty()) return;
    // Appended in one step: one by one, a long query would move the array
    // at every step of growth.
    std::vector<TwKeyValue> parsed;
    std::string_view rest(query);
    // "a=1&b=2=3&c" gives (a, 1), (b, 2) and (c, empty): a second "=" ends the value. An empty
    // part, as between "&&", still adds an empty pair.
    while (parsed.size() < kMaxCount) {
        const size_t amp = rest.find('&');
        const std::string_view part = rest.substr(0, amp);
        const size_t equals = part.find('=');
        const std::string_view key = part.substr(0, equals);
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = part.substr(equals + 1);
            value = value.substr(0, value.find('='));
        }
        parsed.push_back({binding::Wide(Decode(key)), binding::Wide(Decode(value))});
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    // The list was emptied above and the loop stops at kMaxCount, so this insertion fits.
    const bool added = InsertArray(parsed.data(), static_cast<uint16_t>(parsed.size()), 0);
    assert(added);
    (void)added;
}

UString TwKeyValueList::GetUrl() const {
    std::string query;
    for (uint16_t i = 0; i < count_; ++i) {
        // Each pair contributes at least its "=", so an empty query means the first pair, even if
        // its key is empty.
        if (!query.empty()) query += '&';
        query += Encode(binding::Narrow(pairs_[i].key));
        query += '=';
        query += Encode(binding::Narrow(pairs_[i].value));
    }
    const std::string base = binding::Narrow(url_);
    tools::Url url(base);
    // If the URL object cannot read the base or refuses the query, the text is joined by hand
    // below.
    if (url.IsValid() && (query.empty() || url.SetQuery(query))) return binding::Wide(url.GetText());
    return binding::Wide(query.empty() ? base : base + "?" + query);
}

// The arguments of a component or command address (".component:tw/formular"
// followed by "?" and key=value pairs joined by "&"): the address without
// its query, and the pairs in their order, decoded, duplicates kept.
//
// The pairs live in a growable array: capacity = count + free, and every
// growth or shrink makes the capacity a multiple of the growth step. Lookups
// by key go from the last pair to the first, so a repeated key's last pair
// wins. The count never exceeds kMaxCount (0xFFFF means "no index").
#pragma once

#include <cstdint>
#include <memory>

#include "platform/binding/ustring.h"

struct TwKeyValue {
    binding::UString key;
    binding::UString value;
};

class TwKeyValueList {
public:
    static constexpr uint16_t kNoIndex = 0xFFFF;
    // The most pairs a list holds; more are refused (a parse drops them).
    static constexpr uint16_t kMaxCount = 0xFF00;
    static constexpr uint8_t kDefaultGrowthStep = 4;

    using Visitor = uint8_t (*)(const TwKeyValue& pair, void* user);

    TwKeyValueList() = default;
    explicit TwKeyValueList(const binding::UString& address) { Parse(address); }
    TwKeyValueList(const TwKeyValueList&) = delete;
    TwKeyValueList& operator=(const TwKeyValueList&) = delete;
    ~TwKeyValueList() { destroy(); }

    // Drops the pairs and allocates capacity slots; a step of 0 takes the
    // capacity (and 1 when that is 0 too).
    void Init(uint8_t capacity, uint8_t growthStep);
    // Destroys every pair and frees the array, leaving an empty list with
    // the same url and step.
    void destroy();
    // Takes over pairs[0, n) as the whole list, with no free slot.
    void Adopt(std::unique_ptr<TwKeyValue[]> pairs, uint16_t n);
    // Reallocates to capacity slots (never below the count).
    void grow(uint16_t capacity);

    // Inserts a copy before index (the count appends); false, and nothing
    // changed, for an index past the count or a full list.
    [[nodiscard]] bool Insert(const TwKeyValue& pair, uint16_t index);
    // Copies of pairs[0, n) before index; with pairs null, n empty pairs.
    [[nodiscard]] bool InsertArray(const TwKeyValue* pairs, uint16_t n, uint16_t index);
    // Removes up to n pairs from index; shrinks when more than a step of
    // slots would be free.
    void Remove(uint16_t index, uint16_t n);
    // Calls visit on the pairs [first, end) until it returns 0; nothing
    // unless first < end <= count.
    void ForEach(uint16_t first, uint16_t end, Visitor visit, void* user) const;

    // The index of the last pair with that key (exact text), or kNoIndex.
    uint16_t Find(const binding::UString& key) const;
    binding::UString GetValue(const binding::UString& key, const binding::UString& fallback = {}) const;
    // Replaces the value of the last pair with that key, or appends the
    // pair; a full list stays as it is.
    void SetValue(const binding::UString& key, const binding::UString& value);

    // Replaces the url and every pair from address.
    void Parse(const binding::UString& address);
    // The url with the pairs, encoded, as its query; no "?" without pairs.
    binding::UString GetUrl() const;

    uint16_t Count() const { return count_; }
    uint32_t Capacity() const { return uint32_t{count_} + free_; }
    uint16_t Free() const { return free_; }
    const TwKeyValue& At(uint16_t index) const { return pairs_[index]; }
    const binding::UString& GetBaseUrl() const { return url_; }

private:
    std::unique_ptr<TwKeyValue[]> pairs_;  // null while the capacity is 0
    uint16_t free_ = 0;  // slots allocated behind the pairs
    uint8_t step_ = kDefaultGrowthStep;
    uint16_t count_ = 0;
    binding::UString url_;
};

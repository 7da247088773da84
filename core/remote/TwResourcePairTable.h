// A list of text pairs from the library's resources (display names of item
// kinds and properties), looked up from either side. Lookups scan from the
// last pair to the first, so a later pair hides an earlier one with the same
// key, and never fail: an unknown key gives "Not found".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/remote/TwResourcePair.h"
#include "core/values/TwResId.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"

class TwResourcePairTable {
public:
    static constexpr uint16_t kOwnType = 509;
    static constexpr char16_t kNotFound[] = u"Not found";

    // Reads the resource id names (type 256: a pair table). A missing
    // resource gives an empty table; a damaged one an empty table, a
    // diagnostic and GetLoadError.
    TwResourcePairTable(const TwResId& id, const binding::UString& tableName);
    // A table over a body already at hand (tests, embedded tables).
    TwResourcePairTable(std::span<const uint8_t> body, const binding::UString& tableName);

    void FindSecond(binding::UString& out, const binding::UString& key) const;
    void FindFirst(binding::UString& out, const binding::UString& key) const;
    // Every First, in table order (a sequence of strings).
    void GetFirstList(binding::Sequence& out) const;
    // Deletes the pairs at [start, start + count) that exist.
    void DeleteRange(uint16_t start, uint16_t count);

    uint16_t Count() const { return static_cast<uint16_t>(pairs_.size()); }
    const TwResourcePair* GetPair(uint16_t index) const {
        return index < pairs_.size() ? pairs_[index].get() : nullptr;
    }
    const binding::UString& GetTableName() const { return TableName; }
    // Why the body was refused; empty when it was read whole.
    const std::string& GetLoadError() const { return loadError_; }

private:
    void Read(std::span<const uint8_t> body);

    std::vector<std::unique_ptr<TwResourcePair>> pairs_;  // at most 65,535
    binding::UString TableName;
    std::string loadError_;
};

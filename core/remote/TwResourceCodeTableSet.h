// The code tables of one resource, in resource order, and the choice of the
// table for a property: the last table whose wildcard Pattern matches the
// property's name, preferring one for the class given as hint.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/remote/TwResourceCodeTable.h"
#include "core/values/TwResId.h"
#include "platform/binding/ustring.h"

class TwResourceCodeTableSet {
public:
    static constexpr uint16_t kOwnType = 502;
    // The core's code tables (participant state and role, busy type, access
    // level, task state).
    static constexpr uint16_t kCoreCodeTables = 300;

    // A missing resource gives an empty set; a damaged one an empty set, a
    // diagnostic and GetLoadError.
    explicit TwResourceCodeTableSet(const TwResId& id);
    TwResourceCodeTableSet(std::span<const uint8_t> body, tools::ResourceManager* manager);

    // The table for a property (text; a leading "!" is dropped): with a hint,
    // first the last table whose Name contains it; then the last table for
    // every class. Null when none matches.
    const TwResourceCodeTable* FindByPattern(const binding::UString& hint, const binding::UString& text) const;
    void DeleteRange(uint16_t start, uint16_t count);

    uint16_t Count() const { return static_cast<uint16_t>(tables_.size()); }
    const TwResourceCodeTable* GetTable(uint16_t index) const {
        return index < tables_.size() ? tables_[index].get() : nullptr;
    }
    const std::string& GetLoadError() const { return loadError_; }

private:
    void Read(std::span<const uint8_t> body, tools::ResourceManager* manager);

    std::vector<std::unique_ptr<TwResourceCodeTable>> tables_;  // at most 65,535
    std::string loadError_;
};

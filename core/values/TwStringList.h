// An array of owned 16-bit texts with a 16-bit count: at most 65,535
// entries, an insert beyond that is refused. A slot may be empty (null).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/binding/ustring.h"

class TwStringList {
public:
    static constexpr uint16_t kMaxCount = 0xFFFF;
    static constexpr uint16_t kNotFound = 0xFFFF;

    TwStringList() = default;
    TwStringList(const TwStringList&) = delete;
    TwStringList& operator=(const TwStringList&) = delete;

    uint16_t Count() const { return static_cast<uint16_t>(items_.size()); }
    // The text in slot index; null for an empty slot or out of range.
    const binding::UString* At(uint16_t index) const;
    // Appends a copy of text; false when the list is full.
    bool Append(const binding::UString& text);
    // Appends an empty slot; false when the list is full.
    bool AppendEmpty();

    // Deletes the texts of slots start to start+count-1 (empty slots are
    // skipped) and removes the slots; the range is cut at the end.
    void DeleteRange(uint16_t start, uint16_t count);
    // The index of the last entry equal to text; kNotFound when none.
    uint16_t Find(const binding::UString& text) const;

private:
    std::vector<std::unique_ptr<binding::UString>> items_;
};

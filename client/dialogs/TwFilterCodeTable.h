// Texts with 16-bit codes from a code list resource: the special date
// ranges (401), the operators of a condition (400) and the texts of the two
// boolean values (402; the low byte of a code is the value). Lookups run
// from the last entry to the first, so of equal keys the last one wins.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/binding/ustring.h"

class TwFilterCodeTable {
public:
    static constexpr uint16_t kOperators = 400;
    static constexpr uint16_t kSpecialDateOperators = 401;
    static constexpr uint16_t kYesNo = 402;
    static constexpr uint16_t kNoCode = 0xFFFF;

    struct Entry {
        std::string Text;
        uint16_t Code = 0;
    };

    explicit TwFilterCodeTable(uint16_t resourceId);
    // Over a list body as stored; a damaged one gives no entries.
    explicit TwFilterCodeTable(std::span<const uint8_t> body, std::string* error = nullptr);

    uint16_t Count() const { return static_cast<uint16_t>(entries_.size()); }
    const Entry& operator[](uint16_t index) const { return entries_[index]; }

    // The last entry with that text, respectively that very code; null
    // when none has it.
    const Entry* FindText(std::string_view text) const;
    const Entry* FindCode(uint16_t code) const;

private:
    std::string Read(std::span<const uint8_t> body);

    std::vector<Entry> entries_;
};

// One pair of texts of a pair table, read from an embedded resource entry:
// flags, then the first text (bit 0) and the second text (bit 1).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/binding/ustring.h"

class TwResourcePair {
public:
    static constexpr uint16_t kOwnType = 508;

    TwResourcePair() = default;
    // Reads a pair's body; a damaged one leaves why set and both texts empty.
    TwResourcePair(std::span<const uint8_t> body, std::string& why);

    binding::UString First;
    binding::UString Second;
};

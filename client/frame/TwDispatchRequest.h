// What a provider is asked for: the dispatcher of a command or component URL,
// optionally in a named frame.
#pragma once

#include <cstdint>

#include "platform/binding/ustring.h"

struct TwDispatchRequest {
    // Bit 0: the ancestors' children too; bit 1: children recursively.
    static constexpr uint32_t kDefaultSearchFlags = 3;

    binding::UString URL;
    // Empty: the default frame.
    binding::UString Target;
    uint32_t SearchFlags = kDefaultSearchFlags;

    TwDispatchRequest() = default;
    explicit TwDispatchRequest(binding::UString url) : URL(std::move(url)) {}
};

// The identity of an object across a connection. With a word count of 1 the
// data is one 32-bit word; otherwise it addresses word-count 32-bit words.
#pragma once

#include <cstdint>

struct RoxContextId {
    int32_t id;
    uint8_t wordCount;
    uintptr_t data;
};

// The null id, which also addresses the system requests.
constexpr RoxContextId kRoxNullContextId = {-1, 1, 0};

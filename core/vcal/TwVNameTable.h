// The process-wide table of interned exchange names: every node name and
// every canonical property name is one shared, counted copy. Texts are
// matched without regard to ASCII case within a bucket, so two spellings
// share an entry only when they fall into the same bucket; the form stored
// first is the one handed out. The table is guarded by one mutex, so parses
// and writes on different threads may intern and release at once.
#pragma once

#include <cstdint>
#include <string_view>

class TwVNameTable {
public:
    static constexpr uint32_t kBuckets = 255;

    // The bucket of a text: sum of signed byte[i] * i in 32 bits, taken
    // unsigned, modulo 255.
    static uint32_t Hash(std::string_view text) noexcept;

    // The shared copy of text (up to its first 0) with one more reference.
    static const char* Intern(std::string_view text);
    // Drops one reference of the entry equal to text; the entry goes with
    // its last reference. Null does nothing.
    static void Release(const char* text) noexcept;
    // Frees every entry. Only for a process that holds no node any more.
    static void Clear() noexcept;
    // The reference count of the entry equal to text, 0 when none.
    static uint32_t GetCount(std::string_view text) noexcept;
};

// Blocks for values and lists of any type, aligned for the strictest
// alignment (max_align_t). The plain operator new gives that already where
// the target says so, and costs far less than the aligned one.
#pragma once

#include <cstddef>
#include <new>

inline constexpr size_t kTwValueBlockAlignment = alignof(std::max_align_t);

inline void* NewTwValueBlock(size_t bytes) {
    if constexpr (kTwValueBlockAlignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
        return ::operator new(bytes);
    } else {
        return ::operator new(bytes, std::align_val_t{kTwValueBlockAlignment});
    }
}

inline void FreeTwValueBlock(void* block) noexcept {
    if constexpr (kTwValueBlockAlignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
        ::operator delete(block);
    } else {
        ::operator delete(block, std::align_val_t{kTwValueBlockAlignment});
    }
}

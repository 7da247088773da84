// Interlocked counts for shared bodies: each operation returns the new value,
// so exactly one caller sees a decrement reach 0 and frees the body.
#pragma once

#include <atomic>
#include <cstdint>

namespace osl {

namespace detail {
// Counts wrap at the 32-bit limits like the atomic itself; the new value is
// worked out unsigned so the wrap is defined.
inline int32_t Step(int32_t old, uint32_t delta) {
    return static_cast<int32_t>(static_cast<uint32_t>(old) + delta);
}
}  // namespace detail

inline int32_t InterlockedIncrement(std::atomic<int32_t>& count) {
    return detail::Step(count.fetch_add(1, std::memory_order_acq_rel), 1u);
}

inline int32_t InterlockedDecrement(std::atomic<int32_t>& count) {
    return detail::Step(count.fetch_sub(1, std::memory_order_acq_rel), ~0u);
}

// For counts kept as plain 32-bit fields inside a shared body.
inline int32_t InterlockedIncrement(int32_t& count) {
    return detail::Step(std::atomic_ref<int32_t>(count).fetch_add(1, std::memory_order_acq_rel), 1u);
}

inline int32_t InterlockedDecrement(int32_t& count) {
    return detail::Step(std::atomic_ref<int32_t>(count).fetch_sub(1, std::memory_order_acq_rel), ~0u);
}

}  // namespace osl

#include "core/dataview/MakeUniqueId.h"

#include <atomic>
#include <cstdint>
#include <random>
#include <string>

#include "platform/tools/time_stamp.h"

namespace {

std::atomic<uint32_t> g_idCounter{0};

// The range of the C library's rand, from a source each thread owns, so
// concurrent callers neither race nor share a sequence.
int32_t NextRandom() {
    thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int32_t>{0, INT32_MAX}(engine);
}

}  // namespace

void MakeUniqueId(binding::UString& out) {
    const auto stamp = static_cast<int32_t>(tools::GetRunningTimeStamp());
    const uint32_t count = g_idCounter.fetch_add(1, std::memory_order_relaxed);
    const std::string id = std::to_string(stamp) + "/" + std::to_string(NextRandom()) + "/" + std::to_string(count);
    out = binding::Wide(id);
}

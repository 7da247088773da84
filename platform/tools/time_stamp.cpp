#include "platform/tools/time_stamp.h"

#include <chrono>

namespace tools {

uint32_t GetRunningTimeStamp() {
    // steady_clock never steps back when the wall clock is set.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
}

}  // namespace tools

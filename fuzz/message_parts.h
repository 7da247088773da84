// The parts of a parsed message's tree, for fuzz targets that check its
// caps: a tree nested deeper than depthCap ends the run.
#pragma once

#include <cstdlib>

#include "platform/mail/maildir_message.h"

namespace fuzz_support {

inline int CountParts(const mail::MessagePart& part, int depthCap, int depth = 0) {
    if (depth > depthCap) std::abort();
    int count = 1;
    for (const mail::MessagePart& child : part.parts) count += CountParts(child, depthCap, depth + 1);
    return count;
}

}  // namespace fuzz_support

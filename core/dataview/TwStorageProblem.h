// One stream of a stored container's directory that could not be loaded,
// written or removed: a plain record the container keeps for the level
// above (TwStoredContainer::GetUnreadStreams, TakeStorageFailures).
#pragma once

#include <cstdint>
#include <string>

struct TwStorageProblem {
    std::string element;  // the stream's name in the directory
    uint32_t code = 0;    // a tools storage code, or one of TwStoredContainer's (see their ranges)
    std::string text;
};

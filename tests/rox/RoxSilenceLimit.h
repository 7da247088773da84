// Sets the runtime's silence limit for a test and gives the default back
// when the test ends.
#pragma once

#include "rox/RoxLimits.h"

class RoxSilenceLimit {
public:
    explicit RoxSilenceLimit(int ms) { RoxLimits::SetSilenceMs(ms); }
    ~RoxSilenceLimit() { RoxLimits::SetSilenceMs(RoxLimits::kDefaultSilenceMs); }
    RoxSilenceLimit(const RoxSilenceLimit&) = delete;
    RoxSilenceLimit& operator=(const RoxSilenceLimit&) = delete;
};

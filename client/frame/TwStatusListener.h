// Hears the state of the commands it registered for with a dispatcher. The
// first record comes inside AddStatusListener; a record with Released set is
// the dispatcher's last word.
#pragma once

#include "client/frame/TwCommandState.h"

class TwStatusListener {
public:
    virtual ~TwStatusListener() = default;
    virtual void StatusChanged(const TwCommandState& state) = 0;
};

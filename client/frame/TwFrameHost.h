// What a child frame tells whoever placed it: that it got a component (show
// its area) or was emptied (hide it), and how high its component would be
// shown whole.
#pragma once

#include <cstdint>

class TwFrame;

class TwFrameHost {
public:
    virtual ~TwFrameHost() = default;
    virtual void ShowFrame(TwFrame& frame, bool visible) = 0;
    // The component of frame is shown whole at height pixels; a host that
    // sizes the frame's area may follow.
    virtual void FitFrame(TwFrame& /*frame*/, int32_t /*height*/) {}
};

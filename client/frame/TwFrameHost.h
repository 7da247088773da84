// What a child frame tells whoever placed it: that it got a component (show
// its area) or was emptied (hide it).
#pragma once

class TwFrame;

class TwFrameHost {
public:
    virtual ~TwFrameHost() = default;
    virtual void ShowFrame(TwFrame& frame, bool visible) = 0;
};

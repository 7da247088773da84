// Asked when the dispatchers serving a window's menus and tool boxes may have
// changed, so the window binds them again.
#pragma once

class TwStatusUpdateRequester {
public:
    virtual ~TwStatusUpdateRequester() = default;
    virtual void RequestStatusUpdate() = 0;
};

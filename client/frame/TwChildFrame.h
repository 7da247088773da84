// A named area of a schedule window ("mainframe", "beamer", or an area a
// view makes for its parts): a frame in a window its creator gives, which
// tells its host when it gets a component and when it is emptied.
#pragma once

#include "client/frame/TwFrame.h"
#include "client/frame/TwFrameHost.h"

class TwChildFrame : public TwFrame {
public:
    static constexpr const char16_t* kNone = u".component:tw/none";

    // host may be null (nothing is told); neither it nor window is owned.
    TwChildFrame(TwFrame& parent, TwFrameHost* host, const gui::Window& window, const UString& name,
                 LocalDataViewRef dataView);
    // Over the parent's data view.
    TwChildFrame(TwFrame& parent, TwFrameHost* host, const gui::Window& window, const UString& name);

    // ".component:tw/none" empties the frame (with a host only); a
    // component URL shows the frame first.
    void Execute(const UString& url) override;
    // ".component:tw/none" first, then as every frame.
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;
    gui::Window GetWindow() const override { return window_; }
    TwFrameHost* GetHost() const { return host_; }

private:
    gui::Window window_;
    TwFrameHost* host_;
};

/*
 * Adds visibility to a frame: Execute handles the emptying URL itself and passes other URLs on to
 * TwFrame, telling the host to show or hide the area on the way.
 */
#include "client/frame/TwChildFrame.h"

#include "client/frame/TwComponentFactory.h"

TwChildFrame::TwChildFrame(TwFrame& parent, TwFrameHost* host, const gui::Window& window, const UString& name,
                           LocalDataViewRef dataView)
    : TwFrame(&parent, std::move(dataView)), window_(window), host_(host) {
    SetName(name);
}

TwChildFrame::TwChildFrame(TwFrame& parent, TwFrameHost* host, const gui::Window& window, const UString& name)
    : TwChildFrame(parent, host, window, name, parent.GetLocalDataView()) {}

void TwChildFrame::Execute(const UString& url) {
    if (IsCommand(url, kNone)) {
        // A component that refuses to close keeps the frame as it is.
        if (host_ != nullptr && CloseComponent()) {
            const UString previous = GetCurrentURL();
            URLChanged(previous, url);
            host_->ShowFrame(*this, false);
        }
        // Returns even when there is no host or the component stayed open, so this URL does not
        // reach TwFrame::Execute.
        return;
    }
    if (host_ != nullptr && FindComponentFactory(url) != nullptr) host_->ShowFrame(*this, true);
    TwFrame::Execute(url);
}

TwCommandDispatcher* TwChildFrame::QueryDispatch(const TwDispatchRequest& request) {
    // The request's target is not looked at for this URL.
    if (IsCommand(request.URL, kNone)) return this;
    return TwFrame::QueryDispatch(request);
}

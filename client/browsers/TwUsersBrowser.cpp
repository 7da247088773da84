/*
 * Shows the server's users in a frame's window, as a data browser that is also the frame's
 * component. The constructor fits the browser to the frame's output size, loads the rows and then
 * shows the window, also when the load was refused.
 */
#include "client/browsers/TwUsersBrowser.h"

#include "client/frame/TwFrame.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwOptions.h"
#include "platform/binding/exceptions.h"

using binding::UString;

TwUsersBrowser::TwUsersBrowser(TwFrame& frame, const UString& /*url*/)
    : TwDataBrowser(frame.GetWindow(), kFlagCellEditing, frame, UString(kContainer), UString(),
                    TwRunningOptionsState::GetGlobalOptions().UsersBrowserConfig),
      TwFrameComponent(frame) {
    gui::Window window = GetBrowseBox().GetWindow();
    const gui::Size size = frame.GetWindow().GetOutputSize();
    window.SetPosSize(0, 0, size.width, size.height);
    // A refusal is caught so that construction completes; if it left the constructor, Create would
    // return no component. Exceptions of other types still pass through.
    try {
        Reinitialise();
    } catch (const binding::Exception& refusal) {
        // The server would not show its users: the list stays empty.
        ShowRefusal(refusal);
    }
    window.Show();
}

TwUsersBrowser::~TwUsersBrowser() = default;

std::unique_ptr<TwFrameComponent> TwUsersBrowser::Create(TwFrame& frame, const UString& url) {
    return std::make_unique<TwUsersBrowser>(frame, url);
}

gui::Window TwUsersBrowser::GetWindow() const { return const_cast<TwUsersBrowser*>(this)->GetBrowseBox().GetWindow(); }

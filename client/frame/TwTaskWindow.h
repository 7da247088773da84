// The root frame of a schedule window inside a desktop frame: a window in
// the frame's container window that routes to the desktop what only the
// desktop does: closing the frame, opening further components in desktop
// frames, the desktop's object bar and command bindings.
//
// A task window lives until its window is destroyed: by itself, or by the
// desktop closing the frame (a destroy notice then deletes the task
// window). The process-wide list keeps the live ones. After the desktop
// frame was disposed the reference is empty and everything routed to the
// desktop does nothing. GUI thread.
//
// While the window's server is gone a status line along its bottom says so,
// as in the standalone window; the component takes the rest.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/frame/TwRootFrame.h"
#include "platform/binding/reference.h"
#include "platform/gui/desktop/desktop_frame.h"
#include "platform/gui/destroy_notice.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

class TwDesktopFrameListener;
class TwServerStatusLine;

class TwTaskWindow : public TwRootFrame, public gui::WindowHandler {
public:
    static constexpr const char16_t* kClose = u".rox:tw/close";
    // The named argument a component opened in a desktop frame gets.
    static constexpr const char16_t* kRefererName = u"Referer";
    static constexpr const char16_t* kReferer = u"private:explorer";

    // Makes and shows a task window in parent over an environment of the
    // configuration or over a temporary copy that it keeps.
    static TwTaskWindow& Make(const gui::Window& parent, TwEnvironmentOptions& environment,
                              std::shared_ptr<TwServerConnection> connection,
                              binding::Reference<desktop::XFrame> frame);
    static TwTaskWindow& Make(const gui::Window& parent, std::unique_ptr<TwEnvironmentOptions> temporaryCopy,
                              std::shared_ptr<TwServerConnection> connection,
                              binding::Reference<desktop::XFrame> frame);
    // Deletes a task window now (its window with it).
    static void Delete(TwTaskWindow* window);
    static std::vector<TwTaskWindow*> GetTaskWindows();
    static void DeleteAll();
    // ".component:" + the resource file's base name + "/" + id.
    static binding::UString GetBarURL(uint16_t id);

    ~TwTaskWindow() override;

    // ---- frame ----
    // ".rox:tw/close" closes the desktop frame; the rest as the root frame.
    void Execute(const binding::UString& url) override;
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;
    gui::Window GetWindow() const override { return window_; }
    // Opens url in a desktop frame; nothing without the desktop frame.
    void OpenComponent(const binding::UString& url, const binding::UString& target, bool delayed) override;
    bool CanOpenComponent(const binding::UString& target) override;
    // Asks the desktop frame to renew its command bindings.
    void RequestStatusUpdate() override;
    void GetProgressIndicator(binding::Reference<binding::XInterface>& out) override;
    // The component goes above the status line.
    void SetComponent(std::unique_ptr<TwFrameComponent> component) override;
    // Applied once the bar is enabled; the last id waits until then.
    void SetObjectBar(uint16_t resId) override;
    void EnableObjectBar();

    // ---- window ----
    void OnResize() override;
    bool OnEvent(const gui::Event& event) override;

    const binding::Reference<desktop::XFrame>& GetDesktopFrame() const { return desktopFrame_; }
    // What the status line says; empty while it is hidden.
    std::string GetStatusText() const;
    // The status line itself; null once the window is destroyed.
    TwServerStatusLine* GetStatusLine() const { return statusLine_.get(); }
    // Tells the window's status line that the server went or is back.
    void ServerStateChanged(bool lost);

private:
    TwTaskWindow(const gui::Window& parent, TwEnvironmentOptions& environment,
                 std::shared_ptr<TwServerConnection> connection, binding::Reference<desktop::XFrame> frame);
    TwTaskWindow(const gui::Window& parent, std::unique_ptr<TwEnvironmentOptions> temporaryCopy,
                 std::shared_ptr<TwServerConnection> connection, binding::Reference<desktop::XFrame> frame);
    void Construct(const gui::Window& parent);
    static TwTaskWindow& Keep(std::unique_ptr<TwTaskWindow> window);
    // The desktop destroyed the window: the task window goes too.
    static void WindowDestroyed(TwTaskWindow* window);
    void Layout();

    gui::Window window_;
    binding::Reference<desktop::XFrame> desktopFrame_;
    TwDesktopFrameListener* listener_ = nullptr;  // holds itself until Detach
    uint16_t pendingObjectBar_ = 0;
    bool objectBarReady_ = false;
    bool windowGone_ = false;  // destroyed by someone else
    std::unique_ptr<gui::DestroyNotice> destroyNotice_;  // once the list keeps the window
    std::unique_ptr<TwServerStatusLine> statusLine_;
};

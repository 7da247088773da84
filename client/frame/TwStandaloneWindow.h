// A schedule window of its own (no desktop): a top window with the menu bar
// and tool box of the schedule window, whose root frame ("task") shows the
// frame set, and a history of the root's components for back and forward.
// Its menus and tool box are bound again 300 ms after the dispatchers that
// serve them may have changed, never once closing began; a command chosen
// on them runs where the window's provider sends it at that moment.
//
// The history holds the URLs the root left behind; the index is where the
// URL shown now belongs, stored only when it is left. Windows are owned by
// the process-wide list of open windows; a closed window leaves it at once
// and is deleted by a job posted to the GUI thread, never inside the handler
// or command that closed it. GUI thread only.
//
// Its status line at the bottom says once when the window's server went,
// and goes when the server is connected again; under it a progress strip
// shows a long command's progress, as a desktop frame's does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/frame/TwCommandMenuBar.h"
#include "client/frame/TwCommandToolBox.h"
#include "client/frame/TwProgressStrip.h"
#include "client/frame/TwRootFrame.h"
#include "client/frame/TwServerStatusLine.h"
#include "platform/gui/timer.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

class TwStandaloneWindow : public TwRootFrame, public gui::WindowHandler {
public:
    static constexpr uint32_t kWindowStyle = 0x1560;
    static constexpr uint16_t kMenuBarId = 304;
    static constexpr uint16_t kToolBoxId = 305;
    static constexpr int32_t kWidth = 640;
    static constexpr int32_t kHeight = 480;
    static constexpr uint32_t kStatusUpdateDelay = 300;  // milliseconds
    static constexpr const char* kServerLostText = TwServerStatusLine::kServerLostText;
    static constexpr const char16_t* kBack = u".rox:tw/back";
    static constexpr const char16_t* kForward = u".rox:tw/forward";
    static constexpr const char16_t* kNewWindow = u".rox:tw/newwindow";
    static constexpr const char16_t* kClose = u".rox:tw/close";
    static constexpr const char16_t* kFrameSet = u".component:tw/frameset";

    // Opens a window on one of the configuration's environments, or on a
    // temporary copy of its DefaultEnvironment that the window keeps. The
    // list of open windows owns it; it is not shown yet.
    static TwStandaloneWindow& Open(TwEnvironmentOptions& environment, std::shared_ptr<TwServerConnection> connection);
    static TwStandaloneWindow& Open(std::unique_ptr<TwEnvironmentOptions> temporaryCopy,
                                    std::shared_ptr<TwServerConnection> connection);
    // The windows open now, in opening order.
    static std::vector<TwStandaloneWindow*> GetOpenWindows();
    // Deletes every open window now, without asking (the application's end).
    static void DeleteAll();
    // Deletes one open window now, without asking (the application's quit).
    static void Delete(TwStandaloneWindow& window);

    ~TwStandaloneWindow() override;

    // ---- frame ----
    // Back, forward and close here; the rest as the root frame.
    void Execute(const binding::UString& url) override;
    void GetState(TwCommandState& state) override;
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;
    // Records the left URL unless back or forward runs.
    void URLChanged(const binding::UString& previous, const binding::UString& url) override;
    bool IsTopLevel() const override { return true; }
    gui::Window GetWindow() const override { return window_; }
    void SetComponent(std::unique_ptr<TwFrameComponent> component) override;
    // (Re)starts the status update timer unless the window is closing.
    void RequestStatusUpdate() override;
    // An indicator on the window's own progress strip.
    void GetProgressIndicator(binding::Reference<binding::XInterface>& out) override;

    // ---- window ----
    void OnResize() override;
    // The root frame's Notify first; consumed events are handled.
    bool OnEvent(const gui::Event& event) override;
    // Closes the window: it leaves the list of open windows and is deleted
    // by a posted job; closing the last top-level frame quits.
    bool OnCloseRequest() override;

    const std::vector<binding::UString>& GetHistory() const { return history_; }
    int32_t GetHistoryIndex() const { return historyIndex_; }
    TwCommandMenuBar& GetMenuBar() { return menuBar_; }
    TwCommandToolBox& GetToolBox() { return toolBox_; }
    bool IsClosing() const { return closing_; }
    bool IsStatusUpdatePending() const { return statusTimer_.IsActive(); }
    gui::Timer& GetStatusTimer() { return statusTimer_; }
    // Runs once as the window goes, its place and size still those shown
    // last (also when it closes hidden).
    void SetGoingHandler(std::function<void(TwStandaloneWindow&)> handler) { going_ = std::move(handler); }
    // What the status line says; empty while it is hidden.
    std::string GetStatusText() const { return statusLine_ ? statusLine_->GetText() : std::string(); }
    const TwProgressStrip* GetProgressStrip() const { return progress_.get(); }
    // The title each window opened from now on takes, also one opened by
    // "New Window"; none leaves it untitled.
    static void SetTitleMaker(std::function<std::string(const TwStandaloneWindow&)> maker);

private:
    TwStandaloneWindow(TwEnvironmentOptions& environment, std::shared_ptr<TwServerConnection> connection);
    TwStandaloneWindow(std::unique_ptr<TwEnvironmentOptions> temporaryCopy,
                       std::shared_ptr<TwServerConnection> connection);
    // The steps both constructions share, once the root frame is made.
    void Construct();
    static TwStandaloneWindow& Keep(std::unique_ptr<TwStandaloneWindow> window);

    void RecordHistory(const binding::UString& url);
    // Back (-1) or forward (+1).
    void Navigate(int step);
    // ".rox:tw/newwindow": what "mainframe" shows, in a window of its own.
    void OpenMainFrameInNewWindow();
    void Layout();
    void StatusUpdateDue();
    void Close();

    gui::Window window_;
    TwCommandMenuBar menuBar_;
    TwCommandToolBox toolBox_;
    bool navigating_ = false;
    std::vector<binding::UString> history_;
    int32_t historyIndex_ = -1;
    bool closing_ = false;
    gui::Timer statusTimer_;
    std::function<void(TwStandaloneWindow&)> going_;
    std::unique_ptr<TwServerStatusLine> statusLine_;  // made last, gone first
    std::unique_ptr<TwProgressStrip> progress_;
    int32_t bottomTaken_ = 0;  // by the status line and the progress strip, at the last layout
};

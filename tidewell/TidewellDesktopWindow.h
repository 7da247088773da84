// The desktop window of the desktop stand-in: a top window with the
// explorer's place on the left and the desktop frames on the right, a tab
// each, in which schedule components load; the current tab's frame lends
// its bars to the window. A tab's beamer (the address book) opens above its
// schedule. Along its bottom the status line of the default server says
// what the schedule window's does (the server gone, mail of the in-trays
// waiting and why), hidden while it says nothing. Closing it ends the
// program's loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/frame/TwServerStatusLine.h"
#include "platform/binding/reference.h"
#include "platform/gui/desktop/desktop_frame.h"
#include "platform/gui/desktop/explorer_tree.h"
#include "platform/gui/tree_list.h"
#include "platform/gui/menu.h"
#include "platform/gui/tab_control.h"
#include "platform/gui/tool_box.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"
#include "tidewell/TidewellAddressPane.h"

class TidewellDesktopWindow final : public gui::WindowHandler {
public:
    static constexpr int32_t kWidth = 800;
    static constexpr int32_t kHeight = 600;
    static constexpr int32_t kExplorerWidth = 200;
    // The menu bar the window shows while its tab's frame names none.
    static constexpr uint16_t kOwnMenuBar = 306;

    TidewellDesktopWindow();
    ~TidewellDesktopWindow() override;
    TidewellDesktopWindow(const TidewellDesktopWindow&) = delete;
    TidewellDesktopWindow& operator=(const TidewellDesktopWindow&) = delete;

    // The desktop window open now, or null.
    static TidewellDesktopWindow* GetOpen();

    gui::Window GetWindow() const { return window_; }
    // The first frame, and the frame of the current tab.
    desktop::Frame& GetFrame() { return *frames_.front(); }
    desktop::Frame& GetActiveFrame();
    size_t GetFrameCount() const { return frames_.size(); }
    gui::TabControl GetTabs() const { return tabs_; }
    // What the window shows of the frame's bars.
    const gui::Menu* GetMenuBar() const { return menuBar_.get(); }
    uint16_t GetObjectBarItemCount() const { return toolBox_.GetItemCount(); }
    gui::ToolBox GetObjectBar() const { return toolBox_; }
    gui::TreeList GetExplorer() const { return explorer_; }
    desktop::ExplorerTree& GetExplorerTree() { return *tree_; }
    // Shows the explorer's root with its children (the node factories are
    // registered by then).
    void ShowExplorer();
    // Loads a node's URL: in the current tab while it shows nothing, else
    // in a new tab; false, and no tab made, when no loader takes the URL.
    bool OpenInFrame(const binding::UString& url);
    // What the status line says; empty while it is hidden.
    std::string GetStatusText() const { return status_ ? status_->GetText() : std::string(); }
    // The beamer of the frame of tab index (from 0).
    TidewellAddressPane& GetAddressPane(size_t index) { return *panes_.at(index); }

    void OnResize() override;
    // The window closes and the loop ends.
    bool OnCloseRequest() override;

    // Shows the bars the frame names (".component:FILE/ID" of the resource
    // file), or none for the desktop's own; their commands go to the
    // frame's controller. The title follows the tab.
    void UpdateBars();
    // Names the server and user of the schedule the current tab shows, as
    // the schedule window does; with none shown, the default server and
    // the user logged in there, else the one configured.
    void UpdateTitle();

    // A state the frame's dispatcher reports for command: every item of
    // the bars that runs it follows (enabled, and checked for a flag).
    void ApplyState(const desktop::StatusEvent& event);

private:
    // Commands the application runs itself when no schedule takes them.
    static bool IsApplicationCommand(const std::string& command);

    struct Binding {
        binding::Reference<desktop::XDispatch> dispatch;
        desktop::Url url;
    };

    void Layout();
    void Execute(const std::string& command);
    // A new frame on a tab of its own, made current.
    binding::Reference<desktop::Frame> AddFrame();
    void PostUpdateBars();
    // Registers for the states of the bars' commands at the controller's
    // dispatchers; items without one are disabled.
    void Bind();
    void Unbind();

    gui::Window window_;
    gui::TreeList explorer_;  // the explorer tree, filled by the explorer
    std::unique_ptr<desktop::ExplorerTree> tree_;
    std::unique_ptr<gui::Menu> menuBar_;
    gui::ToolBox toolBox_;
    binding::UString menuBarURL_;
    binding::UString objectBarURL_;
    uint32_t pendingUpdate_ = 0;  // a posted UpdateBars
    binding::Reference<desktop::XStatusListener> listener_;
    std::vector<Binding> bindings_;
    gui::TabControl tabs_;
    std::vector<binding::Reference<desktop::Frame>> frames_;  // a tab each, in tab order
    std::vector<std::unique_ptr<TidewellAddressPane>> panes_;  // a frame's beamer, by the frame's index
    binding::Reference<desktop::Frame> shown_;  // whose bars the window shows
    std::unique_ptr<TwServerStatusLine> status_;
};

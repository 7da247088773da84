// The frame set every schedule window loads first (".component:tw/frameset"):
// it splits its frame's window into the child frame "mainframe", which shows
// a view, and below it the optional child frame "beamer" (the inspector),
// which shows the form of the selected item. The beamer's visibility follows
// InspectorVisible of the window's running options and its height
// InspectorHeight; a split the user moves is stored there. Until the user
// has moved it (InspectorHeight 0) the beamer is as high as its form's page
// needs, leaving the view a usable part of a small window. The frame set
// answers ".rox:tw/beamer", ".rox:tw/opendetails" and ".rox:tw/autoopen".
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "client/frame/TwChildFrame.h"
#include "client/frame/TwCommandDispatcher.h"
#include "client/frame/TwFrameComponent.h"
#include "client/frame/TwFrameHost.h"
#include "client/frame/TwRunningOptionsListener.h"
#include "platform/gui/split_window.h"
#include "platform/gui/window_handler.h"

struct TwRunningOptions;

class TwStandardFrameSet : public TwFrameComponent,
                           public TwFrameHost,
                           public TwCommandDispatcher,
                           public TwRunningOptionsListener {
public:
    static constexpr const char16_t* kURL = u".component:tw/frameset";
    static constexpr const char16_t* kPattern = u".component:tw/frameset*";
    static constexpr const char16_t* kBeamerCommand = u".rox:tw/beamer";
    static constexpr const char16_t* kOpenDetails = u".rox:tw/opendetails";
    static constexpr const char16_t* kAutoOpen = u".rox:tw/autoopen";
    static constexpr const char16_t* kNoSelection = u".component:tw/noselection";
    // Split items.
    static constexpr uint16_t kMainItem = 1;
    static constexpr uint16_t kBeamerItem = 2;
    static constexpr uint32_t kBeamerPaneStyle = 0x20000120;
    // The beamer's height before any form said what it needs, and what the
    // view keeps of the window when the beamer fits its form: the larger
    // of a height and a share.
    static constexpr int32_t kUnfittedHeight = 140;
    static constexpr int32_t kLeastViewHeight = 160;
    static constexpr int32_t kLeastViewPercent = 40;

    // Made in host by the registry for a frame set URL.
    TwStandardFrameSet(TwFrame& host, const binding::UString& url);
    // Both child frames leave the host and go, the beamer first.
    ~TwStandardFrameSet() override;
    // The registry's creator.
    static std::unique_ptr<TwFrameComponent> Create(TwFrame& frame, const binding::UString& url);

    binding::UString GetClassName() const override { return u"StandardFrameSet"; }
    gui::Window GetWindow() const override { return split_; }
    binding::UString GetURL() const override { return kURL; }

    // A child got a component or was emptied: only the state of
    // ".rox:tw/beamer" is sent again.
    void ShowFrame(TwFrame& frame, bool visible) override;
    // The beamer's form is shown whole at height: the beamer takes it while
    // the user has not chosen a height.
    void FitFrame(TwFrame& frame, int32_t height) override;

    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;
    void GetState(TwCommandState& state) override;
    void Execute(const binding::UString& url) override;

    // The beamer follows InspectorVisible.
    void OptionsChanged() override;
    // The beamer gives the pixels the window takes from its bottom, so the
    // form in it stays where it was (down to kLeastLentHeight), and gets
    // them back when the window gives them; the user's chosen height stays
    // as he chose it.
    void BottomEdgeMoved(int32_t by) override;
    static constexpr int32_t kLeastLentHeight = 40;

    // Shows or hides the beamer (frame must be the beamer frame); without
    // apply only the command's state is sent again.
    void ShowBeamer(TwFrame& frame, bool show, bool apply);

    TwChildFrame& GetMainFrame() const { return *main_; }
    TwChildFrame& GetBeamerFrame() const { return *beamer_; }
    bool IsBeamerShown() const { return beamerShown_; }
    gui::SplitWindow GetSplitWindow() const { return split_; }

private:
    // A pane keeps its child frame's component window filling it, and
    // passes the focus it gets on to that window.
    class Pane final : public gui::WindowHandler {
    public:
        void Attach(gui::Window window, TwFrame* frame);
        void OnResize() override;
        bool OnEvent(const gui::Event& event) override;

    private:
        gui::Window window_;
        TwFrame* frame_ = nullptr;  // not owned
    };

    void SplitMoved(uint16_t id, int32_t size);
    bool IsBeamerHeightKept() const;
    // The kept height, else the fitted one within what the view leaves.
    int32_t BeamerHeight() const;

    TwFrame& host_;
    gui::SplitWindow split_;
    gui::Window mainPane_;
    gui::Window beamerPane_;
    Pane mainHandler_;
    Pane beamerHandler_;
    std::unique_ptr<TwChildFrame> main_;
    std::unique_ptr<TwChildFrame> beamer_;
    bool beamerShown_ = false;
    int32_t fitHeight_ = 0;  // what the beamer's last form needs; 0 none said
    int32_t lent_ = 0;       // pixels the beamer gave to the window's bottom
    TwRunningOptions* options_ = nullptr;  // the window's, not owned
};

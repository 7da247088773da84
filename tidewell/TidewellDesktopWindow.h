// The desktop window of the desktop stand-in: a top window with the
// explorer's place on the left and one desktop frame on the right, in which
// schedule components load. Closing it ends the program's loop.
#pragma once

#include <cstdint>

#include "platform/binding/reference.h"
#include "platform/gui/desktop/desktop_frame.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

class TidewellDesktopWindow final : public gui::WindowHandler {
public:
    static constexpr int32_t kWidth = 800;
    static constexpr int32_t kHeight = 600;
    static constexpr int32_t kExplorerWidth = 200;

    TidewellDesktopWindow();
    ~TidewellDesktopWindow() override;
    TidewellDesktopWindow(const TidewellDesktopWindow&) = delete;
    TidewellDesktopWindow& operator=(const TidewellDesktopWindow&) = delete;

    // The desktop window open now, or null.
    static TidewellDesktopWindow* GetOpen();

    gui::Window GetWindow() const { return window_; }
    desktop::Frame& GetFrame() { return *frame_; }

    void OnResize() override;
    // The window closes and the loop ends.
    bool OnCloseRequest() override;

private:
    void Layout();

    gui::Window window_;
    gui::Window explorer_;
    gui::Window frames_;
    binding::Reference<desktop::Frame> frame_;
};

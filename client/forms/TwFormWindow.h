// A plain child window that shows a control tree given to it and lays the
// tree out to its size.
#pragma once

#include <memory>

#include "client/forms/FmxControl.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

class TwFormWindow : private gui::WindowHandler {
public:
    static constexpr uint32_t kStyle = 0x8000004A;

    explicit TwFormWindow(const gui::Window& parent);
    ~TwFormWindow() override;
    TwFormWindow(const TwFormWindow&) = delete;
    TwFormWindow& operator=(const TwFormWindow&) = delete;

    // Deletes the previous root first; the window becomes the root's parent window.
    void SetRoot(std::unique_ptr<FmxControl> root);
    FmxControl* GetRoot() const { return root_.get(); }
    gui::Window GetWindow() const { return window_; }

private:
    void OnResize() override;

    gui::Window window_;
    std::unique_ptr<FmxControl> root_;
};

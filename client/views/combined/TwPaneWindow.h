// A host window of the combined view: a plain child window holding one
// window of its owner's (a browser, the calendar, a component's view),
// which it keeps filling its whole area and hands the focus it gets.
// Replacing the child is the owner's: it then calls Resize once.
#pragma once

#include <cstdint>

#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

class TwPaneWindow final : public gui::WindowHandler {
public:
    static constexpr uint32_t kStyle = 0x540;

    explicit TwPaneWindow(const gui::Window& parent);
    ~TwPaneWindow() override;
    TwPaneWindow(const TwPaneWindow&) = delete;
    TwPaneWindow& operator=(const TwPaneWindow&) = delete;

    const gui::Window& GetWindow() const { return window_; }
    // Not owned; an empty window leaves the pane without a child.
    void SetChild(const gui::Window& child) { child_ = child; }
    const gui::Window& GetChild() const { return child_; }
    // The child takes the whole output area.
    void Resize();

    void OnResize() override { Resize(); }
    bool OnEvent(const gui::Event& event) override;

private:
    gui::Window window_;
    gui::Window child_;
};

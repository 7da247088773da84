// A scrolling text editor window: a text engine drawn by one view, with a
// vertical scroll bar at the right that shows only while the text is taller
// than the window. The bar runs in percent of the scrollable height; the
// text wraps at the width the bar leaves.
#pragma once

#include <memory>

#include "platform/binding/ustring.h"
#include "platform/gui/event.h"
#include "platform/gui/scroll_bar.h"
#include "platform/gui/text_engine.h"
#include "platform/gui/text_view.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

class FmxEditEngineWindow : private gui::WindowHandler {
public:
    explicit FmxEditEngineWindow(const gui::Window& parent);
    ~FmxEditEngineWindow() override;
    FmxEditEngineWindow(const FmxEditEngineWindow&) = delete;
    FmxEditEngineWindow& operator=(const FmxEditEngineWindow&) = delete;

    gui::Window GetWindow() const { return window_; }
    gui::ScrollBar GetScrollBar() const { return bar_; }
    gui::TextView& GetView() { return *view_; }
    gui::TextEngine& GetEngine() { return *engine_; }

    void SetText(const binding::UString& text);
    // The paragraphs joined by "\n".
    binding::UString GetText() const;

private:
    void OnResize() override;
    void OnPaint(gui::OutputDevice& device, const gui::Rect& area) override;
    bool OnEvent(const gui::Event& event) override;
    void OnNotify(uint16_t flags);
    void OnScroll();
    bool OnWheel(const gui::CommandEvent& command);
    // The thumb for the view's top; 0 when the text is not taller than the view.
    int32_t ThumbFor(int32_t top) const;
    int32_t VisibleHeight() const { return view_->GetDocArea().GetHeight(); }

    gui::Window window_;
    gui::ScrollBar bar_;
    std::unique_ptr<gui::TextEngine> engine_;
    std::unique_ptr<gui::TextView> view_;
};

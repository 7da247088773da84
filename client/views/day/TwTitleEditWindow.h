// The child window of the day view's in-place title editor: it shows the
// edit view of the title engine over the edited box. While no title is
// edited its keys go to the view; commands other than the context menu go
// to the edit view, the context menu to the view at the view's
// coordinates. GUI thread only.
#pragma once

#include <cstdint>

#include "platform/gui/event.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

namespace gui {
class TextEngine;
class TextView;
}  // namespace gui
class TwDayView;

class TwTitleEditWindow final : public gui::WindowHandler {
public:
    TwTitleEditWindow(TwDayView& owner, const gui::Window& parent, uint32_t style);
    ~TwTitleEditWindow() override;
    TwTitleEditWindow(const TwTitleEditWindow&) = delete;
    TwTitleEditWindow& operator=(const TwTitleEditWindow&) = delete;

    // Not owned; both stay while set.
    void SetEditor(gui::TextEngine* engine, gui::TextView* view);
    gui::Window GetWindow() const { return window_; }

    // True when the key or command was taken.
    bool KeyInput(const gui::KeyEvent& key);
    bool Command(const gui::CommandEvent& command);

    // ---- the window ----
    // Its size follows the edited box; nothing to lay out.
    void OnResize() override {}
    void OnPaint(gui::OutputDevice& device, const gui::Rect& area) override;
    bool OnEvent(const gui::Event& event) override;

private:
    TwDayView& ownerView_;
    gui::Window window_;
    gui::TextEngine* titleEditEngine_ = nullptr;  // not owned
    gui::TextView* titleEditView_ = nullptr;      // not owned
};

// The hidden child window of the month view's in-place title editor: it
// holds the edit view of the sheet's title engine over the edited entry.
// Mouse input goes to the edit view; the context menu goes to the view at
// the view's coordinates. GUI thread only.
#pragma once

#include <cstdint>

#include "platform/gui/event.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

namespace gui {
class TextEngine;
class TextView;
}  // namespace gui
class TwMonthEditSheet;

class TwMonthTitleEditWindow final : public gui::WindowHandler {
public:
    static constexpr uint32_t kStyle = 0x1560;

    TwMonthTitleEditWindow(TwMonthEditSheet& owner, const gui::Window& parent);
    ~TwMonthTitleEditWindow() override;
    TwMonthTitleEditWindow(const TwMonthTitleEditWindow&) = delete;
    TwMonthTitleEditWindow& operator=(const TwMonthTitleEditWindow&) = delete;

    // Not owned; both stay while set.
    void SetEditor(gui::TextEngine* engine, gui::TextView* view);
    gui::Window GetWindow() const { return window_; }
    // True when the command was taken.
    bool Command(const gui::CommandEvent& command);
    // While a title is edited the editor's keys (Return, Escape, Tab end
    // the edit); otherwise the view's.
    bool KeyInput(const gui::KeyEvent& key);

    // ---- the window ----
    // Its size follows the edited entry; nothing to lay out.
    void OnResize() override {}
    void OnPaint(gui::OutputDevice& device, const gui::Rect& area) override;
    bool OnEvent(const gui::Event& event) override;

    gui::TextEngine* titleEditEngine = nullptr;  // not owned
    gui::TextView* titleEditView = nullptr;      // not owned
    TwMonthEditSheet& ownerSheet;

private:
    gui::Window window_;
};

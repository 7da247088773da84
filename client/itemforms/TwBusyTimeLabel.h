// A small label over the busy view's time scale that shows the start or the
// end time of the edited range: a framed rectangle with its text at the
// left and top margins. Mouse events over it go on to the busy view, moved
// into the view's coordinates.
#pragma once

#include <functional>
#include <string>

#include "platform/gui/event.h"
#include "platform/gui/output_device.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

class TwBusyTimeLabel final : public gui::WindowHandler {
public:
    struct Margins {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
    };

    // forward gets the events with positions in the parent's coordinates.
    TwBusyTimeLabel(const gui::Window& parent, std::function<bool(const gui::Event&)> forward);
    ~TwBusyTimeLabel() override;
    TwBusyTimeLabel(const TwBusyTimeLabel&) = delete;
    TwBusyTimeLabel& operator=(const TwBusyTimeLabel&) = delete;

    void SetText(std::string text) { text_ = std::move(text); }
    const std::string& GetText() const { return text_; }
    void SetMargins(const Margins& margins) { margins_ = margins; }
    const Margins& GetMargins() const { return margins_; }
    void SetColors(gui::Color line, gui::Color fill);
    gui::Window GetWindow() const { return window_; }

    void OnPaint(gui::OutputDevice& device, const gui::Rect& area) override;
    bool OnEvent(const gui::Event& event) override;

private:
    gui::Window window_;
    std::function<bool(const gui::Event&)> forward_;
    std::string text_;
    Margins margins_;
    gui::Color line_ = 0;
    gui::Color fill_ = 0xFFFFFF;
};

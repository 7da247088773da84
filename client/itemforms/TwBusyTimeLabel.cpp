/*
 * Owns a child window that paints a framed text and hands mouse moves, presses and releases to the
 * parent view; the window is created hidden and its owner shows it.
 */
#include "client/itemforms/TwBusyTimeLabel.h"

#include <utility>

TwBusyTimeLabel::TwBusyTimeLabel(const gui::Window& parent, std::function<bool(const gui::Event&)> forward)
    : window_(gui::Window::Create(gui::WindowKind::kChild, parent, gui::kStyleHidden)), forward_(std::move(forward)) {
    window_.SetHandler(this);
}

TwBusyTimeLabel::~TwBusyTimeLabel() {
    // The handler goes first, so that destroying the window cannot call back into a half-destroyed
    // label.
    window_.SetHandler(nullptr);
    window_.Destroy();
}

void TwBusyTimeLabel::SetColors(gui::Color line, gui::Color fill) {
    line_ = line;
    fill_ = fill;
    window_.Invalidate();
}

void TwBusyTimeLabel::OnPaint(gui::OutputDevice& device, const gui::Rect& /*area*/) {
    const gui::Size size = window_.GetOutputSize();
    device.SetLineColor(line_);
    device.SetFillColor(fill_);
    device.DrawRect(gui::Rect::FromPosSize({0, 0}, size));
    device.SetTextColor(line_);
    device.DrawText(gui::Point{margins_.left, margins_.top}, text_);
}

bool TwBusyTimeLabel::OnEvent(const gui::Event& event) {
    if (!forward_) return false;
    if (event.kind != gui::EventKind::kMouseMove && event.kind != gui::EventKind::kMouseButtonDown &&
        event.kind != gui::EventKind::kMouseButtonUp) {
        return false;
    }
    // The copy is shifted by the label's position: a press at 3,4 in a label placed at 100,20 goes
    // on as 103,24.
    gui::Event moved = event;
    const gui::Point at = window_.GetPos();
    moved.mouse.x += at.x;
    moved.mouse.y += at.y;
    return forward_(moved);
}

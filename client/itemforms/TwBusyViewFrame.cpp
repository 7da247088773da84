/*
 * Keeps the busy view stretched over the frame's window and passes the focus on to it; the handler
 * is attached after the view exists, since both callbacks dereference it.
 */
#include "client/itemforms/TwBusyViewFrame.h"

#include "platform/gui/event.h"

TwBusyViewFrame::TwBusyViewFrame(const gui::Window& parent, const LocalDataViewRef& dataView, TwFrame* frame)
    : window_(gui::Window::Create(gui::WindowKind::kChild, parent, kStyle)) {
    view_ = std::make_unique<TwBusyView>(window_, kBusyViewStyle, dataView, frame);
    view_->GetWindow().Show();
    window_.SetHandler(this);
    window_.Show();
}

TwBusyViewFrame::~TwBusyViewFrame() {
    // Detached first, so that no event reaches a view already gone; the view then goes before its
    // parent window.
    window_.SetHandler(nullptr);
    view_.reset();
    window_.Destroy();
}

void TwBusyViewFrame::OnResize() {
    const gui::Size size = window_.GetOutputSize();
    view_->GetWindow().SetPosSize(0, 0, size.width, size.height);
}

bool TwBusyViewFrame::OnEvent(const gui::Event& event) {
    // The focus belongs to the view; the frame only holds it.
    if (event.kind == gui::EventKind::kFocusIn && event.source == window_) {
        view_->GetWindow().GrabFocus();
        return true;
    }
    return false;
}

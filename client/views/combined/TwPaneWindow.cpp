/*
 * Fits a borrowed child window to the pane and passes focus on to it, as the window's handler from
 * construction to destruction.
 */
#include "client/views/combined/TwPaneWindow.h"

#include "platform/gui/event.h"

TwPaneWindow::TwPaneWindow(const gui::Window& parent)
    : window_(gui::Window::Create(gui::WindowKind::kChild, parent, kStyle)) {
    window_.SetHandler(this);
}

TwPaneWindow::~TwPaneWindow() {
    window_.SetHandler(nullptr);
}

void TwPaneWindow::Resize() {
    if (child_.IsEmpty()) return;
    const gui::Size size = window_.GetOutputSize();
    child_.SetPosSize(0, 0, size.width, size.height);
}

bool TwPaneWindow::OnEvent(const gui::Event& event) {
    // Focus reported for another window is left where it is.
    if (event.kind == gui::EventKind::kFocusIn && event.source == window_ && !child_.IsEmpty()) child_.GrabFocus();
    return false;
}

/*
 * Hosts one control tree in a child window and passes the window's inner size on to the root at
 * each resize.
 */
#include "client/forms/TwFormWindow.h"

TwFormWindow::TwFormWindow(const gui::Window& parent)
    : window_(gui::Window::Create(gui::WindowKind::kChild, parent, kStyle)) {
    window_.SetHandler(this);
}

TwFormWindow::~TwFormWindow() {
    window_.SetHandler(nullptr);
    root_.reset();
    window_.Destroy();
}

void TwFormWindow::SetRoot(std::unique_ptr<FmxControl> root) {
    root_.reset();
    root_ = std::move(root);
    // The root is not sized here; it gets its size from the next OnResize.
    if (root_ != nullptr) root_->SetGivenParentWindow(window_);
}

void TwFormWindow::OnResize() {
    if (root_ == nullptr) return;
    const gui::Size size = window_.GetOutputSize();
    root_->SetPosSize(false, 0, size.width);
    root_->SetPosSize(true, 0, size.height);
}

#include "tidewell/TidewellDesktopWindow.h"

#include "platform/gui/application.h"

namespace {

TidewellDesktopWindow* gOpen = nullptr;  // GUI thread

}  // namespace

TidewellDesktopWindow* TidewellDesktopWindow::GetOpen() {
    return gOpen;
}

TidewellDesktopWindow::TidewellDesktopWindow()
    : window_(gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0)),
      explorer_(gui::Window::Create(gui::WindowKind::kChild, window_, gui::kStyleBorder)),
      frames_(gui::Window::Create(gui::WindowKind::kChild, window_, 0)) {
    window_.SetText("Tidewell");
    window_.SetPosSize(0, 0, kWidth, kHeight, gui::kPosSizeSize);
    Layout();
    explorer_.Show();
    frames_.Show();
    frame_ = desktop::Frame::Create(frames_);
    window_.SetHandler(this);
    gOpen = this;
}

TidewellDesktopWindow::~TidewellDesktopWindow() {
    if (gOpen == this) gOpen = nullptr;
    window_.SetHandler(nullptr);
    frame_->Close();
    window_.Destroy();
}

void TidewellDesktopWindow::Layout() {
    const gui::Size size = window_.GetOutputSize();
    explorer_.SetPosSize(0, 0, kExplorerWidth, size.height);
    frames_.SetPosSize(kExplorerWidth, 0, size.width > kExplorerWidth ? size.width - kExplorerWidth : 0, size.height);
    if (frame_) {
        const gui::Size area = frames_.GetOutputSize();
        frame_->getContainerWindow().SetPosSize(0, 0, area.width, area.height);
        if (gui::Window component = frame_->GetComponentWindow(); !component.IsEmpty())
            component.SetPosSize(0, 0, area.width, area.height);
    }
}

void TidewellDesktopWindow::OnResize() {
    Layout();
}

bool TidewellDesktopWindow::OnCloseRequest() {
    gui::Application::Quit();
    return true;
}

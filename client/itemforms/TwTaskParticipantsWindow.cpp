/*
 * Wraps one participant list in a child window and keeps the list at the window's full output
 * size.
 */
#include "client/itemforms/TwTaskParticipantsWindow.h"

TwTaskParticipantsWindow::TwTaskParticipantsWindow(const gui::Window& parent, const LocalDataViewRef& dataView,
                                                       TwFrame* frame, TwParticipantBrowserConfig& config)
    : window_(gui::Window::Create(gui::WindowKind::kChild, parent, 0)) {
    child_ = std::make_unique<TwParticipantListWindow>(window_, dataView, frame, config);
    GetListWindow().SetHelpPaths(binding::UString(kBrowserHelpPath), binding::UString(kNameFieldHelpPath));
    // Only now, since OnResize uses child_ without a null test.
    window_.SetHandler(this);
    window_.Show();
}

TwTaskParticipantsWindow::~TwTaskParticipantsWindow() {
    // Detached first, so that no resize arrives once child_ is gone; the list then goes before its
    // parent window.
    window_.SetHandler(nullptr);
    child_.reset();
    window_.Destroy();
}

void TwTaskParticipantsWindow::OnResize() {
    const gui::Size size = window_.GetOutputSize();
    gui::Window child = child_->GetWindow();
    child.SetPosSize(0, 0, size.width, size.height);
}

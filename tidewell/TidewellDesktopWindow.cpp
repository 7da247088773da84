#include "tidewell/TidewellDesktopWindow.h"

#include <string>

#include "core/values/TwResId.h"
#include "platform/gui/application.h"

namespace {

TidewellDesktopWindow* gOpen = nullptr;  // GUI thread

}  // namespace

TidewellDesktopWindow* TidewellDesktopWindow::GetOpen() {
    return gOpen;
}

TidewellDesktopWindow::TidewellDesktopWindow()
    : window_(gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0)),
      explorer_(gui::ListBox::Create(window_, gui::kStyleBorder)),
      toolBox_(gui::ToolBox::Create(window_, 0)),
      frames_(gui::Window::Create(gui::WindowKind::kChild, window_, 0)) {
    toolBox_.SetAlign(gui::kToolBoxAlignBlock);
    toolBox_.SetSelectHandler([this] { Execute(toolBox_.GetItemCommand(toolBox_.GetCurItemId())); });
    window_.SetText("Tidewell");
    window_.SetPosSize(0, 0, kWidth, kHeight, gui::kPosSizeSize);
    Layout();
    explorer_.Show();
    frames_.Show();
    frame_ = desktop::Frame::Create(frames_);
    // Bars change inside commands (a close): shown once the command is over.
    frame_->SetBarsChanged([this] {
        if (pendingUpdate_ == 0)
            pendingUpdate_ = gui::Application::PostUserEvent([this](uint32_t) {
                pendingUpdate_ = 0;
                UpdateBars();
            });
    });
    window_.SetHandler(this);
    gOpen = this;
}

TidewellDesktopWindow::~TidewellDesktopWindow() {
    if (gOpen == this) gOpen = nullptr;
    if (pendingUpdate_ != 0) (void)gui::Application::RemoveUserEvent(pendingUpdate_);
    window_.SetHandler(nullptr);
    frame_->SetBarsChanged(nullptr);
    frame_->Close();
    window_.SetMenuBar(nullptr);
    window_.Destroy();
}

namespace {

// The resource id at the end of a bar URL; 0 for none.
uint16_t BarId(const binding::UString& url) {
    const std::string text = binding::Narrow(url);
    const size_t slash = text.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == text.size() || text.size() - slash > 6) return 0;
    uint32_t id = 0;
    for (size_t i = slash + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        id = id * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    return id <= 0xFFFF ? static_cast<uint16_t>(id) : 0;
}

}  // namespace

void TidewellDesktopWindow::UpdateBars() {
    if (frame_->GetMenuBar() != menuBarURL_) {
        menuBarURL_ = frame_->GetMenuBar();
        window_.SetMenuBar(nullptr);
        menuBar_.reset();
        if (const uint16_t id = BarId(menuBarURL_)) {
            menuBar_ = gui::Menu::FromRecord(TwResId(id).FindBody(tools::kResourceTypeMenu), true);
            if (menuBar_ != nullptr) {
                menuBar_->SetSelectHandler([this](gui::Menu& menu, uint16_t item) {
                    Execute(menu.GetItemCommand(item));
                    return true;
                });
                window_.SetMenuBar(menuBar_.get());
            }
        }
    }
    if (frame_->GetObjectBar() != objectBarURL_) {
        objectBarURL_ = frame_->GetObjectBar();
        toolBox_.Clear();
        if (const uint16_t id = BarId(objectBarURL_)) toolBox_.LoadRecord(TwResId(id).FindBody(tools::kResourceTypeToolBox));
    }
    toolBox_.Show(toolBox_.GetItemCount() > 0);
    Layout();
}

void TidewellDesktopWindow::Execute(const std::string& command) {
    const binding::Reference<desktop::XController> controller = frame_->GetController();
    if (command.empty() || !controller) return;
    const desktop::Url url{binding::Wide(command)};
    if (const binding::Reference<desktop::XDispatch> dispatch = controller->queryDispatch(url, binding::UString(), 3))
        dispatch->dispatch(url, binding::Sequence());
}

void TidewellDesktopWindow::Layout() {
    const gui::Size size = window_.GetOutputSize();
    const int32_t barHeight = toolBox_.GetItemCount() > 0 ? toolBox_.CalcWindowSize(0xFFFF).height : 0;
    toolBox_.SetPosSize(0, 0, size.width, barHeight);
    const int32_t height = size.height > barHeight ? size.height - barHeight : 0;
    explorer_.SetPosSize(0, barHeight, kExplorerWidth, height);
    frames_.SetPosSize(kExplorerWidth, barHeight, size.width > kExplorerWidth ? size.width - kExplorerWidth : 0, height);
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

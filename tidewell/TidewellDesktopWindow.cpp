#include "tidewell/TidewellDesktopWindow.h"

#include <string>

#include "core/values/TwResId.h"
#include "platform/gui/application.h"

namespace {

TidewellDesktopWindow* gOpen = nullptr;  // GUI thread

// Hands the states of the bars' commands to the window.
class BarStatusListener final : public binding::RemoteObject, public desktop::XStatusListener {
public:
    explicit BarStatusListener(TidewellDesktopWindow* window) : window_(window) {}

    void acquire() noexcept override { RemoteObject::acquire(); }
    void release() noexcept override { RemoteObject::release(); }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == desktop::StatusListenerKey()) {
            out = binding::Reference<binding::XInterface>(static_cast<desktop::XStatusListener*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override { return RemoteObject::castTo(record); }

    void statusChanged(const desktop::StatusEvent& event) override {
        if (window_ != nullptr) window_->ApplyState(event);
    }
    void disposing(const binding::EventObject&) override {}
    void Forget() { window_ = nullptr; }

private:
    TidewellDesktopWindow* window_;
};

// Every command of menu and its submenus, with the item.
void CollectCommands(gui::Menu& menu, std::vector<std::pair<gui::Menu*, uint16_t>>& out) {
    for (uint16_t pos = 0; pos < menu.GetItemCount(); ++pos) {
        const uint16_t id = menu.GetItemId(pos);
        if (id == 0) continue;
        if (!menu.GetItemCommand(id).empty()) out.emplace_back(&menu, id);
        if (gui::Menu* popup = menu.GetPopupMenu(id)) CollectCommands(*popup, out);
    }
}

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
    listener_ = binding::Reference<desktop::XStatusListener>(new BarStatusListener(this));
    window_.SetHandler(this);
    gOpen = this;
}

TidewellDesktopWindow::~TidewellDesktopWindow() {
    if (gOpen == this) gOpen = nullptr;
    if (pendingUpdate_ != 0) (void)gui::Application::RemoveUserEvent(pendingUpdate_);
    window_.SetHandler(nullptr);
    frame_->SetBarsChanged(nullptr);
    Unbind();
    static_cast<BarStatusListener*>(listener_.get())->Forget();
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

void TidewellDesktopWindow::Unbind() {
    std::vector<Binding> bindings = std::move(bindings_);
    bindings_.clear();
    for (const Binding& b : bindings) b.dispatch->removeStatusListener(listener_, b.url);
}

void TidewellDesktopWindow::Bind() {
    Unbind();
    const binding::Reference<desktop::XController> controller = frame_->GetController();
    std::vector<std::pair<gui::Menu*, uint16_t>> menuItems;
    if (menuBar_ != nullptr) CollectCommands(*menuBar_, menuItems);
    std::vector<std::string> commands;
    for (const auto& [menu, id] : menuItems) {
        menu->EnableItem(id, false);
        commands.push_back(menu->GetItemCommand(id));
    }
    for (uint16_t pos = 0; pos < toolBox_.GetItemCount(); ++pos) {
        const uint16_t id = toolBox_.GetItemId(pos);
        toolBox_.EnableItem(id, false);
        commands.push_back(toolBox_.GetItemCommand(id));
    }
    if (!controller) return;
    for (const std::string& command : commands) {
        const desktop::Url url{binding::Wide(command)};
        bool bound = false;
        for (const Binding& b : bindings_) bound = bound || b.url.Complete == url.Complete;
        if (command.empty() || bound) continue;
        const binding::Reference<desktop::XDispatch> dispatch = controller->queryDispatch(url, binding::UString(), 3);
        if (!dispatch) continue;
        bindings_.push_back(Binding{dispatch, url});
        dispatch->addStatusListener(listener_, url);  // the current state comes at once
    }
}

void TidewellDesktopWindow::ApplyState(const desktop::StatusEvent& event) {
    const std::string command = binding::Narrow(event.FeatureURL.Complete);
    bool checked = false;
    const bool flag = event.State.GetBool(checked);
    std::vector<std::pair<gui::Menu*, uint16_t>> menuItems;
    if (menuBar_ != nullptr) CollectCommands(*menuBar_, menuItems);
    for (const auto& [menu, id] : menuItems) {
        if (menu->GetItemCommand(id) != command) continue;
        menu->EnableItem(id, event.IsEnabled);
        if (flag) menu->CheckItem(id, checked);
    }
    for (uint16_t pos = 0; pos < toolBox_.GetItemCount(); ++pos) {
        const uint16_t id = toolBox_.GetItemId(pos);
        if (toolBox_.GetItemCommand(id) != command) continue;
        toolBox_.EnableItem(id, event.IsEnabled);
        if (flag) toolBox_.CheckItem(id, checked);
    }
}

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
    Bind();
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

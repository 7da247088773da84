/*
 * Runs the desktop window: an explorer tree at the left, a tab for each schedule frame, and the
 * menu, tool box and status line around them. The bars follow the active tab. When a tab is
 * activated or a frame reports changed bars, they are reloaded where their URLs differ, their
 * commands are bound to the frame's controller, and layout and title are refreshed. Command states
 * come back through one listener and set the matching items, while a chosen item goes to the
 * controller first and then to the application. Frames, address panes and tab pages share one
 * numbering, which layout and the lookup of the active frame rely on.
 */
#include "tidewell/TidewellDesktopWindow.h"

#include <algorithm>
#include <string>

#include "client/frame/TwApplicationDispatcher.h"
#include "client/frame/TwQuitGuard.h"
#include "client/frame/TwRoxController.h"
#include "client/frame/TwTaskWindow.h"
#include "client/options/TwOptions.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwServerConnection.h"
#include "core/values/TwResId.h"
#include "platform/gui/application.h"
#include "platform/gui/image.h"
#include "tidewell/TidewellProgram.h"

namespace {

// Set at the end of the constructor and cleared by the destructor only if it still names that
// window, so a later window's entry survives the end of an earlier one.
TidewellDesktopWindow* gOpen = nullptr;  // GUI thread
constexpr char kTitle[] = "Tidewell";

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

// The top window is created first because the explorer, tool box and tabs are its children. The
// session may not exist yet, in which case the status line gets no connection. The first frame is
// added here because GetActiveFrame counts on there being at least one.
TidewellDesktopWindow::TidewellDesktopWindow()
    : window_(gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0)),
      explorer_(gui::TreeList::Create(window_, 0)),
      toolBox_(gui::ToolBox::Create(window_, 0)),
      tabs_(gui::TabControl::Create(window_, 0)) {
    toolBox_.SetAlign(gui::kToolBoxAlignBlock);
    toolBox_.SetSelectHandler([this] { Execute(toolBox_.GetItemCommand(toolBox_.GetCurItemId())); });
    window_.SetText(kTitle);
    window_.SetPosSize(0, 0, kWidth, kHeight, gui::kPosSizeSize);
    explorer_.Show();
    tabs_.Show();
    tabs_.SetActivateHandler([this] { UpdateBars(); });
    tree_ = std::make_unique<desktop::ExplorerTree>(
        explorer_,
        [](int32_t number) {
            const TwResId id(static_cast<uint16_t>(number));
            return id.manager != nullptr ? gui::Image::FromResource(*id.manager, id.number) : gui::Image();
        },
        [this](const binding::UString& url) { return OpenInFrame(url); });
    listener_ = binding::Reference<desktop::XStatusListener>(new BarStatusListener(this));
    // The default server's line: its changes come from the connection, also
    // the session's notes (mail of the in-trays that waits for a login).
    TwClientSession* session = TwClientSession::GetIfExists();
    status_ = std::make_unique<TwServerStatusLine>(
        window_, session != nullptr ? session->GetDefaultServerConnection() : nullptr, [this] { Layout(); });
    Layout();
    (void)AddFrame();
    window_.SetHandler(this);
    gOpen = this;
}

// What could call back into the window is cut off first: the posted update, the window and tab
// handlers, and the listener's bindings. Each frame loses its callbacks before it is closed, since
// a bar change during Close would otherwise post a new update for a window that is going away. The
// panes go after that, because the beamer openers point to them, and the menu bar is detached
// before its menu is freed.
TidewellDesktopWindow::~TidewellDesktopWindow() {
    if (gOpen == this) gOpen = nullptr;
    if (pendingUpdate_ != 0) (void)gui::Application::RemoveUserEvent(pendingUpdate_);
    window_.SetHandler(nullptr);
    tabs_.SetActivateHandler(nullptr);
    tree_.reset();  // the nodes go before the frames they opened
    Unbind();
    static_cast<BarStatusListener*>(listener_.get())->Forget();
    for (const auto& frame : frames_) {
        frame->SetBarsChanged(nullptr);
        frame->SetFrameOpener(nullptr);
        frame->SetBeamerOpener(nullptr);
        frame->Close();
    }
    panes_.clear();
    status_.reset();
    window_.SetMenuBar(nullptr);
    window_.Destroy();
}

// The new page's id is one more than the number of frames, so page n belongs to frames_[n - 1] and
// panes_[n - 1]. Removing or reordering entries would break that match. An empty reference comes
// back when the tab control refuses the page.
binding::Reference<desktop::Frame> TidewellDesktopWindow::AddFrame() {
    const uint16_t id = static_cast<uint16_t>(frames_.size() + 1);
    if (!tabs_.InsertPage(id, "Schedule " + std::to_string(id))) return {};
    const gui::Window page = gui::Window::Create(gui::WindowKind::kPage, tabs_, 0);
    tabs_.SetTabPage(id, page);
    const gui::Size size = tabs_.GetPageSize();
    gui::Window(page).SetPosSize(0, 0, size.width, size.height, gui::kPosSizeSize);
    binding::Reference<desktop::Frame> frame = desktop::Frame::Create(page);
    // Bars change inside commands (a close): shown once the command is over.
    frame->SetBarsChanged([this] { PostUpdateBars(); });
    frame->SetFrameOpener([this] { return AddFrame(); });
    auto pane = std::make_unique<TidewellAddressPane>(page);
    // The plain pointer stays valid when the pane's owner moves into panes_, as only the
    // unique_ptr moves and not the pane. Layout runs only after a successful Open, which can make
    // the pane take space from the schedule.
    frame->SetBeamerOpener([this, shown = pane.get()](const binding::UString& url) {
        if (shown->Open(url)) Layout();
    });
    panes_.push_back(std::move(pane));
    frames_.push_back(frame);
    // The page is made current only after its frame and pane are stored, so an activation handler
    // run from here finds the new frame and not the first one.
    tabs_.SetCurPageId(id);
    PostUpdateBars();
    return frame;
}

// Several changes within one command lead to a single update, because a nonzero pendingUpdate_
// means one is already posted. Updating at once could free the menu whose select handler is still
// running the command.
void TidewellDesktopWindow::PostUpdateBars() {
    if (pendingUpdate_ != 0) return;
    pendingUpdate_ = gui::Application::PostUserEvent([this](uint32_t) {
        // Cleared before the update runs, so that a change reported during it can post another
        // one.
        pendingUpdate_ = 0;
        UpdateBars();
    });
}

// An id without a frame falls back to the first frame, so frames_ must not be empty.
desktop::Frame& TidewellDesktopWindow::GetActiveFrame() {
    const uint16_t id = tabs_.GetCurPageId();
    return id >= 1 && id <= frames_.size() ? *frames_[id - 1] : *frames_.front();
}

namespace {

// The resource id at the end of a bar URL; 0 for none.
uint16_t BarId(const binding::UString& url) {
    const std::string text = binding::Narrow(url);
    const size_t slash = text.find_last_of('/');
    // The difference includes the slash, so at most five digits pass and the sum below cannot
    // overflow. A URL ending in "/4711" gives 4711, while "/12a", "/123456" and a bare "/" give 0.
    if (slash == std::string::npos || slash + 1 == text.size() || text.size() - slash > 6) return 0;
    uint32_t id = 0;
    for (size_t i = slash + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        id = id * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    // Five digits can still exceed 16 bits: 70000 gives 0 and is not cut down to another id.
    return id <= 0xFFFF ? static_cast<uint16_t>(id) : 0;
}

}  // namespace

void TidewellDesktopWindow::Unbind() {
    // The list is taken out of the member first, so bindings_ is already empty while the
    // dispatches are being called.
    std::vector<Binding> bindings = std::move(bindings_);
    bindings_.clear();
    for (const Binding& b : bindings) b.dispatch->removeStatusListener(listener_, b.url);
}

// Every collected command starts out disabled and is enabled only by a state that arrives. Old
// bindings go first, because they may belong to another tab's controller. This must run after the
// bars are loaded, as their items supply the commands.
void TidewellDesktopWindow::Bind() {
    Unbind();
    const binding::Reference<desktop::XController> controller = GetActiveFrame().GetController();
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
    for (const std::string& command : commands) {
        const desktop::Url url{binding::Wide(command)};
        bool bound = false;
        // A command found in both the menu and the tool box is bound once; ApplyState then sets
        // every item that carries it.
        for (const Binding& b : bindings_) bound = bound || b.url.Complete == url.Complete;
        if (command.empty() || bound) continue;
        const binding::Reference<desktop::XDispatch> dispatch =
            controller ? controller->queryDispatch(url, binding::UString(), 3) : binding::Reference<desktop::XDispatch>();
        // A command that no dispatch takes stays disabled, unless the application itself can run
        // it. For that case an enabled state is made up here, since no listener will deliver one.
        if (!dispatch) {
            // The application's own commands run without a schedule.
            if (IsApplicationCommand(command)) {
                desktop::StatusEvent state;
                state.FeatureURL = url;
                state.IsEnabled = true;
                ApplyState(state);
            }
            continue;
        }
        bindings_.push_back(Binding{dispatch, url});
        dispatch->addStatusListener(listener_, url);  // the current state comes at once
    }
}

// Items are matched by the complete command URL, so one event can change several of them. The
// check mark is touched only when the state holds a boolean; otherwise just the enabling changes.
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
    desktop::Frame& frame = GetActiveFrame();
    if (shown_.get() != &frame) {
        // Another tab: its bars are built anew.
        shown_ = binding::Reference<desktop::Frame>(&frame);
        // The "-" stands for no bar loaded yet. It makes both comparisons below fail even when the
        // new tab names the same bars as the old one, or none, so both are rebuilt.
        menuBarURL_ = binding::UString(u"-");
        objectBarURL_ = binding::UString(u"-");
    }
    if (frame.GetMenuBar() != menuBarURL_) {
        menuBarURL_ = frame.GetMenuBar();
        // The window lets go of the menu before it is freed, or it would be left pointing to a
        // destroyed one.
        window_.SetMenuBar(nullptr);
        menuBar_.reset();
        // Without a schedule the window keeps its own bar: File > Quit.
        const uint16_t named = BarId(menuBarURL_);
        if (const uint16_t id = named != 0 ? named : kOwnMenuBar) {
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
    if (frame.GetObjectBar() != objectBarURL_) {
        objectBarURL_ = frame.GetObjectBar();
        toolBox_.Clear();
        // A URL without a usable id leaves the tool box empty, and it is then hidden; unlike the
        // menu, it has no bar to fall back on.
        if (const uint16_t id = BarId(objectBarURL_)) toolBox_.LoadRecord(TwResId(id).FindBody(tools::kResourceTypeToolBox));
    }
    toolBox_.Show(toolBox_.GetItemCount() > 0);
    // Binding is repeated even when both URLs are unchanged, because the frame's controller may be
    // a different one. Layout follows since the tool box may have changed its height or gone.
    Bind();
    Layout();
    UpdateTitle();
}

void TidewellDesktopWindow::UpdateTitle() {
    // The cast gives null for a controller of another type as well as for none, and both lead to
    // the server title below.
    const auto* controller = dynamic_cast<TwRoxController*>(GetActiveFrame().GetController().get());
    if (const TwTaskWindow* task = controller != nullptr ? controller->GetTaskWindow() : nullptr) {
        window_.SetText(ServerWindowTitle(*task));
        return;
    }
    // Nothing shown in the tab: the default server, which a schedule opens
    // on, with whoever logged in there (never a login asked for here).
    TwClientSession* session = TwClientSession::GetIfExists();
    const TwCalendarServerPath* server =
        session != nullptr ? session->GetOptions().FindCalendarServer(binding::UString()) : nullptr;
    if (server == nullptr) {
        window_.SetText(kTitle);
        return;
    }
    TwCalendarServerPath path = *server;
    LocalDataViewRef view;
    // Only a context there is: a new one could ask for a login.
    for (const std::shared_ptr<TwServerConnection>& connection : session->GetServerConnections()) {
        TwCalendarServerPath held;
        connection->GetServerPath(held);
        // Connections are matched to the default server by Uid. The connection's own path then
        // replaces the one from the options; without a match the options' path is used with an
        // empty view.
        if (held.Uid != path.Uid) continue;
        path = held;
        view = connection->GetConnectedDataView();
    }
    window_.SetText(ServerWindowTitle(path, view.object));
}

// Bind and Execute both ask this, so an item enabled without a dispatch is also one that Execute
// can run.
bool TidewellDesktopWindow::IsApplicationCommand(const std::string& command) {
    return binding::Wide(command) == binding::UString(TwApplicationDispatcher::kQuit);
}

// The active tab's controller has the first say, even for an application command. A command that
// neither side takes is dropped silently.
void TidewellDesktopWindow::Execute(const std::string& command) {
    if (command.empty()) return;
    const desktop::Url url{binding::Wide(command)};
    const binding::Reference<desktop::XController> controller = GetActiveFrame().GetController();
    if (const binding::Reference<desktop::XDispatch> dispatch =
            controller ? controller->queryDispatch(url, binding::UString(), 3) : binding::Reference<desktop::XDispatch>()) {
        dispatch->dispatch(url, binding::Sequence());
    } else if (IsApplicationCommand(command)) {
        TwApplicationDispatcher::Get().Execute(url.Complete);
    }
}

// The tool box comes first, the status line gets what it wants of the rest, and explorer and tabs
// share what is left. At a height of 700 with a bar of 30 and a line of 20, they start at 30 and
// are 650 high. At a height of 40 the line is cut to 10 and they get 0. The null checks on status_
// let this run before the status line is stored.
void TidewellDesktopWindow::Layout() {
    const gui::Size size = window_.GetOutputSize();
    const int32_t barHeight = toolBox_.GetItemCount() > 0 ? toolBox_.CalcWindowSize(0xFFFF).height : 0;
    toolBox_.SetPosSize(0, 0, size.width, barHeight);
    const int32_t below = std::max(0, size.height - barHeight);
    const int32_t lineHeight = status_ ? std::min(status_->GetHeight(size.width), below) : 0;
    if (status_) status_->Place({0, size.height - lineHeight}, {size.width, lineHeight});
    const int32_t height = size.height > barHeight + lineHeight ? size.height - barHeight - lineHeight : 0;
    explorer_.SetPosSize(0, barHeight, kExplorerWidth, height);
    tabs_.SetPosSize(kExplorerWidth, barHeight, size.width > kExplorerWidth ? size.width - kExplorerWidth : 0, height);
    // Read only after the tabs have their new size, as the pages are fitted to it.
    const gui::Size area = tabs_.GetPageSize();
    for (size_t i = 0; i < frames_.size(); ++i) {
        // The tab control moves its page area, not the pages: each page is
        // made to fill it, or what lies beyond its first size is cut off.
        if (gui::Window page = tabs_.GetTabPage(static_cast<uint16_t>(i + 1)); !page.IsEmpty())
            page.SetPosSize(0, 0, area.width, area.height, gui::kPosSizeSize);
        // An open beamer takes the top of the page, the schedule the rest.
        const TidewellAddressPane& pane = *panes_[i];
        // With a page 500 high the beamer takes 150 and the schedule 350; with one only 100 high
        // the beamer takes it all and the schedule gets 0.
        const int32_t top = pane.IsOpen() ? std::min(TidewellAddressPane::kHeight, area.height) : 0;
        if (pane.IsOpen()) pane.GetWindow().SetPosSize(0, 0, area.width, top);
        const int32_t rest = area.height - top;
        frames_[i]->getContainerWindow().SetPosSize(0, top, area.width, rest);
        if (gui::Window component = frames_[i]->GetComponentWindow(); !component.IsEmpty())
            component.SetPosSize(0, 0, area.width, rest);
    }
}

void TidewellDesktopWindow::OnResize() {
    Layout();
}

// Returning false refuses the close for now; a later quit then comes through the callback.
bool TidewellDesktopWindow::OnCloseRequest() {
    // What cannot be stored is asked about first; the answer quits through
    // the application's command.
    if (!TwQuitGuard::MayQuit([] { TwApplicationDispatcher::Get().Execute(binding::UString(TwApplicationDispatcher::kQuit)); })) {
        return false;
    }
    gui::Application::Quit();
    return true;
}

void TidewellDesktopWindow::ShowExplorer() {
    // The root is expanded only when the tree could show it.
    if (!tree_->ShowRoot()) return;
    explorer_.ExpandNode(tree_->GetRoot());
}

bool TidewellDesktopWindow::OpenInFrame(const binding::UString& url) {
    const desktop::LoaderMaker& maker = desktop::GetLoaderMaker();
    // Checked before a frame is chosen, so a URL that no loader takes does not leave an empty new
    // tab behind.
    if (!maker || !maker(binding::Narrow(url))) return false;
    desktop::Frame& current = GetActiveFrame();
    binding::Reference<desktop::Frame> frame(&current);
    // The active tab is reused only while it has neither a controller nor a component window;
    // otherwise the URL gets a tab of its own. AddFrame may return nothing, which the test before
    // Load turns into false.
    if (current.GetController() || !current.GetComponentWindow().IsEmpty()) frame = AddFrame();
    return frame && frame->Load(url, binding::Reference<desktop::XLoadListener>());
}

#include "client/frame/TwStandaloneWindow.h"

#include <algorithm>
#include <utility>

#include "client/frame/TwApplicationDispatcher.h"
#include "client/frame/TwProgressIndicator.h"
#include "client/frame/TwQuitGuard.h"
#include "client/frame/TwStandaloneLayout.h"
#include "client/session/TwServerConnection.h"
#include "core/dataview/TwEventPoster.h"
#include "core/dataview/TwJob.h"
#include "core/values/TwResId.h"
#include "platform/gui/application.h"
#include "platform/gui/tool_box.h"
#include "platform/tools/diagnostics.h"

using binding::UString;

namespace {

std::function<std::string(const TwStandaloneWindow&)>& TitleMaker() {
    static std::function<std::string(const TwStandaloneWindow&)> maker;
    return maker;
}

// Open windows, in opening order. GUI thread only.
std::vector<std::unique_ptr<TwStandaloneWindow>>& OpenWindows() {
    static std::vector<std::unique_ptr<TwStandaloneWindow>> windows;
    return windows;
}

// Deletes a closed window once the handler that closed it has returned.
class DeleteWindowJob final : public TwJob {
public:
    explicit DeleteWindowJob(std::unique_ptr<TwStandaloneWindow> window) : window_(std::move(window)) {}
    void Run() override { window_.reset(); }

private:
    std::unique_ptr<TwStandaloneWindow> window_;
};

}  // namespace

TwStandaloneWindow::TwStandaloneWindow(TwEnvironmentOptions& environment, std::shared_ptr<TwServerConnection> connection)
    : TwRootFrame(environment, std::move(connection)),
      window_(gui::Window::Create(gui::WindowKind::kTop, gui::Window(), kWindowStyle)),
      menuBar_(TwResId(kMenuBarId)),
      toolBox_(window_, TwResId(kToolBoxId)) {
    Construct();
}

TwStandaloneWindow::TwStandaloneWindow(std::unique_ptr<TwEnvironmentOptions> temporaryCopy,
                                       std::shared_ptr<TwServerConnection> connection)
    : TwRootFrame(std::move(temporaryCopy), std::move(connection)),
      window_(gui::Window::Create(gui::WindowKind::kTop, gui::Window(), kWindowStyle)),
      menuBar_(TwResId(kMenuBarId)),
      toolBox_(window_, TwResId(kToolBoxId)) {
    Construct();
}

void TwStandaloneWindow::Construct() {
    SetName(kTaskName);
    // Chosen commands go where the window sends them now, also before the
    // bars are first bound.
    menuBar_.SetRoute(&GetWindowProvider());
    toolBox_.SetRoute(&GetWindowProvider());
    window_.SetMenuBar(&menuBar_.GetMenu());
    window_.SetPosSize(0, 0, kWidth, kHeight, gui::kPosSizeSize);
    window_.SetHandler(this);
    toolBox_.GetToolBox().SetAlign(gui::kToolBoxAlignBlock);
    toolBox_.GetToolBox().Show();
    OpenComponent(kFrameSet, kTaskName, false);
    statusTimer_.SetTimeout(kStatusUpdateDelay);
    statusTimer_.SetHandler([this] { StatusUpdateDue(); });
    statusLine_ = std::make_unique<TwServerStatusLine>(window_, GetServerConnection(), [this] {
        if (!closing_) Layout();
    });
    progress_ = std::make_unique<TwProgressStrip>(window_, [this] {
        if (!closing_) Layout();
    });
    Layout();
}

TwStandaloneWindow& TwStandaloneWindow::Keep(std::unique_ptr<TwStandaloneWindow> window) {
    TwStandaloneWindow& kept = *window;
    OpenWindows().push_back(std::move(window));
    if (TitleMaker()) kept.GetWindow().SetText(TitleMaker()(kept));
    return kept;
}

void TwStandaloneWindow::SetTitleMaker(std::function<std::string(const TwStandaloneWindow&)> maker) {
    TitleMaker() = std::move(maker);
}

TwStandaloneWindow& TwStandaloneWindow::Open(TwEnvironmentOptions& environment,
                                             std::shared_ptr<TwServerConnection> connection) {
    return Keep(std::unique_ptr<TwStandaloneWindow>(new TwStandaloneWindow(environment, std::move(connection))));
}

TwStandaloneWindow& TwStandaloneWindow::Open(std::unique_ptr<TwEnvironmentOptions> temporaryCopy,
                                             std::shared_ptr<TwServerConnection> connection) {
    return Keep(
        std::unique_ptr<TwStandaloneWindow>(new TwStandaloneWindow(std::move(temporaryCopy), std::move(connection))));
}

std::vector<TwStandaloneWindow*> TwStandaloneWindow::GetOpenWindows() {
    std::vector<TwStandaloneWindow*> windows;
    for (const auto& w : OpenWindows()) windows.push_back(w.get());
    return windows;
}

void TwStandaloneWindow::Delete(TwStandaloneWindow& window) {
    auto& windows = OpenWindows();
    const auto it = std::find_if(windows.begin(), windows.end(), [&window](const auto& w) { return w.get() == &window; });
    if (it == windows.end()) return;
    // Out of the list before it goes: its end must not find itself there.
    std::unique_ptr<TwStandaloneWindow> doomed = std::move(*it);
    windows.erase(it);
}

void TwStandaloneWindow::DeleteAll() {
    // Taken out first: a window's end must not find itself in the list.
    std::vector<std::unique_ptr<TwStandaloneWindow>> windows = std::move(OpenWindows());
    OpenWindows().clear();
    while (!windows.empty()) windows.pop_back();
}

TwStandaloneWindow::~TwStandaloneWindow() {
    if (going_) std::exchange(going_, nullptr)(*this);
    TwQuitGuard::Forget(*this);
    closing_ = true;
    // The settings are stored while everything is in place; from here the
    // window hears nothing, so the focus its going frames give up never
    // reaches a frame or view already half gone.
    CommitBeforeTeardown();
    window_.SetHandler(nullptr);
    statusTimer_.Stop();
    statusLine_.reset();
    progress_.reset();
    DestroyComponent();
    window_.Destroy();
}

// ---- history ----

void TwStandaloneWindow::URLChanged(const UString& previous, const UString& url) {
    if (!navigating_) {
        RecordHistory(previous);
        ++historyIndex_;
    }
    Invalidate(kBack);
    Invalidate(kForward);
    TwRootFrame::URLChanged(previous, url);
}

void TwStandaloneWindow::RecordHistory(const UString& url) {
    if (historyIndex_ < 0) return;
    const size_t at = static_cast<size_t>(historyIndex_);
    if (at >= history_.size()) {
        history_.push_back(url);
        return;
    }
    history_[at] = url;
    if (!navigating_) history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(at) + 1, history_.end());
}

void TwStandaloneWindow::Navigate(int step) {
    navigating_ = true;
    // What "mainframe" shows now is where forward (or back) returns to.
    TwFrame* main = FindFrame(kMainFrame, kFindInAncestors | kFindInChildren);
    const TwFrameComponent* component = main != nullptr ? main->GetComponent() : nullptr;
    RecordHistory(component != nullptr ? component->GetURL() : GetCurrentURL());
    historyIndex_ += step;
    const UString url = history_[static_cast<size_t>(historyIndex_)];
    OpenComponent(url, UString(), false);
    navigating_ = false;
    Invalidate(kBack);
    Invalidate(kForward);
}

// ---- commands ----

TwCommandDispatcher* TwStandaloneWindow::QueryDispatch(const TwDispatchRequest& request) {
    const UString& url = request.URL;
    if (IsCommand(url, kBack) || IsCommand(url, kForward) || IsCommand(url, kClose) || IsCommand(url, kNewWindow))
        return this;
    return TwRootFrame::QueryDispatch(request);
}

void TwStandaloneWindow::GetState(TwCommandState& state) {
    TwRootFrame::GetState(state);
    if (IsCommand(state.URL, kBack)) state.Enabled = historyIndex_ > 0;
    if (IsCommand(state.URL, kForward)) state.Enabled = historyIndex_ < static_cast<int32_t>(history_.size()) - 1;
}

void TwStandaloneWindow::Execute(const UString& url) {
    if (IsCommand(url, kBack)) {
        if (historyIndex_ > 0) Navigate(-1);
    } else if (IsCommand(url, kForward)) {
        if (historyIndex_ < static_cast<int32_t>(history_.size()) - 1) Navigate(1);
    } else if (IsCommand(url, kClose)) {
        Close();
    } else if (IsCommand(url, kNewWindow)) {
        OpenMainFrameInNewWindow();
    } else {
        TwRootFrame::Execute(url);
    }
}

void TwStandaloneWindow::OpenMainFrameInNewWindow() {
    const TwFrame* main = FindFrame(kMainFrame, kFindInAncestors | kFindInChildren);
    const TwFrameComponent* component = main != nullptr ? main->GetComponent() : nullptr;
    if (component == nullptr) return;
    // A copy: the new window may change what this one shows.
    const UString url = component->GetURL();
    TwApplicationDispatcher::Get().Execute(url);
}

// ---- status updates and layout ----

void TwStandaloneWindow::RequestStatusUpdate() {
    if (!closing_) statusTimer_.Start();
}

void TwStandaloneWindow::StatusUpdateDue() {
    if (closing_) return;
    menuBar_.Bind(&GetWindowProvider());
    toolBox_.Bind(&GetWindowProvider());
}

void TwStandaloneWindow::SetComponent(std::unique_ptr<TwFrameComponent> component) {
    TwRootFrame::SetComponent(std::move(component));
    Layout();
}

void TwStandaloneWindow::Layout() {
    gui::ToolBox box = toolBox_.GetToolBox();
    const int32_t line = statusLine_ ? statusLine_->GetHeight(window_.GetOutputSize().width) : 0;
    const int32_t strip = progress_ ? progress_->GetHeight() : 0;
    const TwStandaloneLayout layout =
        LayoutStandaloneWindow(window_.GetOutputSize(), box.CalcWindowSize(0xFFFF).height, line + strip);
    // The progress strip lies under the status line, as the desktop's does.
    const int32_t lineHeight = std::max(layout.status.size.height - strip, 0);
    if (statusLine_) statusLine_->Place(layout.status.pos, {layout.status.size.width, lineHeight});
    if (progress_) {
        progress_->Place({layout.status.pos.x, layout.status.pos.y + lineHeight},
                         {layout.status.size.width, layout.status.size.height - lineHeight});
    }
    box.SetPosSize(layout.toolBox.pos.x, layout.toolBox.pos.y, layout.toolBox.size.width, layout.toolBox.size.height);
    // A status line that comes or goes takes its room from the part of the
    // component at the bottom, not by moving everything there up: the form
    // the user works in stays under the pointer.
    const int32_t moved = layout.status.size.height - std::exchange(bottomTaken_, layout.status.size.height);
    if (TwFrameComponent* component = GetComponent()) {
        component->GetWindow().SetPosSize(layout.component.pos.x, layout.component.pos.y, layout.component.size.width,
                                          layout.component.size.height);
        if (moved != 0) component->BottomEdgeMoved(moved);
    }
}

void TwStandaloneWindow::GetProgressIndicator(binding::Reference<binding::XInterface>& out) {
    if (!progress_ || closing_) return;
    out = binding::Reference<binding::XInterface>(
        static_cast<XStatusIndicator*>(new TwProgressIndicator(progress_->CreateIndicator())));
}

void TwStandaloneWindow::OnResize() {
    Layout();
}

bool TwStandaloneWindow::OnEvent(const gui::Event& event) {
    return Notify(event);
}

// ---- closing ----

bool TwStandaloneWindow::OnCloseRequest() {
    Close();
    return false;  // handled: the window goes with its job
}

void TwStandaloneWindow::Close() {
    if (closing_) return;
    const auto& frames = TwFrame::GetFrames();
    const size_t topLevel = static_cast<size_t>(
        std::count_if(frames.begin(), frames.end(), [](const TwFrame* frame) { return frame->IsTopLevel(); }));
    // Closing the last window quits: what cannot be stored is asked about
    // first, and the answer quits through the application's command.
    if (topLevel == 1 && !TwQuitGuard::MayQuit([] {
            TwApplicationDispatcher::Get().Execute(UString(TwApplicationDispatcher::kQuit));
        })) {
        return;
    }
    // Any other window asks the same for the forms in it, and closes after.
    if (topLevel > 1 && !TwQuitGuard::MayClose(*this, [window = this] {
            const std::vector<TwStandaloneWindow*> open = GetOpenWindows();
            if (std::find(open.begin(), open.end(), window) != open.end()) window->Close();
        })) {
        return;
    }
    closing_ = true;
    statusTimer_.Stop();
    window_.Show(false);
    auto& windows = OpenWindows();
    const auto it = std::find_if(windows.begin(), windows.end(), [this](const auto& w) { return w.get() == this; });
    // Without a job poster (the library not started) the window stays,
    // hidden: deleting it here would pull it from under its own handler.
    if (it != windows.end() && GetEventPoster() != nullptr) {
        std::unique_ptr<TwStandaloneWindow> self = std::move(*it);
        windows.erase(it);
        PostEvent(std::make_unique<DeleteWindowJob>(std::move(self)));
    } else if (it != windows.end()) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "frame", "a closed window stays: no job poster is registered");
    }
    // Nothing of the window is touched from here on.
    if (topLevel == 1) gui::Application::Quit();
}

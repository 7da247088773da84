/*
 * Hosts a schedule component in a child window of a desktop frame and hands that frame the work
 * only the desktop does, by asking it for a dispatch and then using it. Make builds the window and
 * passes it to Keep, which lists it and then watches for its destruction. Delete, DeleteAll and
 * WindowDestroyed take ownership out of the list before the destructor runs. Resizes, a new
 * component and the status line's call-back all lead to Layout, which shares the area between the
 * component and the line.
 */
#include "client/frame/TwTaskWindow.h"

#include <algorithm>
#include <utility>

#include "client/frame/TwDesktopFrameListener.h"
#include "client/frame/TwProgressIndicator.h"
#include "client/frame/TwServerStatusLine.h"
#include "client/frame/TwStandaloneLayout.h"
#include "core/values/TwLibraryServices.h"
#include "platform/binding/property_set.h"
#include "platform/tools/resource_manager.h"

using binding::UString;

namespace {

// Live task windows, in making order. GUI thread only.
std::vector<std::unique_ptr<TwTaskWindow>>& TaskWindows() {
    static std::vector<std::unique_ptr<TwTaskWindow>> windows;
    return windows;
}

// Moves the window out of the list and hands over ownership, so the list no longer shows it while
// its destructor runs. The pointer is only compared, not followed; one that is not listed gives
// null.
std::unique_ptr<TwTaskWindow> TakeOut(TwTaskWindow* window) {
    auto& windows = TaskWindows();
    const auto it = std::find_if(windows.begin(), windows.end(), [window](const auto& w) { return w.get() == window; });
    if (it == windows.end()) return nullptr;
    std::unique_ptr<TwTaskWindow> taken = std::move(*it);
    windows.erase(it);
    return taken;
}

// Does nothing when the frame is empty or offers no dispatch for the URL, and the caller is not
// told.
void DispatchTo(const binding::Reference<desktop::XFrame>& frame, const UString& url, const UString& target,
                int32_t searchFlags, const binding::Sequence& arguments) {
    if (!frame) return;
    const desktop::Url record{url};
    if (const binding::Reference<desktop::XDispatch> dispatch = frame->queryDispatch(record, target, searchFlags))
        dispatch->dispatch(record, arguments);
}

}  // namespace

// Drops the directory and the last extension: with the resource file "/opt/res/tw1.res", id 7
// gives ".component:tw1/7". Without a resource manager the name stays empty and the result is
// ".component:/7".
UString TwTaskWindow::GetBarURL(uint16_t id) {
    std::string name;
    if (const tools::ResourceManager* manager = GetResourceManager()) {
        name = manager->GetFileName();
        if (const size_t slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
        if (const size_t dot = name.find_last_of('.'); dot != std::string::npos) name.erase(dot);
    }
    return binding::Wide(".component:" + name + "/" + std::to_string(id));
}

TwTaskWindow::TwTaskWindow(const gui::Window& parent, TwEnvironmentOptions& environment,
                           std::shared_ptr<TwServerConnection> connection, binding::Reference<desktop::XFrame> frame)
    : TwRootFrame(environment, std::move(connection)), desktopFrame_(std::move(frame)) {
    Construct(parent);
}

TwTaskWindow::TwTaskWindow(const gui::Window& parent, std::unique_ptr<TwEnvironmentOptions> temporaryCopy,
                           std::shared_ptr<TwServerConnection> connection, binding::Reference<desktop::XFrame> frame)
    : TwRootFrame(std::move(temporaryCopy), std::move(connection)), desktopFrame_(std::move(frame)) {
    Construct(parent);
}

// Shared by both constructors. The handler is set only once the status line exists, so the first
// resize that arrives already finds it.
void TwTaskWindow::Construct(const gui::Window& parent) {
    window_ = gui::Window::Create(gui::WindowKind::kChild, parent, 0);
    listener_ = new TwDesktopFrameListener(&desktopFrame_);
    SetName(kTaskName);
    if (!parent.IsEmpty()) {
        const gui::Size size = parent.GetOutputSize();
        window_.SetPosSize(0, 0, size.width, size.height);
    }
    statusLine_ = std::make_unique<TwServerStatusLine>(window_, GetServerConnection(), [this] { Layout(); });
    window_.SetHandler(this);
    window_.Show();
}

TwTaskWindow& TwTaskWindow::Keep(std::unique_ptr<TwTaskWindow> window) {
    TwTaskWindow& kept = *window;
    TwTaskWindow* raw = window.get();
    TaskWindows().push_back(std::move(window));
    // Made after the window is listed, because WindowDestroyed looks it up there. The lambda keeps
    // the plain pointer, which stays valid when the owning pointer moves within the list.
    kept.destroyNotice_ = std::make_unique<gui::DestroyNotice>(kept.window_, [raw] { WindowDestroyed(raw); });
    return kept;
}

TwTaskWindow& TwTaskWindow::Make(const gui::Window& parent, TwEnvironmentOptions& environment,
                                 std::shared_ptr<TwServerConnection> connection,
                                 binding::Reference<desktop::XFrame> frame) {
    return Keep(std::unique_ptr<TwTaskWindow>(new TwTaskWindow(parent, environment, std::move(connection), std::move(frame))));
}

TwTaskWindow& TwTaskWindow::Make(const gui::Window& parent, std::unique_ptr<TwEnvironmentOptions> temporaryCopy,
                                 std::shared_ptr<TwServerConnection> connection,
                                 binding::Reference<desktop::XFrame> frame) {
    return Keep(std::unique_ptr<TwTaskWindow>(
        new TwTaskWindow(parent, std::move(temporaryCopy), std::move(connection), std::move(frame))));
}

// The deletion happens when the local owner goes out of scope.
void TwTaskWindow::Delete(TwTaskWindow* window) {
    std::unique_ptr<TwTaskWindow> taken = TakeOut(window);
}

void TwTaskWindow::WindowDestroyed(TwTaskWindow* window) {
    // The window is being deleted already: it must not be deleted again.
    window->windowGone_ = true;
    std::unique_ptr<TwTaskWindow> taken = TakeOut(window);
}

// Plain pointers in making order. The list still owns the windows, so a pointer is good only until
// its window is deleted.
std::vector<TwTaskWindow*> TwTaskWindow::GetTaskWindows() {
    std::vector<TwTaskWindow*> windows;
    for (const auto& w : TaskWindows()) windows.push_back(w.get());
    return windows;
}

void TwTaskWindow::DeleteAll() {
    // The list is emptied before the first destructor runs, so a call to Delete or GetTaskWindows
    // during the teardown finds nothing. The windows then go one by one, the last made first.
    std::vector<std::unique_ptr<TwTaskWindow>> windows = std::move(TaskWindows());
    TaskWindows().clear();
    while (!windows.empty()) windows.pop_back();
}

TwTaskWindow::~TwTaskWindow() {
    // Cancelled first, so that the Destroy below does not come back through WindowDestroyed to an
    // object already in its destructor.
    if (destroyNotice_ != nullptr) destroyNotice_->Cancel();
    // Emptied before the component closes: whatever the component still asks of the desktop, such
    // as a status update, then does nothing.
    desktopFrame_ = binding::Reference<desktop::XFrame>();
    // As a standalone window: stored whole, then deaf to its own teardown.
    CommitBeforeTeardown();
    window_.SetHandler(nullptr);
    (void)CloseComponent();
    DestroyComponent();  // one that refused to close goes all the same
    // The listener was given the address of desktopFrame_, so it must let go while that member
    // still exists.
    if (listener_ != nullptr) listener_->Detach();
    // It was made inside window_, so it goes before that window does.
    statusLine_.reset();
    if (!windowGone_) window_.Destroy();
}

void TwTaskWindow::Execute(const UString& url) {
    if (IsCommand(url, kClose)) {
        // The desktop closes the frame, which may delete this window:
        // nothing of it is touched after.
        const binding::Reference<desktop::XFrame> frame = desktopFrame_;
        DispatchTo(frame, UString(desktop::Frame::kCloseFrame), UString(), 0, binding::Sequence());
        return;
    }
    TwRootFrame::Execute(url);
}

// Claims the close command for this window, so that it reaches the Execute above rather than the
// root frame's.
TwCommandDispatcher* TwTaskWindow::QueryDispatch(const TwDispatchRequest& request) {
    if (IsCommand(request.URL, kClose)) return this;
    return TwRootFrame::QueryDispatch(request);
}

// The delayed flag is ignored: the dispatch is sent at once. The referer travels as the only
// argument.
void TwTaskWindow::OpenComponent(const UString& url, const UString& target, bool) {
    if (!desktopFrame_) return;
    const binding::Reference<desktop::XFrame> frame = desktopFrame_;
    binding::NamedValue referer{UString(kRefererName), binding::Any()};
    referer.value.SetString(UString(kReferer));
    DispatchTo(frame, url, target, 9, binding::Sequence(binding::NamedValueType(), &referer, 1));
}

// Asks with the fixed kOpen URL, as the real one is not known here, but with the same search flags
// as OpenComponent. True means only that the frame offers a dispatch for that target.
bool TwTaskWindow::CanOpenComponent(const UString& target) {
    return desktopFrame_ && desktopFrame_->queryDispatch(desktop::Url{UString(kOpen)}, target, 9);
}

void TwTaskWindow::RequestStatusUpdate() {
    if (desktopFrame_) desktopFrame_->requestUpdate();
}

// Leaves out untouched when there is no frame, the frame is no progress supplier, or it makes no
// indicator. Otherwise the desktop's indicator is wrapped, so the caller sees an XStatusIndicator.
void TwTaskWindow::GetProgressIndicator(binding::Reference<binding::XInterface>& out) {
    if (!desktopFrame_) return;
    const auto supplier =
        binding::QueryInterfaceAs<desktop::XProgressSupplier>(desktopFrame_.get(), desktop::ProgressSupplierKey());
    if (!supplier) return;
    binding::Reference<desktop::XProgressIndicator> indicator = supplier->createProgressIndicator();
    if (!indicator) return;
    out = binding::Reference<binding::XInterface>(
        static_cast<XStatusIndicator*>(new TwProgressIndicator(std::move(indicator))));
}

void TwTaskWindow::SetObjectBar(uint16_t resId) {
    // Stored before the test, so a request that comes too early is not lost. With 5 and then 7
    // asked for before EnableObjectBar, only 7 is dispatched.
    pendingObjectBar_ = resId;
    if (!objectBarReady_ || !desktopFrame_) return;
    const binding::Reference<desktop::XFrame> frame = desktopFrame_;
    DispatchTo(frame, GetBarURL(resId), UString(desktop::Frame::kObjectBar), 1, binding::Sequence());
}

void TwTaskWindow::EnableObjectBar() {
    objectBarReady_ = true;
    // Id 0 stands for nothing requested here. Once the bar is enabled, SetObjectBar sends any id
    // straight on, 0 included.
    if (pendingObjectBar_ != 0) SetObjectBar(pendingObjectBar_);
}

void TwTaskWindow::SetComponent(std::unique_ptr<TwFrameComponent> component) {
    TwRootFrame::SetComponent(std::move(component));
    // The new component would otherwise keep its own position and size until the next resize.
    Layout();
}

std::string TwTaskWindow::GetStatusText() const {
    return statusLine_ ? statusLine_->GetText() : std::string();
}

// Does nothing once the status line has been destroyed.
void TwTaskWindow::ServerStateChanged(bool lost) {
    if (statusLine_) statusLine_->ServerStateChanged(lost);
}

void TwTaskWindow::Layout() {
    // The standalone window's layout without a tool box: the desktop frame
    // has the bars. The component does not take the whole window: the server
    // status line keeps the bottom, as it is where the user reads that the
    // server is gone and when it is tried again, and which deliveries and mails
    // still wait; while that line is hidden its height is 0 and the component
    // fills the window from (0,0).
    const TwStandaloneLayout layout =
        LayoutStandaloneWindow(window_.GetOutputSize(), 0,
                               statusLine_ ? statusLine_->GetHeight(window_.GetOutputSize().width) : 0);
    if (statusLine_) statusLine_->Place(layout.status.pos, layout.status.size);
    if (const TwFrameComponent* component = GetComponent()) {
        component->GetWindow().SetPosSize(layout.component.pos.x, layout.component.pos.y, layout.component.size.width,
                                          layout.component.size.height, gui::kPosSizeAll);
    }
}

void TwTaskWindow::OnResize() {
    Layout();
}

bool TwTaskWindow::OnEvent(const gui::Event& event) {
    return Notify(event);
}

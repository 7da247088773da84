/*
 * Ties a task window to the desktop's frame: command URLs from the desktop become dispatch objects
 * of the window's own dispatchers, and the window's scripting model and calendar descriptor are
 * handed out on request. The window is looked up anew through its link in each such call, and an
 * empty reference is the answer once it can't be found. The print context needs no window. These
 * calls hold the application's global lock while they work.
 */
#include "client/frame/TwRoxController.h"

#include "client/frame/TwDesktopDispatchAdapter.h"
#include "client/frame/TwDispatchRequest.h"
#include "client/frame/TwTaskWindow.h"
#include "client/options/TwPrintContextDescriptor.h"
#include "client/session/TwHookRegistry.h"
#include "core/remote/TwPropertySet.h"
#include "platform/gui/application.h"
#include "platform/osl/mutex.h"

using binding::Reference;
using binding::UString;

TwRoxController::TwRoxController(Reference<desktop::XFrame> frame, TwTaskWindow& window)
    : link_(window.GetSelfLink()), frame_(std::move(frame)) {}

// The scripting model, calendar descriptor and print context are asked of the
// controller itself: the desktop here names no interface keys for them.
bool TwRoxController::queryInterface(binding::InterfaceKey key, Reference<binding::XInterface>& out) {
    if (key == desktop::ControllerKey()) {
        out = Reference<binding::XInterface>(static_cast<desktop::XController*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

// Callers take the global lock first and keep it while they use the pointer. The unchecked
// downcast holds because the constructor takes the link from a TwTaskWindow.
TwTaskWindow* TwRoxController::GetTaskWindow() const {
    TwFrame* frame = link_ ? link_->Get() : nullptr;
    return static_cast<TwTaskWindow*>(frame);
}

// Works through the desktop frame alone, so it doesn't depend on the window still being there. A
// bar without a dispatch is skipped.
void TwRoxController::OnDispose() {
    const osl::Guard lock(gui::Application::GetGlobalLock());
    if (!frame_) return;
    const desktop::Url empty;
    for (const char16_t* bar : {desktop::Frame::kObjectBar, desktop::Frame::kMenuBar}) {
        if (const Reference<desktop::XDispatch> dispatch = frame_->queryDispatch(empty, UString(bar), 0))
            dispatch->dispatch(empty, binding::Sequence());
    }
}

Reference<desktop::XDispatch> TwRoxController::queryDispatch(const desktop::Url& url, const UString& target, int32_t) {
    const osl::Guard lock(gui::Application::GetGlobalLock());
    TwTaskWindow* window = GetTaskWindow();
    if (window == nullptr) return {};
    TwDispatchRequest request(url.Complete);
    request.Target = target;
    // The caller's search flags are ignored; the window's dispatchers see the default ones.
    request.SearchFlags = TwDispatchRequest::kDefaultSearchFlags;
    TwCommandDispatcher* dispatcher = window->GetWindowProvider().QueryDispatch(request);
    if (dispatcher == nullptr) return {};
    return dispatcher->GetDesktopAdapter()->GetDispatch();
}

std::vector<Reference<desktop::XDispatch>> TwRoxController::QueryDispatches(
    const std::vector<TwDispatchDescriptor>& descriptors) {
    const osl::Guard lock(gui::Application::GetGlobalLock());
    std::vector<Reference<desktop::XDispatch>> answers(descriptors.size());
    // Each answer keeps its descriptor's index, with an empty reference where nothing dispatches.
    // Three descriptors are asked in the order 2, 1, 0; an empty list asks none. queryDispatch
    // takes the global lock again, so that lock must be recursive.
    for (size_t i = descriptors.size(); i-- > 0;)
        answers[i] = queryDispatch(descriptors[i].URL, descriptors[i].Target, descriptors[i].SearchFlags);
    return answers;
}

Reference<binding::XInterface> TwRoxController::GetScriptingModel() {
    const osl::Guard lock(gui::Application::GetGlobalLock());
    TwTaskWindow* window = GetTaskWindow();
    if (window == nullptr) return {};
    LocalDataView* view = window->GetLocalDataView().object;
    return TwHookRegistry::Get().MakeService(binding::Reference<XRemoteScheduleDataView>(view));
}

Reference<binding::XPropertyAccessor> TwRoxController::GetCalendarDescriptor() {
    const osl::Guard lock(gui::Application::GetGlobalLock());
    TwTaskWindow* window = GetTaskWindow();
    return window != nullptr ? window->GetCalendarDescriptor() : Reference<binding::XPropertyAccessor>();
}

Reference<binding::XPropertyAccessor> TwRoxController::GetPrintContext() {
    const osl::Guard lock(gui::Application::GetGlobalLock());
    Reference<binding::XPropertyAccessor> out;
    // The wrapper gets a clone, so the shared descriptor itself isn't handed out; release() gives
    // up ownership here.
    TwObject::Ptr copy = GetTwPrintContextDescriptor().Clone();
    TwPropertySet::GetWrapper(out, gui::Application::GetGlobalLock(), copy.release(), 1);
    return out;
}

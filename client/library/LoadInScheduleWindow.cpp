/*
 * Routes a component address to a schedule window. A form goes to the last focused window or,
 * without one, to the last of the open standalone windows; if there is none either, the dispatcher
 * opens the address and the window is looked up afterwards. Both ways then open the details pane.
 * Failures are logged and posted as a message, and the caller is told nothing.
 */
#include "client/library/LoadInScheduleWindow.h"

#include <string>

#include "client/frame/TwApplicationDispatcher.h"
#include "client/frame/TwCommandDispatcher.h"
#include "client/frame/TwComponentFactory.h"
#include "client/frame/TwFrame.h"
#include "client/frame/TwLastFocusedWindow.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/frame/TwStandardFrameSet.h"
#include "client/session/PostMessageBox.h"
#include "core/values/TwResId.h"
#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"

using binding::UString;

namespace {

// "$(TARGET) cannot be opened: $(REASON)."
constexpr uint16_t kCannotOpenText = 723;

// Told on a later turn: the loader runs from buttons and deliveries alike.
void TellNotOpened(const UString& address, const std::string& reason) {
    tools::Diagnose(tools::DiagnosticLevel::kWarning, "tw517tx", binding::Narrow(address) + ": " + reason);
    std::string text = binding::Narrow(TwResId(kCannotOpenText).LoadUString());
    const std::string field = "$(TARGET)";
    // Only the first field is replaced; a text without it is shown unchanged.
    if (const size_t at = text.find(field); at != std::string::npos) text.replace(at, field.size(), binding::Narrow(address));
    (void)PostMessageBox(gui::kMessageOk | gui::kMessageError, TextWithReason(text, reason), kCannotOpenText);
}

}  // namespace

void LoadInScheduleWindow(const UString& address, const UString& /*targetFrame*/, int32_t /*flags*/,
                          const std::vector<binding::NamedValue>& /*args*/) {
    if (FindComponentFactory(address) == nullptr) {
        TellNotOpened(address, "no part of the schedule opens such an address");
        return;
    }
    // The query is cut off before comparing, so the form address followed by "?a=1" still counts
    // as a form; without a "?" the whole address is compared.
    const int32_t question = address.Find(u'?');
    const bool form = (question < 0 ? address : address.Copy(0, question)) == UString(TwFrame::kFormular);
    TwFrame* root = TwLastFocusedWindow::Get();
    if (root == nullptr) {
        const std::vector<TwStandaloneWindow*> open = TwStandaloneWindow::GetOpenWindows();
        if (!open.empty()) root = open.back();
    }
    if (!form || root == nullptr) {
        TwApplicationDispatcher::Get().Execute(address);  // a window of its own
        // Other components are finished here; a form goes on, as its pane must still be opened.
        if (!form) return;
        const std::vector<TwStandaloneWindow*> open = TwStandaloneWindow::GetOpenWindows();
        // The dispatcher's call yields no result here, so an empty window list is the sign that
        // nothing opened.
        if (open.empty()) {
            TellNotOpened(address, "no schedule window could be opened");
            return;
        }
        root = open.back();
    } else {
        root->OpenComponent(address, UString(TwFrame::kBeamer), false);
    }
    // A hidden pane would keep the form out of sight.
    (void)DispatchCommand(&root->GetWindowProvider(), UString(TwStandardFrameSet::kOpenDetails));
}

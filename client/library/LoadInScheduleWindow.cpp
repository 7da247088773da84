#include "client/library/LoadInScheduleWindow.h"

#include "client/frame/TwApplicationDispatcher.h"
#include "client/frame/TwCommandDispatcher.h"
#include "client/frame/TwComponentFactory.h"
#include "client/frame/TwFrame.h"
#include "client/frame/TwLastFocusedWindow.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/frame/TwStandardFrameSet.h"
#include "platform/tools/diagnostics.h"

using binding::UString;

void LoadInScheduleWindow(const UString& address, const UString& /*targetFrame*/, int32_t /*flags*/,
                          const std::vector<binding::NamedValue>& /*args*/) {
    if (FindComponentFactory(address) == nullptr) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "tw517tx", "nothing here opens " + binding::Narrow(address));
        return;
    }
    const int32_t question = address.Find(u'?');
    const bool form = (question < 0 ? address : address.Copy(0, question)) == UString(TwFrame::kFormular);
    TwFrame* root = TwLastFocusedWindow::Get();
    if (root == nullptr) {
        const std::vector<TwStandaloneWindow*> open = TwStandaloneWindow::GetOpenWindows();
        if (!open.empty()) root = open.back();
    }
    if (!form || root == nullptr) {
        TwApplicationDispatcher::Get().Execute(address);  // a window of its own
        if (!form) return;
        const std::vector<TwStandaloneWindow*> open = TwStandaloneWindow::GetOpenWindows();
        if (open.empty()) return;
        root = open.back();
    } else {
        root->OpenComponent(address, UString(TwFrame::kBeamer), false);
    }
    // A hidden pane would keep the form out of sight.
    (void)DispatchCommand(&root->GetWindowProvider(), UString(TwStandardFrameSet::kOpenDetails));
}

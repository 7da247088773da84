#include "platform/gui/dialog.h"

#include <QDialog>
#include <QTimer>

#include <string>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

const char kPressOk[] = "!Ok";
const char kPressCancel[] = "!Cancel";
const char kWait[] = "!Wait";

// Runs one script step on an executing dialog; empty, or what went wrong.
std::string RunStep(Dialog& dialog, const std::string& step) {
    const Window window = dialog.GetWindow();
    if (step == kPressOk || step == kPressCancel) {
        const WindowKind wanted = step == kPressOk ? WindowKind::kOkButton : WindowKind::kCancelButton;
        for (QWidget* child : WidgetOf(window)->findChildren<QWidget*>()) {
            Window control = WindowOf(child);
            if (!control.IsEmpty() && control.GetKind() == wanted) {
                control.Click();
                return {};
            }
        }
        return "no button for " + step;
    }
    const size_t equals = step.find('=');
    if (equals == std::string::npos || equals == 0) return "malformed step '" + step + "'";
    return test::SetByName(window, std::string_view(step).substr(0, equals), std::string_view(step).substr(equals + 1));
}

}  // namespace

Dialog::Dialog(const Window& parent, uint32_t style) : window_(Window::Create(WindowKind::kDialog, parent, style)) {}

Dialog::~Dialog() {
    window_.Destroy();
}

int16_t Dialog::Execute() {
    auto* dialog = qobject_cast<QDialog*>(WidgetOf(window_));
    if (dialog == nullptr || executing_) return 0;
    if (test::IsEnabled()) {
        std::vector<std::string> steps;
        if (!test::detail::TakeDialogScript(steps)) {
            test::detail::LogDialog(window_.GetText(), "unscripted");
            return 0;
        }
        // The steps run as the first event of the modal loop; a script that
        // leaves the dialog open ends it with 0, so no test waits.
        QTimer::singleShot(0, dialog, [this, dialog, steps] {
            for (const std::string& step : steps) {
                if (!dialog->isVisible()) break;  // a step ended it
                if (step == kWait) return;        // the program ends it
                const std::string fault = RunStep(*this, step);
                if (!fault.empty()) {
                    test::detail::LogDialog(window_.GetText(), fault);
                    dialog->done(0);
                    return;
                }
            }
            if (dialog->isVisible()) {
                test::detail::LogDialog(window_.GetText(), "left open");
                dialog->done(0);
            }
        });
    }
    executing_ = true;
    int result = 0;
    {
        const BusyScope busy;
        const GlobalLockRelease letGo;  // the modal loop takes it per event
        result = dialog->exec();
    }
    executing_ = false;
    if (test::IsEnabled()) test::detail::LogDialog(window_.GetText(), "ended " + std::to_string(result));
    return static_cast<int16_t>(result);
}

void Dialog::End(int16_t result) {
    if (auto* dialog = qobject_cast<QDialog*>(WidgetOf(window_)); dialog != nullptr && executing_) dialog->done(result);
}

}  // namespace gui

#include "platform/gui/dialog.h"

#include <QDialog>
#include <QApplication>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/box_placement.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/tracking.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

const char kPressOk[] = "!Ok";
const char kPressCancel[] = "!Cancel";
const char kWait[] = "!Wait";
const char kPause[] = "!Pause=";
const char kGrab[] = "!Grab=";
const char kHide[] = "!Hide";  // the window goes away without an answer
const char kMouse[] = "!Mouse=";  // a click through the window system

// Why a dialog's loop ended without an answer.
const char kNoWindowText[] = "its window could not be made";
const char kOpenAlreadyText[] = "it is open already";
const char kUnscriptedText[] = "no answer was scripted for it";
const char kEndingText[] = "the program is ending";
const char kClosedUnansweredText[] = "it was closed before it was answered";

// Runs one script step on an executing dialog; empty, or what went wrong.
// The OK or Cancel button of a dialog's window; empty when it has none.
Window FindButton(const Window& window, WindowKind wanted) {
    for (QWidget* child : WidgetOf(window)->findChildren<QWidget*>()) {
        Window control = WindowOf(child);
        if (!control.IsEmpty() && control.GetKind() == wanted) return control;
    }
    return Window();
}

std::string RunStep(Dialog& dialog, const std::string& step) {
    const Window window = dialog.GetWindow();
    if (step == kPressOk || step == kPressCancel) {
        Window button = FindButton(window, step == kPressOk ? WindowKind::kOkButton : WindowKind::kCancelButton);
        if (button.IsEmpty()) return "no button for " + step;
        button.Click();
        return {};
    }
    if (step.rfind(kMouse, 0) == 0) {
        const std::string name = step.substr(std::strlen(kMouse));
        const Window button = name == "Ok"       ? FindButton(window, WindowKind::kOkButton)
                              : name == "Cancel" ? FindButton(window, WindowKind::kCancelButton)
                                                 : window.FindChild(name);
        QWidget* widget = WidgetOf(button);
        if (widget == nullptr) return "no button for " + step;
        const Point middle{widget->width() / 2, widget->height() / 2};
        test::SendSystemMouse(button, EventKind::kMouseButtonDown, middle, kMouseLeft);
        test::SendSystemMouse(button, EventKind::kMouseButtonUp, middle, kMouseLeft);
        return {};
    }
    if (step == kHide) {
        dialog.GetWindow().Show(false);
        return {};
    }
    if (step.rfind(kGrab, 0) == 0) {
        return test::Grab(window, step.substr(std::strlen(kGrab))) ? std::string() : "no picture written";
    }
    const size_t equals = step.find('=');
    // Any other button by its name ("!New"), pressed as a user would.
    if (equals == std::string::npos && step.size() > 1 && step[0] == '!') {
        return test::PressByName(window, step) ? std::string() : "no button for " + step;
    }
    if (equals == std::string::npos || equals == 0) return "malformed step '" + step + "'";
    return test::SetByName(window, std::string_view(step).substr(0, equals), std::string_view(step).substr(equals + 1));
}

// Runs the script's steps from from on an executing dialog.
void RunScript(Dialog& owner, QDialog* dialog, const std::vector<std::string>& steps, size_t from) {
    for (size_t at = from; at < steps.size(); ++at) {
        const std::string& step = steps[at];
        if (!dialog->isVisible()) return;  // a step ended it
        if (step == kWait) return;         // the program ends it
        if (step.rfind(kPause, 0) == 0) {
            // The person takes their time: the loop runs its events meanwhile.
            const int ms = std::atoi(step.c_str() + std::strlen(kPause));
            QTimer::singleShot(std::max(ms, 0), dialog,
                               [&owner, dialog, steps, at] { RunScript(owner, dialog, steps, at + 1); });
            return;
        }
        const std::string fault = RunStep(owner, step);
        if (!fault.empty()) {
            test::detail::LogDialog(owner.GetWindow().GetText(), fault);
            dialog->done(0);
            return;
        }
    }
    if (dialog->isVisible()) {
        test::detail::LogDialog(owner.GetWindow().GetText(), "left open");
        dialog->done(0);
    }
}

// The modeless dialogs shown and not yet closed; GUI thread.
std::vector<Dialog*>& OpenDialogs() {
    static std::vector<Dialog*> open;
    return open;
}

void Forget(Dialog* dialog) {
    std::vector<Dialog*>& open = OpenDialogs();
    open.erase(std::remove(open.begin(), open.end(), dialog), open.end());
}

}  // namespace

namespace test {

std::vector<Window> GetOpenDialogs() {
    std::vector<Window> windows;
    for (Dialog* dialog : OpenDialogs()) windows.push_back(dialog->GetWindow());
    return windows;
}

}  // namespace test

Dialog::Dialog(const Window& parent, uint32_t style) : window_(Window::Create(WindowKind::kDialog, parent, style)) {}

Dialog::~Dialog() {
    *alive_ = false;
    Forget(this);
    window_.Destroy();
}

bool Dialog::Show(EndHandler onEnd) {
    auto* dialog = qobject_cast<QDialog*>(WidgetOf(window_));
    if (dialog == nullptr || executing_ || shown_) return false;
    shown_ = true;
    OpenDialogs().push_back(this);
    const std::weak_ptr<bool> alive = alive_;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(dialog, &QDialog::finished, dialog,
                                   [this, alive, connection, onEnd = std::move(onEnd)](int result) {
        // One end per Show; Qt keeps this slot alive until it returns.
        QObject::disconnect(*connection);
        if (alive.expired() || !shown_) return;
        shown_ = false;
        Forget(this);
        if (test::IsEnabled()) test::detail::LogDialog(window_.GetText(), "ended " + std::to_string(result));
        // Told later: the handler may destroy the dialog, which must not
        // happen inside its own signal.
        const auto code = static_cast<int16_t>(result);
        QTimer::singleShot(0, qApp, [alive, onEnd, code] {
            if (!alive.expired() && onEnd) onEnd(code);
        });
    });
    dialog->setModal(false);
    PlaceOverProgramWindow(dialog);
    dialog->show();
    // A modal box waiting meanwhile blocks this one: it stays above and
    // active, so the box to answer first is the one in sight.
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != dialog) {
        modal->raise();
        modal->activateWindow();
    }
    return true;
}

int16_t Dialog::Execute() {
    answered_ = false;
    unanswered_.clear();
    auto* dialog = qobject_cast<QDialog*>(WidgetOf(window_));
    if (dialog == nullptr) {
        unanswered_ = kNoWindowText;
        return 0;
    }
    if (executing_) {
        unanswered_ = kOpenAlreadyText;
        return 0;
    }
    if (test::IsEnabled()) {
        std::vector<std::string> steps;
        if (!test::detail::TakeDialogScript(steps)) {
            test::detail::LogDialog(window_.GetText(), "unscripted");
            unanswered_ = kUnscriptedText;
            return 0;
        }
        // The steps run as the first event of the modal loop; a script that
        // leaves the dialog open ends it with 0, so no test waits.
        QTimer::singleShot(0, dialog, [this, dialog, steps] { RunScript(*this, dialog, steps, 0); });
    }
    executing_ = true;
    int result = 0;
    {
        // Every answer (a button, Escape, the frame's close, End) goes
        // through done(), which tells finished; a loop ended by a hide or by
        // the program's end does not.
        const QMetaObject::Connection heard =
            QObject::connect(dialog, &QDialog::finished, dialog, [this] { answered_ = true; });
        const BusyScope busy;
        const GlobalLockRelease letGo;  // the modal loop takes it per event
        CancelTracking();               // else its grab keeps the box's clicks
        PlaceOverProgramWindow(dialog);
        result = dialog->exec();
        QObject::disconnect(heard);
    }
    executing_ = false;
    if (!answered_) unanswered_ = Application::HasQuit() ? kEndingText : kClosedUnansweredText;
    if (test::IsEnabled()) {
        test::detail::LogDialog(window_.GetText(), answered_ ? "ended " + std::to_string(result) : "unanswered");
    }
    return static_cast<int16_t>(result);
}

void Dialog::End(int16_t result) {
    if (auto* dialog = qobject_cast<QDialog*>(WidgetOf(window_)); dialog != nullptr && (executing_ || shown_)) {
        dialog->done(result);
    }
}

}  // namespace gui

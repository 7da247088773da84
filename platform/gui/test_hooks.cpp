/*
 * Lets a test drive the GUI without a screen: it queues answers for dialogs, menus and message
 * boxes, sends made-up mouse, key and wheel input, and hands out logs of what happened. The test's
 * side pushes answers and takes logs; the functions in detail are the other side, taking an answer
 * and writing the record. Both meet in one Hooks object under a single lock, with a few atomics
 * beside it for plain flags and counters. Answers are used in the order they were queued, and
 * taking a log empties it. Enable must come before the application starts, because Qt reads its
 * settings then.
 */
#include "platform/gui/test_hooks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QStyle>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <stdlib.h>

#include <cstdlib>
#include <algorithm>
#include <charconv>
#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

#include "platform/gui/application.h"
#include "platform/gui/check_box.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/field.h"
#include "platform/gui/list_box.h"
#include "platform/gui/radio_button.h"
#include "platform/gui/scroll_bar.h"
#include "platform/gui/tab_control.h"
#include "platform/gui/tool_box.h"
#include "platform/gui/window.h"
#include "platform/gui/window_bridge.h"
#include "platform/gui/window_slot.h"
#include "platform/tools/diagnostics.h"

// Qt's own entry for input from the window system, which its test library
// uses too; the event is delivered before it returns.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

namespace gui::test {

namespace {

// One mutex covers every list, so a function can take an answer and log it as one step. The deques
// are queues, filled at the back and used from the front; the vectors are logs.
struct Hooks {
    std::mutex lock;
    std::deque<std::vector<std::string>> scripts;  // guarded by lock
    std::vector<DialogRecord> dialogs;             // guarded by lock
    std::deque<int16_t> answers;                   // guarded by lock
    std::vector<MessageBoxRecord> boxes;           // guarded by lock
    std::deque<detail::PopupScript> popupAnswers;  // guarded by lock
    std::vector<ShownMenuRow> shownMenuRows;       // guarded by lock
    std::vector<PopupRecord> popups;               // guarded by lock
    std::deque<std::string> fileAnswers;           // guarded by lock
    std::vector<FileDialogRecord> fileDialogs;     // guarded by lock
    std::vector<std::string> sounds;               // guarded by lock
};

// Built at the first call, which C++ makes thread-safe, and the same object each time, so the lock
// taken through one call guards what the next one returns.
Hooks& State() {
    static Hooks hooks;
    return hooks;
}

// These stand alone, with no list to agree with, so they are atomics read without the lock.
std::atomic<bool> g_enabled{false};
std::atomic<uint32_t> g_beeps{0};
std::atomic<uint64_t> g_lockWaits{0};
std::atomic<bool> g_busyHeld{false};
std::atomic<SoundDevice> g_soundDevice{SoundDevice::kEndsPlays};

// The runtime folder made for a test process, removed as it exits.
std::string& RuntimeFolder() {
    static std::string folder;
    return folder;
}

// Errors are dropped, as the process is ending and nobody could act on them.
void RemoveRuntimeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(RuntimeFolder(), ignored);
}

}  // namespace

// May be called again once it has succeeded: the settings are then skipped and only Start is
// called. If the application started without the hooks, it ends the process, since the environment
// set below would come too late.
void Enable() {
    if (Application::IsStarted() && !g_enabled) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "gui",
                        "the test hooks cannot be switched on: the application already started without them");
        std::abort();
    }
    if (!Application::IsStarted()) {
        // Read by Qt when the application is made.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // A fixed font resolution and no scaling keep pixel sizes from depending on the machine's
        // display settings.
        setenv("QT_FONT_DPI", "96", 1);
        setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        // A folder given from outside is kept; only an unset or empty variable gets a new one.
        if (runtime == nullptr || *runtime == '\0') {
            std::error_code error;
            std::string folder = (std::filesystem::temp_directory_path(error) / "tw-gui-XXXXXX").string();
            // mkdtemp writes the final name over the X characters in place, so folder holds the
            // real path afterwards. On failure the variable stays as it was and nothing is
            // registered for removal.
            if (!error && mkdtemp(folder.data()) != nullptr) {  // 0700
                setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
                RuntimeFolder() = folder;
                // Registered after the static string was built by the line above. Exit runs in
                // reverse order, so the handler still finds the string alive.
                std::atexit(RemoveRuntimeFolder);
            }
        }
        // Set before Start, so that code running inside Start already sees IsEnabled answer true.
        g_enabled = true;
    }
    Application::Start();
}

bool IsEnabled() {
    return g_enabled;
}

// One call makes the script for one dialog; TakeDialogScript removes them in the same order.
void ScriptDialog(std::vector<std::string> steps) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().scripts.push_back(std::move(steps));
}

std::vector<DialogRecord> TakeDialogLog() {
    std::lock_guard<std::mutex> guard(State().lock);
    // Moves the log out and leaves an empty one in a single step under the lock, so no record is
    // lost or handed out twice.
    return std::exchange(State().dialogs, {});
}

// Scripts still queued; more than 0 at the end of a test means fewer dialogs took one than were
// planned.
size_t GetUnusedScripts() {
    std::lock_guard<std::mutex> guard(State().lock);
    return State().scripts.size();
}

uint32_t GetBeepCount() {
    return g_beeps;
}

// True means that the control was found and Click was called, not that the click had an effect.
bool PressByName(const Window& root, std::string_view name) {
    Window control = root.FindChild(name);
    if (control.IsEmpty()) return false;
    control.Click();
    return true;
}

std::vector<std::string> TakeSoundLog() {
    std::lock_guard<std::mutex> guard(State().lock);
    return std::exchange(State().sounds, {});
}

void SetSoundDevice(SoundDevice device) {
    g_soundDevice = device;
}

// Each answer serves one message box. With none queued, LogMessageBox returns its caller's
// fallback.
void AnswerMessageBox(int16_t answer) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().answers.push_back(answer);
}

void AnswerPopup(uint16_t id) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().popupAnswers.push_back({.id = id});
}

// Shares its queue with AnswerPopup, so mixed calls are used up in the order they were made.
void TypeInPopup(std::vector<uint16_t> keys, std::string grab) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().popupAnswers.push_back({.typed = true, .keys = std::move(keys), .grab = std::move(grab)});
}

std::vector<ShownMenuRow> TakeShownMenuRows() {
    std::lock_guard<std::mutex> guard(State().lock);
    return std::exchange(State().shownMenuRows, {});
}

std::vector<PopupRecord> TakePopupLog() {
    std::lock_guard<std::mutex> guard(State().lock);
    return std::exchange(State().popups, {});
}

std::vector<MessageBoxRecord> TakeMessageBoxLog() {
    std::lock_guard<std::mutex> guard(State().lock);
    return std::exchange(State().boxes, {});
}

void HoldBusy(bool hold) {
    g_busyHeld.store(hold);
}

void AnswerFileDialog(std::string path) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().fileAnswers.push_back(std::move(path));
}

std::vector<FileDialogRecord> TakeFileDialogLog() {
    std::lock_guard<std::mutex> guard(State().lock);
    return std::exchange(State().fileDialogs, {});
}

void MoveFocus(const Window& window) {
    QWidget* w = WidgetOf(window);
    if (w == nullptr) return;
    // The top window is made active first, because a widget holds the keyboard focus only in the
    // active window.
    QApplication::setActiveWindow(w->window());
    w->setFocus(Qt::OtherFocusReason);
}

void SetDoubleClickTime(uint32_t milliseconds) {
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(static_cast<int>(milliseconds));
}

void UseStandardStyle() {
    QApplication::setPalette(QApplication::style()->standardPalette());
}

namespace {

// Modifiers and mouse buttons are separate bits of the same code, so the senders pass one code
// both here and to QtButtons.
Qt::KeyboardModifiers QtModifiers(uint16_t code) {
    Qt::KeyboardModifiers m;
    if (code & kModShift) m |= Qt::ShiftModifier;
    if (code & kModControl) m |= Qt::ControlModifier;
    if (code & kModAlt) m |= Qt::AltModifier;
    return m;
}

Qt::MouseButtons QtButtons(uint16_t code) {
    Qt::MouseButtons b;
    if (code & kMouseLeft) b |= Qt::LeftButton;
    if (code & kMouseMiddle) b |= Qt::MiddleButton;
    if (code & kMouseRight) b |= Qt::RightButton;
    return b;
}

}  // namespace

namespace {

// The Qt type, changed button and held buttons of a mouse input; false for
// another kind.
struct MouseInput {
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons;
};

// Turns code into Qt's pair of changed button and held buttons. For a release with left and right
// in code, left is the changed button and only right stays held; for a press both count as held.
// On false input may be half filled and must not be used.
bool ToMouseInput(EventKind kind, uint16_t code, uint16_t clicks, MouseInput& input) {
    input.buttons = QtButtons(code);
    // The lowest button in code is the one pressed or released.
    const Qt::MouseButton changed = (code & kMouseLeft)     ? Qt::LeftButton
                                    : (code & kMouseMiddle) ? Qt::MiddleButton
                                    : (code & kMouseRight)  ? Qt::RightButton
                                                            : Qt::NoButton;
    if (kind == EventKind::kMouseButtonDown) {
        // Any count from 2 up becomes a double click, as Qt has no event type for a third click.
        input.type = clicks >= 2 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress;
        input.button = changed;
    } else if (kind == EventKind::kMouseButtonUp) {
        input.type = QEvent::MouseButtonRelease;
        input.button = changed;
        // Qt leaves the released button out of the held ones, while code still names it.
        input.buttons &= ~Qt::MouseButtons(changed);  // no longer held
    } else if (kind != EventKind::kMouseMove) {
        return false;
    }
    return true;
}

}  // namespace

// Delivers straight to the widget of window, whatever covers it and even if it was never shown.
// The event has been handled when this returns.
void SendMouse(const Window& window, EventKind kind, Point at, uint16_t code, uint16_t clicks) {
    QWidget* w = WidgetOf(window);
    MouseInput input;
    if (w == nullptr || !ToMouseInput(kind, code, clicks, input)) return;
    const QPointF local(at.x, at.y);
    const QPointF global = w->mapToGlobal(local);
    QMouseEvent event(input.type, local, local, global, input.button, input.buttons, QtModifiers(code));
    QCoreApplication::sendEvent(w, &event);
}

// Unlike SendMouse, this enters where the window system's input does, so Qt itself chooses the
// receiving widget, with open popups and mouse grabs taken into account. The click count is fixed
// at 1.
void SendSystemMouse(const Window& window, EventKind kind, Point at, uint16_t code) {
    QWidget* w = WidgetOf(window);
    MouseInput input;
    if (w == nullptr || !ToMouseInput(kind, code, 1, input)) return;
    QWidget* top = w->window();
    QWindow* handle = top->windowHandle();
    if (handle == nullptr) return;  // never shown: no input reaches it
    const QPointF global = w->mapToGlobal(QPointF(at.x, at.y));
    // Timestamps apart, so two clicks never make a double click.
    static int timestamp = 0;
    timestamp += 1000;
    // The position must be relative to the top window that owns the handle, not to w, hence the
    // way through global coordinates.
    qt_handleMouseEvent(handle, handle->mapFromGlobal(global), global, input.buttons, input.button, input.type,
                        QtModifiers(code), timestamp);
}

void SendMouseLeave(const Window& window) {
    QWidget* w = WidgetOf(window);
    if (w == nullptr) return;
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(w, &event);
}

// Clicks what really lies at the point, which may be a child of window or something covering it,
// and answers the window that was hit, so a test can notice a covered control.
Window ClickWhereShown(const Window& window, Point point) {
    QWidget* w = WidgetOf(window);
    if (w == nullptr) return Window();
    QWidget* top = w->window();
    const QPoint at = w->mapTo(top, QPoint(point.x, point.y));
    QWidget* target = top->childAt(at);
    // No child lies there, so the top window itself takes the click.
    if (target == nullptr) target = top;
    const QPointF local = target->mapFrom(top, at);
    const QPointF global = top->mapToGlobal(QPointF(at));
    // The press may destroy the target. The release is then not sent, and the answer is empty.
    const QPointer<QWidget> alive(target);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        if (alive.isNull()) break;
        QMouseEvent event(type, local, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    // The widget hit may be an inner part of a control with no window of its own, so the search
    // climbs to the nearest parent that has one.
    for (QWidget* hit = alive.data(); hit != nullptr; hit = hit->parentWidget()) {
        if (const Window found = WindowOf(hit); !found.IsEmpty()) return found;
    }
    return Window();
}

void SendKey(const Window& window, uint16_t code, char32_t character) {
    QWidget* w = WidgetOf(window);
    if (w == nullptr) return;
    const int qtKey = WindowBridge::QtKey(code);
    // Keys that type nothing come with character 0 and get an empty text.
    const QString text = character != 0 ? QString::fromUcs4(&character, 1) : QString();
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, qtKey, QtModifiers(code), text);
        QCoreApplication::sendEvent(w, &event);
    }
}

void SendWheel(const Window& window, Point at, int32_t steps, uint16_t modifiers) {
    QWidget* w = WidgetOf(window);
    if (w == nullptr) return;
    const QPointF local(at.x, at.y);
    // Qt counts 120 for one notch of the wheel, so 3 steps give 360. The clamp keeps the product
    // at 12000000 or less, well within int.
    QWheelEvent event(local, w->mapToGlobal(local), QPoint(), QPoint(0, std::clamp(steps, -100000, 100000) * 120), Qt::NoButton,
                      QtModifiers(modifiers), Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &event);
}

namespace {

template <typename Number>
bool ParseNumber(std::string_view text, Number& number) {
    // The whole text must be the number: "12" passes, while "12a", " 12" and an empty text fail.
    // For a uint16_t, "70000" is out of range and fails as well. After a failure number may still
    // have been written ("12a" leaves 12), so test the result first.
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, number);
    return !text.empty() && error == std::errc() && at == end;
}

// Empty, or why the control did not take value.
std::string Give(Window& control, std::string_view value) {
    // Each reason is worded to follow "control 'name' " in SetByName's report.
    const char* kRefused = "refused the value";
    // Checked before the kind, so a disabled control refuses every value, as it would a user's
    // input.
    if (!control.IsEnabled()) return "is disabled";
    switch (control.GetKind()) {
        case WindowKind::kEdit:
        case WindowKind::kMultiLineEdit:
        case WindowKind::kComboBox:
            // The style bars edits only; a combo box that has it still takes the value.
            if ((control.GetStyle() & kStyleReadOnly) != 0 && control.GetKind() != WindowKind::kComboBox) {
                return "is read-only";
            }
            // Compares lengths in Qt's UTF-16 units, the ones maxLength counts: "ä" is two bytes
            // in value but one unit here. A widget that is no QLineEdit gives null and skips the
            // check.
            if (auto* edit = qobject_cast<QLineEdit*>(WidgetOf(control));
                edit != nullptr && QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())).size() > edit->maxLength()) {
                return "is too short for the value";  // an edit would cut it
            }
            control.SetText(value);
            return {};
        case WindowKind::kNumericField:
        case WindowKind::kDateField:
        case WindowKind::kTimeField: return Field::From(control).Enter(value) ? "" : kRefused;
        case WindowKind::kCheckBox: {
            if (value != "0" && value != "1") return kRefused;
            // Clicks only when the state differs, so giving the present value does not toggle the
            // box.
            if (CheckBox::From(control).IsChecked() != (value == "1")) control.Click();
            return {};
        }
        case WindowKind::kRadioButton:
            // Clicking can only switch a radio button on, so "0" is refused.
            if (value != "1") return kRefused;
            control.Click();
            return {};
        case WindowKind::kListBox: return ListBox::From(control).Pick(value) ? "" : kRefused;
        case WindowKind::kTabControl: {
            uint16_t id = 0;
            // An id that is no number or does not fit 16 bits is refused before the control is
            // asked.
            return ParseNumber(value, id) && TabControl::From(control).ActivatePage(id) ? "" : kRefused;
        }
        case WindowKind::kToolBox: {
            uint16_t id = 0;
            return ParseNumber(value, id) && ToolBox::From(control).SelectItem(id) ? "" : kRefused;
        }
        case WindowKind::kScrollBar: {
            int32_t pos = 0;
            return ParseNumber(value, pos) && ScrollBar::From(control).DragTo(pos) ? "" : kRefused;
        }
        default: return "takes no value";
    }
}

}  // namespace

// Returns an empty string on success. Otherwise the report reads like "no control named 'ok'" or
// "control 'ok' is disabled". The root itself may be the control meant, which FindChild alone is
// not relied on to find; an empty name never picks the root this way.
std::string SetByName(const Window& root, std::string_view name, std::string_view value) {
    Window control = root.GetName() == name && !name.empty() ? root : root.FindChild(name);
    std::string report;
    if (control.IsEmpty()) {
        report = "no control named '";
    } else {
        const std::string fault = Give(control, value);
        if (fault.empty()) return fault;
        report = "control '";
        report.append(name).append("' ").append(fault);
        return report;
    }
    report.append(name).push_back('\'');
    return report;
}

// False also when the window refuses: close answers whether the close event was accepted.
bool RequestClose(const Window& window) {
    QWidget* w = WidgetOf(window);
    return w != nullptr && w->close();
}

// Draws the widget into a picture of its own, so no screen is needed. False when there is no
// widget or the file cannot be written.
bool Grab(const Window& window, const std::string& path) {
    QWidget* w = WidgetOf(window);
    return w != nullptr && w->grab().save(QString::fromStdString(path), "PNG");
}

uint64_t GetGlobalLockWaits() {
    return g_lockWaits;
}

// Gives the window's rectangle within top twice: in full, and cut to what its parents let through.
// A window of 100 by 20 at (0, 90) in a top of 80 by 100 has the full size in the first and 80 by
// 10 in the second. Both are empty when window is hidden or not inside top. Siblings lying over it
// are not considered.
Placement PlaceIn(const Window& window, const Window& top) {
    QWidget* w = WidgetOf(window);
    QWidget* t = WidgetOf(top);
    if (w == nullptr || t == nullptr || !w->isVisible() || (w != t && !t->isAncestorOf(w))) return {};
    QRect whole(QPoint(0, 0), w->size());
    QRect shown = whole;
    for (QWidget* p = w; p != t; p = p->parentWidget()) {
        whole.translate(p->pos());
        shown.translate(p->pos());
        // Cut after the shift, because the parent's rect is in the parent's own coordinates, which
        // shown has just moved into.
        shown &= p->parentWidget()->rect();
    }
    const auto toRect = [](const QRect& r) {
        // Cut away completely, a QRect may have a negative size; that becomes the plain empty
        // Rect.
        return r.isEmpty() ? Rect{} : Rect::FromPosSize({r.x(), r.y()}, {r.width(), r.height()});
    };
    return {toRect(whole), toRect(shown)};
}

// Measures how far the cursor travels from the start of the text to its end. For a text 100 pixels
// wide, cursor positions 2 and 102 differ by 100, so all of it shows; if the text had to scroll
// and the end lies at 58, the difference is 56 and the answer false. Controls that are no
// QLineEdit answer false.
bool ShowsTextWhole(const Window& window) {
    auto* edit = qobject_cast<QLineEdit*>(WidgetOf(window));
    if (edit == nullptr) return false;
    // The text as drawn, which in a password field is the mask and not the content, so the width
    // fits what the cursor passes over.
    const QString text = edit->displayText();
    const int kept = edit->cursorPosition();
    // Drawing scrolls the text so the cursor shows; with the cursor at the
    // end it moved by the text's whole width only when nothing scrolled.
    edit->setCursorPosition(0);
    (void)edit->grab();
    const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
    edit->setCursorPosition(static_cast<int>(text.size()));
    (void)edit->grab();
    const int end = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
    edit->setCursorPosition(kept);
    return end - start == edit->fontMetrics().horizontalAdvance(text);
}

namespace detail {

// False when nothing is queued, with steps left as it was.
bool TakeDialogScript(std::vector<std::string>& steps) {
    std::lock_guard<std::mutex> guard(State().lock);
    if (State().scripts.empty()) return false;
    steps = std::move(State().scripts.front());
    State().scripts.pop_front();
    return true;
}

void LogDialog(std::string title, std::string outcome) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().dialogs.push_back({std::move(title), std::move(outcome)});
}

void CountBeep() {
    ++g_beeps;
}

void LogSound(std::string what) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().sounds.push_back(std::move(what));
}

SoundDevice GetSoundDevice() {
    return g_soundDevice;
}

void CountGlobalLockWait() {
    ++g_lockWaits;
}

// The box is logged whether or not an answer waits. Both happen under one lock, so boxes from
// several threads pair with answers in the order they are logged.
int16_t LogMessageBox(MessageBoxRecord record, int16_t fallback) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().boxes.push_back(std::move(record));
    if (State().answers.empty()) return fallback;
    const int16_t answer = State().answers.front();
    State().answers.pop_front();
    return answer;
}

// With an empty queue the script is a default one, so the caller needs no separate sign for
// "nothing planned".
PopupScript TakePopupScript() {
    std::lock_guard<std::mutex> guard(State().lock);
    if (State().popupAnswers.empty()) return {};
    PopupScript script = std::move(State().popupAnswers.front());
    State().popupAnswers.pop_front();
    return script;
}

void LogShownMenuRows(std::vector<ShownMenuRow> rows) {
    std::lock_guard<std::mutex> guard(State().lock);
    // Replaces the rows instead of adding to them: TakeShownMenuRows gives only those logged last.
    State().shownMenuRows = std::move(rows);
}

bool IsBusyHeld() {
    return g_busyHeld.load();
}

// Without a queued answer the path is empty. The record is written in either case and holds the
// path handed back, so the log shows which dialogs had no answer.
std::string TakeFileDialogAnswer(uint32_t style, const std::string& filter, const std::string& title) {
    std::lock_guard<std::mutex> guard(State().lock);
    std::string path;
    if (!State().fileAnswers.empty()) {
        path = std::move(State().fileAnswers.front());
        State().fileAnswers.pop_front();
    }
    State().fileDialogs.push_back({style, path, filter, title});
    return path;
}

void LogPopup(std::vector<MenuItemRecord> items, uint16_t chosen) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().popups.push_back({std::move(items), chosen});
}

}  // namespace detail

}  // namespace gui::test

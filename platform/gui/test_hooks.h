// Hooks for tests of the GUI and of everything drawn on it. They are inert
// until a test calls Enable; nothing switches them on from the environment.
// With them on, the application runs offscreen with one fixed font and DPI
// (so texts and form units measure alike everywhere), modal dialogs follow
// scripts instead of waiting for a user, and beeps and message boxes are
// recorded instead of shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/event.h"
#include "platform/gui/geometry.h"

namespace gui {

class Window;

namespace test {

// Switches the hooks on and starts the application; a test main calls it
// before anything starts the application, on its main thread. Called again
// it does nothing; called after the application started without the hooks
// it is refused loudly (reported, then the process aborts), since dialogs
// would then wait for a user.
void Enable();
bool IsEnabled();

// Gives the control named name inside root (or root itself) value as a
// user would, so the control's handlers run as for the user: the text of an
// edit or combo box; the number, date (YYYYMMDD) or time (HHMMSShh) of a
// field, "" emptying it; "1" or "0" for a check box and "1" for a radio
// button; the entry text of a list box; the page id of a tab control; the
// item id of a tool box; the thumb position of a scroll bar. Empty when
// done, else what failed; a value the control refuses (a field beeps) leaves
// it as it was. A failure never quotes the value: it may be a password.
std::string SetByName(const Window& root, std::string_view name, std::string_view value);

// Queues the steps for the next modal dialog that executes. A step is
// "name=value" (SetByName on the dialog) or a press: "!Ok" or "!Cancel",
// or the button of that name for any other "!Name"; "!Mouse=Ok",
// "!Mouse=Cancel" or "!Mouse=Name" clicks that button in its middle with
// SendSystemMouse, so grabs and blocked windows count; "!Pause=MS" lets the
// loop run its events for MS milliseconds before the next step, as a person
// taking their time; "!Grab=PATH" writes a PNG of the dialog as shown
// there; "!Hide" takes the window away without an answer, as a loop
// ended from outside. The steps run inside the dialog's modal loop; a
// failed step ends it, and so does running out of steps, unless the last
// one run is "!Wait": the dialog then stays up until the program ends it.
void ScriptDialog(std::vector<std::string> steps);
// What happened to each executed dialog: its title and "ended N",
// "unscripted" (ended at once with 0), or a failed step / "left open".
struct DialogRecord {
    std::string title;
    std::string outcome;
};
std::vector<DialogRecord> TakeDialogLog();
// Scripts not yet taken by a dialog.
size_t GetUnusedScripts();

uint32_t GetBeepCount();

// The modeless dialogs open now, in the order they were shown.
std::vector<Window> GetOpenDialogs();
// Clicks the button named name inside root as a user would; false when
// there is none.
bool PressByName(const Window& root, std::string_view name);

// Sounds played: each file's path.
std::vector<std::string> TakeSoundLog();
// The audio device sounds play on under the hooks, in place of the
// machine's: kEndsPlays ends each play at the next event (the
// default); kNone is no device at all, so each sound beeps instead;
// kNeverEnds takes a play and never reports its end, as a device that
// hangs does.
enum class SoundDevice { kEndsPlays, kNone, kNeverEnds };
void SetSoundDevice(SoundDevice device);

// Message boxes shown: resource id of the text (0 when none), text, style,
// title, and where a box asked for on the GUI thread without an owner opens
// over the program's window (empty when Qt places it).
struct MessageBoxRecord {
    uint16_t resId;
    std::string text;
    uint32_t style;
    std::string title = {};
    Rect placed = {};
};
// The answer of the next message box; without one a box gets its default.
void AnswerMessageBox(int16_t answer);
std::vector<MessageBoxRecord> TakeMessageBoxLog();

// The next popup menu that runs answers id at once (0: the user let go);
// without an answer it answers 0. Each popup is logged with its items,
// submenus' items right after their item, and the id it answered (0 also
// when the scripted item was missing or disabled).
struct MenuItemRecord {
    uint16_t id;
    std::string command;
    bool enabled;
    bool checked;
    uint16_t depth;  // 0 for the popup's own items
    bool operator==(const MenuItemRecord&) const = default;
};
struct PopupRecord {
    std::vector<MenuItemRecord> items;
    uint16_t chosen;
};
void AnswerPopup(uint16_t id);
std::vector<PopupRecord> TakePopupLog();
// The next popup menu that runs is shown as a user sees it and gets keys,
// one after another, from the keyboard handling a user's keys meet: each a
// key code of event.h, a letter typing its lower-case character. It
// answers what they chose, 0 when nothing (the popup then closes), and is
// logged as a scripted one is. With grab set, a PNG of the popup as shown
// before the keys is written there, and its rows are kept for
// TakeShownMenuRows.
void TypeInPopup(std::vector<uint16_t> keys, std::string grab = {});
// The rows the last grabbed popup showed: the label as drawn (its mnemonic
// marked with "&") and where it lies in the grab; a separator's label is
// empty.
struct ShownMenuRow {
    std::string label;
    Rect rect;
    bool separator;
};
std::vector<ShownMenuRow> TakeShownMenuRows();

// Holds Application::IsBusy true (a modal loop running) until released.
void HoldBusy(bool hold);

// The answer of the next file dialog: the chosen path, or empty for a
// cancel. Without an answer a file dialog is cancelled.
void AnswerFileDialog(std::string path);
// Each file dialog run: its style and what it answered.
struct FileDialogRecord {
    uint32_t style;
    std::string path;
    std::string filter = {};
    std::string title = {};
};
std::vector<FileDialogRecord> TakeFileDialogLog();

// Gives window the focus even though no offscreen window is ever active.
void MoveFocus(const Window& window);
// Sets the system's double-click time, as a desktop's mouse settings do.
void SetDoubleClickTime(uint32_t milliseconds);
// The colours a plain desktop without a theme gives the application (the
// style's own palette) in place of the tests' fixed ones, until
// Settings::ApplyFixed.
void UseStandardStyle();

// Input as a user would give it, delivered to window at once (offscreen no
// pointer or keyboard reaches a window). kind is kMouseMove,
// kMouseButtonDown or kMouseButtonUp; code holds the buttons and modifiers
// (for a press or release, its lowest button is the one that changed);
// clicks 2 makes a press a double click. Nothing happens on an empty handle.
void SendMouse(const Window& window, EventKind kind, Point at, uint16_t code, uint16_t clicks = 1);
// The same input as the window system hands it over: to the top window
// under it, and from there to the window holding the mouse grab, if any; a
// window blocked by a modal box drops it.
void SendSystemMouse(const Window& window, EventKind kind, Point at, uint16_t code);
// The pointer leaves window as a user's would.
void SendMouseLeave(const Window& window);
// A left click at a point of window (its pixels) where it shows, received by
// whatever window lies on top there, as a user's click would be; the window
// that got it (the nearest of ours), empty when none did.
Window ClickWhereShown(const Window& window, Point at);
// A key pressed and released as a user would: code is a key code with its
// modifiers (event.h), character the text it types (0 for none). Return in
// a field takes its entry.
void SendKey(const Window& window, uint16_t code, char32_t character = 0);
// steps notches of the wheel, away from the user when positive.
void SendWheel(const Window& window, Point at, int32_t steps, uint16_t modifiers = 0);
// Asks the window to close as its frame's close box would; true when it
// closed (was hidden).
bool RequestClose(const Window& window);

// Drags bar index of a split window (the bar below item index) by dy
// pixels, down when positive, as a user would; false when there is no such
// bar.
[[nodiscard]] bool MoveSplit(const Window& split, uint16_t index, int32_t dy);
// Presses the item at pos of a top window's menu bar as a user would: an
// item with a submenu runs it as a popup (answered as AnswerPopup says),
// another item is chosen. False when there is no such enabled item.
[[nodiscard]] bool ClickMenuBar(const Window& top, uint16_t pos);

// Writes a PNG of the window as drawn offscreen; false when the window is
// gone or the file cannot be written.
[[nodiscard]] bool Grab(const Window& window, const std::string& path);

// Where window lies in top's pixels, and the part of it a person sees
// there: its rectangle cut by every window it lies in. Both empty when it is
// hidden or top is none of its ancestors.
struct Placement {
    Rect whole;
    Rect shown;
};
Placement PlaceIn(const Window& window, const Window& top);

// True when an edit or field shows its whole text: it fits beside the
// field's buttons, nothing cut or scrolled aside. False for other windows.
bool ShowsTextWhole(const Window& window);

// How often the GUI thread found the global lock held by another thread.
uint64_t GetGlobalLockWaits();

// Used by the layer itself.
namespace detail {
// The next dialog script; false when none is queued.
bool TakeDialogScript(std::vector<std::string>& steps);
void LogDialog(std::string title, std::string outcome);
void CountBeep();
void LogSound(std::string what);
SoundDevice GetSoundDevice();
void CountGlobalLockWait();
// Logs a message box; its scripted answer, else fallback.
int16_t LogMessageBox(MessageBoxRecord record, int16_t fallback);
// The script of the next popup: an id to answer, or keys to type.
struct PopupScript {
    uint16_t id = 0;
    bool typed = false;
    std::vector<uint16_t> keys;
    std::string grab;
};
PopupScript TakePopupScript();
void LogShownMenuRows(std::vector<ShownMenuRow> rows);
bool IsBusyHeld();
// The scripted answer of a file dialog (empty: cancelled), logged.
std::string TakeFileDialogAnswer(uint32_t style, const std::string& filter = {}, const std::string& title = {});
void LogPopup(std::vector<MenuItemRecord> items, uint16_t chosen);
}  // namespace detail

}  // namespace test
}  // namespace gui

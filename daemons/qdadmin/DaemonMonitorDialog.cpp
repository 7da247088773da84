/*
 * Shows a DaemonMonitor's daemons in a modal window and turns button clicks into commands for the
 * selected one. The constructor loads the texts, makes the controls, lays them out by those texts,
 * fills the list and registers as an observer. State changes come in through DaemonChanged, which
 * rewrites the list entry and, for the selected daemon, resets the buttons; clicks go out through
 * Command, and their effect returns by that same path. Refusals gather in failures_ until a posted
 * event shows them together. A daemon's index in the monitor is also its list position, and both
 * directions rely on that.
 */
#include "daemons/qdadmin/DaemonMonitorDialog.h"

#include "daemons/manager/DaemonMessage.h"
#include "daemons/manager/ManagerLog.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/gui/output_device.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

constexpr std::string_view kTitle = "Quorvel Daemons";
constexpr std::string_view kAdministration = " - Administration";
constexpr std::string_view kMonitor = " - Monitor";

struct ControlRow {
    uint16_t id;
    gui::WindowKind kind;
    const char* name;
    const char* text;
};
// Parallel to buttons_: row i describes buttons_[i]. The order counts, as Arrange leaves the wider
// gap after row 0 and UpdateButtons starts at row 1, so Properties has to stay first. A further
// row also needs a larger buttons_ and a place among the labels Arrange measures.
constexpr ControlRow kButtons[] = {
    {DaemonMonitorDialog::kProperties, gui::WindowKind::kPushButton, "Properties", "P~roperties..."},
    {DaemonMonitorDialog::kStart, gui::WindowKind::kPushButton, "Start", "~Start"},
    {DaemonMonitorDialog::kStop, gui::WindowKind::kPushButton, "Stop", "S~top"},
    {DaemonMonitorDialog::kPause, gui::WindowKind::kPushButton, "Pause", "~Pause"},
    {DaemonMonitorDialog::kContinue, gui::WindowKind::kPushButton, "Continue", "~Continue"},
};
// Kept out of kButtons because the loops over that table disable their buttons, while this one
// stays usable in any state.
constexpr ControlRow kCloseRow{DaemonMonitorDialog::kClose, gui::WindowKind::kOkButton, "Close", "Close"};
constexpr ControlRow kListRow{DaemonMonitorDialog::kList, gui::WindowKind::kListBox, "Daemons", ""};
constexpr ControlRow kStateRow{DaemonMonitorDialog::kStateLine, gui::WindowKind::kFixedText, "State", ""};

// Pixels. The smallest sizes keep short texts from a cramped dialog; the
// room around a text is what a button's frame and a list's frame, entry
// margin and scroll bar take.
constexpr int32_t kMargin = 10;
constexpr int32_t kMinButtonWidth = 90;
constexpr int32_t kMinButtonHeight = 24;
constexpr int32_t kButtonRoom = 24;
constexpr int32_t kButtonStep = 6;
constexpr int32_t kMinListWidth = 240;
constexpr int32_t kMinListHeight = 200;
constexpr int32_t kListRoom = 36;
constexpr int32_t kLineRoom = 8;

// The tab stop is added to whatever style the caller passes, so the state line's fixed text gets
// it too.
gui::Window Make(const gui::Window& parent, const ControlRow& row, uint32_t style = 0) {
    gui::Window control = gui::Window::Create(row.kind, parent, style | gui::kStyleTabStop);
    control.SetName(row.name);
    control.SetText(row.text);
    return control;
}

}  // namespace

DaemonMonitorDialog::DaemonMonitorDialog(DaemonMonitor& monitor, const tools::ResourceManager* strings)
    : monitor_(monitor), dialog_(gui::Window(), 0) {
    gui::Window window = dialog_.GetWindow();
    window.SetText(std::string(kTitle) + " (" + monitor_.GetHostName() + ")" +
                   std::string(monitor_.IsAdministrator() ? kAdministration : kMonitor));

    // Has to come before Arrange, which measures these texts. String id 200 lands in
    // stateTexts_[0] and id 207 in stateTexts_[7]; StateText undoes the same offset.
    if (strings != nullptr) {
        statePrefix_ = strings->LoadString(kStatePrefixText).str();
        for (uint16_t id = kFirstStateText; id <= kLastStateText; ++id) {
            stateTexts_[id - kFirstStateText] = strings->LoadString(id).str();
        }
    }

    // The size given here is provisional; Arrange sets the final one once the other controls
    // exist.
    list_ = gui::ListBox::From(Make(window, kListRow));
    list_.SetPosSize(kMargin, kMargin, kMinListWidth, kMinListHeight);
    // Rewriting an entry moves the selection for a moment: only the user's
    // choices count.
    list_.SetSelectHandler([this] {
        if (!rewriting_) UpdateButtons();
    });
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        buttons_[i] = Make(window, kButtons[i]);
        // Nothing is selected yet, so no command applies. UpdateButtons enables the command
        // buttons later, but leaves Properties as it is set here.
        buttons_[i].Enable(false);
        const uint16_t id = kButtons[i].id;
        // The properties button (30) has no action.
        if (id != kProperties) buttons_[i].SetClickHandler([this, id] { Command(id); });
    }
    stateLine_ = Make(window, kStateRow);
    close_ = Make(window, kCloseRow, gui::kStyleDefaultButton);
    close_.SetClickHandler([this] { dialog_.End(1); });
    Arrange();

    // The bare names go in first so that each daemon already has its position when UpdateEntry
    // replaces it with the text that carries the state. Monitor and dialog share the GUI thread,
    // so no tick can come between filling the list and registering.
    for (uint32_t i = 0; i < monitor_.GetCount(); ++i) list_.InsertEntry(monitor_.GetName(i));
    monitor_.AddObserver(this);
    for (uint32_t i = 0; i < monitor_.GetCount(); ++i) UpdateEntry(i);
}

DaemonMonitorDialog::~DaemonMonitorDialog() {
    // Leaving the observers comes first, so that no new refusal can post an event. An event still
    // waiting is then withdrawn, because its handler holds this dialog's pointer and would run
    // after the dialog is gone.
    monitor_.RemoveObserver(this);
    if (tellEvent_ != 0) (void)gui::Application::RemoveUserEvent(tellEvent_);
}

gui::Window DaemonMonitorDialog::GetControl(uint16_t id) const {
    switch (id) {
        case kClose: return close_;
        case kList: return list_;
        case kStateLine: return stateLine_;
        default: break;
    }
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        if (kButtons[i].id == id) return buttons_[i];
    }
    return {};
}

// Works in two passes: the widest and highest texts fix one common button size and the list's
// width, then the controls are placed from the top left. Needs all controls made and the state
// texts loaded. With short texts the minimums hold: the list is 240 wide, the button column starts
// at 10 + 240 + 10 = 260, and the window becomes 260 + 90 + 10 = 360 wide.
void DaemonMonitorDialog::Arrange() {
    gui::Window window = dialog_.GetWindow();
    const gui::OutputDevice device(window);
    int32_t buttonWidth = kMinButtonWidth;
    int32_t buttonHeight = kMinButtonHeight;
    for (const ControlRow* row : {&kButtons[0], &kButtons[1], &kButtons[2], &kButtons[3], &kButtons[4], &kCloseRow}) {
        const gui::Size text = device.GetCtrlTextSize(row->text);
        buttonWidth = std::max(buttonWidth, text.width + kButtonRoom);
        buttonHeight = std::max(buttonHeight, text.height + kLineRoom);
    }
    // Every entry with every state it may show, and the state line with
    // every state, fit without a cut.
    int32_t listWidth = kMinListWidth;
    for (const std::string& state : stateTexts_) {
        for (uint32_t i = 0; i < monitor_.GetCount(); ++i) {
            const std::string entry = monitor_.GetName(i) + " (" + state + ")";
            listWidth = std::max(listWidth, device.GetTextSize(entry).width + kListRoom);
        }
        listWidth = std::max(listWidth, device.GetTextSize(statePrefix_ + state).width + kLineRoom);
    }
    const int32_t column = kMargin + listWidth + kMargin;
    int32_t y = kMargin;
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        buttons_[i].SetPosSize(column, y, buttonWidth, buttonHeight);
        // Properties stands apart from the commands.
        y += buttonHeight + (i == 0 ? kMargin : kButtonStep);
    }
    // After the loop y lies one kButtonStep below the last button, so taking off that step and the
    // top margin gives the height of the button column. With buttons 24 high, y is 164 and the
    // column 148, so the minimum of 200 wins; at 36 high, y is 224 and the list grows to 208.
    const int32_t listHeight = std::max(kMinListHeight, y - kButtonStep - kMargin);
    list_.SetPosSize(kMargin, kMargin, listWidth, listHeight);
    const int32_t bottom = kMargin + listHeight + 2 * kButtonStep;
    stateLine_.SetPosSize(kMargin, bottom, listWidth, buttonHeight);
    close_.SetPosSize(column, bottom, buttonWidth, buttonHeight);
    window.SetPosSize(0, 0, column + buttonWidth + kMargin, bottom + buttonHeight + kMargin, gui::kPosSizeSize);
}

// The range check keeps an id outside 200 to 207 from indexing past stateTexts_; such an id gives
// an empty text.
std::string DaemonMonitorDialog::StateText(uint16_t id) const {
    return id >= kFirstStateText && id <= kLastStateText ? stateTexts_[id - kFirstStateText] : std::string();
}

// Replaces the entry by removing it and inserting the new text at the same position. The number of
// entries is the same afterwards, so the remembered selection position still means the same
// daemon. The check against kListMaxEntries comes before the index is narrowed to 16 bits.
void DaemonMonitorDialog::UpdateEntry(uint32_t index) {
    if (index >= gui::kListMaxEntries) return;
    const uint16_t selected = list_.GetSelectEntryCount() > 0 ? list_.GetSelectEntryPos() : gui::kListNone;
    std::string text = monitor_.GetName(index);
    const DaemonMonitor::StateView view = DaemonMonitor::ViewOfDisplay(monitor_.GetState(index));
    if (view.inList) text += " (" + StateText(view.textId) + ")";
    const auto pos = static_cast<uint16_t>(index);
    // Mutes the select handler while the selection jumps about; callers that need the buttons
    // refreshed do it themselves, as DaemonChanged does.
    rewriting_ = true;
    if (pos < list_.GetEntryCount()) list_.RemoveEntry(pos);
    // The count is one lower after the removal, so the last entry's position now equals it and the
    // text is appended instead. Of three entries, position 1 is inserted at 1 (1 < 2), while
    // position 2 goes to the end.
    list_.InsertEntry(text, pos < list_.GetEntryCount() ? pos : gui::kListNone);
    if (selected != gui::kListNone) list_.SelectEntryPos(selected);
    rewriting_ = false;
}

void DaemonMonitorDialog::DaemonChanged(uint32_t index) {
    UpdateEntry(index);
    // The buttons depend on the selected daemon alone, so a change of another one leaves them as
    // they are.
    if (list_.GetSelectEntryCount() > 0 && list_.GetSelectEntryPos() == index) UpdateButtons();
}

// Starts from all commands disabled and enables those that fit the selected daemon's state.
// Starting, stopping, pausing and unknown enable none, so no second command can be given from here
// while such a state shows. Without a selection or the right to administrate, the state line is
// emptied as well.
void DaemonMonitorDialog::UpdateButtons() {
    for (size_t i = 1; i < buttons_.size(); ++i) buttons_[i].Enable(false);
    if (list_.GetSelectEntryCount() == 0 || !monitor_.IsAdministrator()) {
        stateLine_.SetText("");
        return;
    }
    const uint8_t display = monitor_.GetState(list_.GetSelectEntryPos());
    switch (display) {
        case DaemonMonitor::kDisplayStopped:
            GetControl(kStart).Enable();
            break;
        case DaemonMonitor::kDisplayRunning:
            GetControl(kStop).Enable();
            GetControl(kPause).Enable();
            break;
        case DaemonMonitor::kDisplayPaused:
            GetControl(kContinue).Enable();
            break;
        default:
            break;
    }
    stateLine_.SetText(statePrefix_ + StateText(DaemonMonitor::ViewOfDisplay(display).textId));
}

// Passes the click on and returns at once. The buttons are not touched here: they change when a
// later tick sees the new state and calls DaemonChanged.
void DaemonMonitorDialog::Command(uint16_t id) {
    if (list_.GetSelectEntryCount() == 0) return;
    const uint32_t index = list_.GetSelectEntryPos();
    switch (id) {
        case kStart: monitor_.StartDaemon(index); break;
        case kStop: monitor_.StopDaemon(index); break;
        case kPause: monitor_.PauseDaemon(index); break;
        case kContinue: monitor_.ContinueDaemon(index); break;
        default: break;
    }
}

// Builds one sentence, such as "Starting X failed: it is not stopped." for kCommandStart with
// kResultInUse. Unknown commands and results still give a readable text, the latter with the
// number in it.
std::string DaemonMonitorDialog::FailureText(const std::string& daemon, uint32_t command, uint32_t result,
                                             const std::string& said) {
    std::string doing;
    switch (command) {
        case kCommandStart: doing = "Starting "; break;
        case kCommandStop: doing = "Stopping "; break;
        case kCommandPause: doing = "Pausing "; break;
        case kCommandContinue: doing = "Continuing "; break;
        default: doing = "A command for "; break;
    }
    std::string why;
    switch (result) {
        case kResultNotInProfile: why = "it is not in the daemon profile."; break;
        case kResultInUse: why = "it is not stopped."; break;
        case kResultNotReachable: why = "it is not running, or it cannot be reached."; break;
        case kResultNotPaused: why = "it is not paused."; break;
        case kResultPipeFailed: why = "the daemon manager cannot be reached."; break;
        case kResultStateTimeout: why = "it did not reach its new state in time."; break;
        case kResultMalformed: why = "its program cannot be started, or the manager refused the request."; break;
        default: why = "the daemon manager answered " + std::to_string(result) + "."; break;
    }
    // The daemon's last message is added for these two results alone; with the others it could be
    // an old line that has nothing to do with the refusal.
    const bool daemonsOwn = result == kResultStateTimeout || result == kResultMalformed;
    return doing + daemon + " failed: " + why + (daemonsOwn && !said.empty() ? "\nIts last message: " + said : "");
}

// The text is built now, so it holds the daemon's last log message as of the refusal. Several
// refusals told in one tick share a single event and so a single box.
void DaemonMonitorDialog::CommandFailed(uint32_t index, uint32_t command, uint32_t result) {
    failures_.push_back(FailureText(monitor_.GetName(index), command, result,
                                    ManagerLog::LastMessageOf(monitor_.GetIdentifier(index))));
    if (tellEvent_ != 0) return;
    tellEvent_ = gui::Application::PostUserEvent([this](uint32_t) {
        // Cleared before the box opens: the box runs modally, and a refusal arriving meanwhile has
        // to be able to post an event of its own.
        tellEvent_ = 0;
        TellFailures();
    });
}

void DaemonMonitorDialog::TellFailures() {
    std::string text;
    for (const std::string& failure : failures_) text += (text.empty() ? "" : "\n") + failure;
    // Emptied before the box runs, so that refusals added while it is open are kept for the next
    // one and none is shown twice.
    failures_.clear();
    if (text.empty()) return;
    gui::MessageBox box(dialog_.GetWindow(), gui::kMessageOk | gui::kMessageError, text);
    box.SetTitle(kTitle);
    (void)box.Execute();
}

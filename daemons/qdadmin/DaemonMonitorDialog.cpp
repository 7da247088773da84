#include "daemons/qdadmin/DaemonMonitorDialog.h"

#include <iterator>

namespace {

constexpr std::string_view kTitle = "Quorvel Daemons";
constexpr std::string_view kAdministration = " - Administration";
constexpr std::string_view kMonitor = " - Monitor";

struct ControlRow {
    uint16_t id;
    gui::WindowKind kind;
    const char* name;
    const char* text;
    int32_t x, y, width, height;
};
constexpr ControlRow kButtons[] = {
    {DaemonMonitorDialog::kProperties, gui::WindowKind::kPushButton, "Properties", "P~roperties...", 260, 10, 90, 24},
    {DaemonMonitorDialog::kStart, gui::WindowKind::kPushButton, "Start", "~Start", 260, 44, 90, 24},
    {DaemonMonitorDialog::kStop, gui::WindowKind::kPushButton, "Stop", "S~top", 260, 74, 90, 24},
    {DaemonMonitorDialog::kPause, gui::WindowKind::kPushButton, "Pause", "~Pause", 260, 104, 90, 24},
    {DaemonMonitorDialog::kContinue, gui::WindowKind::kPushButton, "Continue", "~Continue", 260, 134, 90, 24},
};
constexpr ControlRow kCloseRow{DaemonMonitorDialog::kClose, gui::WindowKind::kOkButton, "Close", "Close", 260, 226,
                               90, 24};
constexpr ControlRow kListRow{DaemonMonitorDialog::kList, gui::WindowKind::kListBox, "Daemons", "", 10, 10, 240, 200};
constexpr ControlRow kStateRow{DaemonMonitorDialog::kStateLine, gui::WindowKind::kFixedText, "State", "", 10, 226, 240,
                               24};

gui::Window Make(const gui::Window& parent, const ControlRow& row, uint32_t style = 0) {
    gui::Window control = gui::Window::Create(row.kind, parent, style | gui::kStyleTabStop);
    control.SetName(row.name);
    control.SetText(row.text);
    control.SetPosSize(row.x, row.y, row.width, row.height);
    return control;
}

}  // namespace

DaemonMonitorDialog::DaemonMonitorDialog(DaemonMonitor& monitor, const tools::ResourceManager* strings)
    : monitor_(monitor), dialog_(gui::Window(), 0) {
    gui::Window window = dialog_.GetWindow();
    window.SetText(std::string(kTitle) + " (" + monitor_.GetHostName() + ")" +
                   std::string(monitor_.IsAdministrator() ? kAdministration : kMonitor));
    window.SetPosSize(0, 0, 360, 260, gui::kPosSizeSize);

    if (strings != nullptr) {
        statePrefix_ = strings->LoadString(kStatePrefixText).str();
        for (uint16_t id = kFirstStateText; id <= kLastStateText; ++id) {
            stateTexts_[id - kFirstStateText] = strings->LoadString(id).str();
        }
    }

    list_ = gui::ListBox::From(Make(window, kListRow));
    // Rewriting an entry moves the selection for a moment: only the user's
    // choices count.
    list_.SetSelectHandler([this] {
        if (!rewriting_) UpdateButtons();
    });
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        buttons_[i] = Make(window, kButtons[i]);
        buttons_[i].Enable(false);
        const uint16_t id = kButtons[i].id;
        // The properties button (30) has no action.
        if (id != kProperties) buttons_[i].SetClickHandler([this, id] { Command(id); });
    }
    stateLine_ = Make(window, kStateRow);
    close_ = Make(window, kCloseRow, gui::kStyleDefaultButton);
    close_.SetClickHandler([this] { dialog_.End(1); });

    for (uint32_t i = 0; i < monitor_.GetCount(); ++i) list_.InsertEntry(monitor_.GetName(i));
    monitor_.AddObserver(this);
    for (uint32_t i = 0; i < monitor_.GetCount(); ++i) UpdateEntry(i);
}

DaemonMonitorDialog::~DaemonMonitorDialog() {
    monitor_.RemoveObserver(this);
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

std::string DaemonMonitorDialog::StateText(uint16_t id) const {
    return id >= kFirstStateText && id <= kLastStateText ? stateTexts_[id - kFirstStateText] : std::string();
}

void DaemonMonitorDialog::UpdateEntry(uint32_t index) {
    if (index >= gui::kListMaxEntries) return;
    const uint16_t selected = list_.GetSelectEntryCount() > 0 ? list_.GetSelectEntryPos() : gui::kListNone;
    std::string text = monitor_.GetName(index);
    const DaemonMonitor::StateView view = DaemonMonitor::ViewOfDisplay(monitor_.GetState(index));
    if (view.inList) text += " (" + StateText(view.textId) + ")";
    const auto pos = static_cast<uint16_t>(index);
    rewriting_ = true;
    if (pos < list_.GetEntryCount()) list_.RemoveEntry(pos);
    list_.InsertEntry(text, pos < list_.GetEntryCount() ? pos : gui::kListNone);
    if (selected != gui::kListNone) list_.SelectEntryPos(selected);
    rewriting_ = false;
}

void DaemonMonitorDialog::DaemonChanged(uint32_t index) {
    UpdateEntry(index);
    if (list_.GetSelectEntryCount() > 0 && list_.GetSelectEntryPos() == index) UpdateButtons();
}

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

/*
 * Builds the installation's port dialog from one table: the constructor creates a control for each
 * row and keeps handles to the two edit fields and the check box. The getters in the header read
 * those handles, so an answer is whatever the controls hold when asked, preset or typed. No port
 * is checked here; the texts go out as they stand.
 */
#include "setup/ServiceSettingsDialog.h"

#include "platform/gui/message_box.h"

#include <iterator>

namespace {

struct ControlRow {
    uint16_t id;
    gui::WindowKind kind;
    const char* name;
    const char* text;
    int32_t x, y, width, height;
};
// The text of an edit row is its preset: the ports are 80 and 8120 unless the user types others.
constexpr ControlRow kRows[] = {
    {ServiceSettingsDialog::kHttpLabel, gui::WindowKind::kFixedText, "HttpLabel", "~HTTP port:", 10, 14, 140, 20},
    {ServiceSettingsDialog::kHttpPort, gui::WindowKind::kEdit, "HttpPort", "80", 160, 10, 100, 24},
    {ServiceSettingsDialog::kAdminLabel, gui::WindowKind::kFixedText, "AdminLabel", "~Administration port:", 10, 48,
     140, 20},
    {ServiceSettingsDialog::kAdminPort, gui::WindowKind::kEdit, "AdminPort", "8120", 160, 44, 100, 24},
    {ServiceSettingsDialog::kStartServices, gui::WindowKind::kCheckBox, "StartServices", "~Start the services", 10,
     80, 250, 24},
    {ServiceSettingsDialog::kOk, gui::WindowKind::kOkButton, "Ok", "OK", 280, 10, 90, 24},
    {ServiceSettingsDialog::kCancel, gui::WindowKind::kCancelButton, "Cancel", "Cancel", 280, 44, 90, 24},
    {ServiceSettingsDialog::kHelp, gui::WindowKind::kHelpButton, "!Help", "~Help", 280, 80, 90, 24},
};

}  // namespace

ServiceSettingsDialog::ServiceSettingsDialog(const std::string& title, std::string helpText)
    : dialog_(gui::Window(), 0), helpText_(std::move(helpText)) {
    gui::Window window = dialog_.GetWindow();
    window.SetText(title);
    window.SetPosSize(0, 0, 380, 120, gui::kPosSizeSize);
    for (const ControlRow& row : kRows) {
        uint32_t style = gui::kStyleTabStop;
        if (row.id == kOk) style |= gui::kStyleDefaultButton;
        gui::Window control = gui::Window::Create(row.kind, window, style);
        control.SetName(row.name);
        control.SetText(row.text);
        control.SetPosSize(row.x, row.y, row.width, row.height);
        switch (row.id) {
            case kHttpPort: http_ = control; break;
            case kAdminPort: admin_ = control; break;
            case kStartServices: start_ = gui::CheckBox::From(control); break;
            case kHelp:
                // The handler captures this and reads dialog_ and helpText_ at the click, so the
                // object must stay alive and in place while the dialog can be used.
                control.SetClickHandler([this] {
                    (void)gui::MessageBox(dialog_.GetWindow(), gui::kMessageOk | gui::kMessageInfo, helpText_, kHelp)
                        .Execute();
                });
                break;
            default: break;
        }
    }
    // Has to follow the loop, which binds start_ when it reaches that row.
    start_.SetChecked(true);
}

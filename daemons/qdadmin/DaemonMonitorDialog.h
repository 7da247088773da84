// The administration dialog: the daemons of a DaemonMonitor in a list, with
// their states, and the buttons that start, stop, pause and continue the
// selected one. A user without the right to administrate sees the list
// only: the title ends in " - Monitor" and the buttons stay disabled.
//
// Built in code (the layers keep it off the form engine); its texts come
// from the resource file "qda517". Its controls are sized to their texts in
// the GUI layer's font: a daemon's name with any state, the state line
// with any state and every button's label fit without a cut. A command the
// manager refused is told in a box over the dialog, with its reason; the
// box comes on a later turn, as the refusal arrives in a timer's handler.
// GUI thread only.
#pragma once

#include "daemons/qdadmin/DaemonMonitor.h"
#include "platform/gui/dialog.h"
#include "platform/gui/list_box.h"
#include "platform/tools/resource_manager.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class DaemonMonitorDialog : public DaemonMonitorObserver {
public:
    // Control ids.
    static constexpr uint16_t kClose = 10;
    static constexpr uint16_t kList = 20;
    static constexpr uint16_t kProperties = 30;
    static constexpr uint16_t kStart = 40;
    static constexpr uint16_t kStop = 41;
    static constexpr uint16_t kPause = 42;
    static constexpr uint16_t kContinue = 43;
    static constexpr uint16_t kStateLine = 44;
    // String ids: the state line's prefix, then the state names.
    static constexpr uint16_t kStatePrefixText = 100;
    static constexpr uint16_t kFirstStateText = 200;
    static constexpr uint16_t kLastStateText = 207;

    // strings may be null (the texts are then empty).
    DaemonMonitorDialog(DaemonMonitor& monitor, const tools::ResourceManager* strings);
    ~DaemonMonitorDialog() override;
    DaemonMonitorDialog(const DaemonMonitorDialog&) = delete;
    DaemonMonitorDialog& operator=(const DaemonMonitorDialog&) = delete;

    // Runs the dialog modally; 1 when closed with the close button.
    int16_t Execute() { return dialog_.Execute(); }
    gui::Window GetWindow() const { return dialog_.GetWindow(); }
    // The control of that id; empty for another id.
    gui::Window GetControl(uint16_t id) const;

    void DaemonChanged(uint32_t index) override;
    void CommandFailed(uint32_t index, uint32_t command, uint32_t result) override;

    // What the box says of a refused command.
    // said: the daemon's last line in the manager's log, told where the
    // daemon itself failed (its own reason, a port in use say).
    static std::string FailureText(const std::string& daemon, uint32_t command, uint32_t result,
                                   const std::string& said = {});

private:
    // Sizes and places the controls and the dialog by their texts.
    void Arrange();
    std::string StateText(uint16_t id) const;
    void UpdateEntry(uint32_t index);
    void UpdateButtons();
    void Command(uint16_t id);
    // Shows the refusals not told yet, in one box.
    void TellFailures();

    DaemonMonitor& monitor_;
    gui::Dialog dialog_;
    gui::ListBox list_;
    std::array<gui::Window, 5> buttons_;  // 30, 40 to 43
    gui::Window close_;
    gui::Window stateLine_;
    bool rewriting_ = false;  // an entry is being replaced
    std::string statePrefix_;
    std::array<std::string, kLastStateText - kFirstStateText + 1> stateTexts_;
    std::vector<std::string> failures_;  // refusals waiting for the box
    uint32_t tellEvent_ = 0;             // the posted box, 0 when none waits
};

// A server's own options (form 400) edited by an administrator: the
// notification mail and, for a remote server, the exchange with other
// servers. The controls are named by the options' property paths and edit
// the object given. OK is refused (message 741) while mail is on without a
// mail server, unless the server part is hidden.
#pragma once

#include <cstdint>

#include "client/forms/TwFormDialog.h"
#include "core/dataview/TwServerOptions.h"
#include "core/values/TwValueHolder.h"

class XRemoteScheduleDataView;

class TwServerOptionsDialog final : public TwFormDialog {
public:
    static constexpr uint16_t kForm = 400;
    static constexpr uint32_t kStyle = 1280;
    static constexpr uint16_t kNoMailServerText = 741;
    // Ours: the server refused the options, from a viewer who is no super
    // administrator, or otherwise.
    static constexpr uint16_t kNotSuperAdministratorText = 4060;
    static constexpr uint16_t kOptionsRefusedText = 4061;

    // local hides the exchange with other servers (the local calendar has
    // no peers).
    TwServerOptionsDialog(const gui::Window& parent, TwServerOptions& options, bool local);

    bool CheckValues() override;

    bool IsCoreProtocolHidden() const { return coreHidden_; }

private:
    TwValueHolder ControlValue(const char16_t* name);

    bool coreHidden_ = false;
};

// What "AdminServer" came to.
enum class TwServerOptionsOutcome : uint8_t {
    kNoRight,    // the viewer may not administer the server: no dialog
    kCancelled,  // the dialog ended without OK
    kUnchanged,  // OK without a change: nothing sent
    kStored,     // the server took the changed options
    kRefused,    // the server refused them: told the user, nothing stored
};

// Reads the server's options from view, lets an administrator edit them and
// sends them back when changed. A refusal is shown in a message of ours:
// 4060 when the viewer is not the server's super administrator (the menu
// offers the dialog to any administrator), else 4061.
TwServerOptionsOutcome RunServerOptions(XRemoteScheduleDataView& view, bool local);

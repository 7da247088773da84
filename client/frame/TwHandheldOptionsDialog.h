// The dialog of the handheld synchronisation settings (form 355): port,
// rate, whether the port is watched, and the user, edited on the
// configuration's handheld options. Every value it takes is accepted.
#pragma once

#include "client/forms/TwFormDialog.h"

struct TwPilotHotSyncOptions;

class TwHandheldOptionsDialog final : public TwFormDialog {
public:
    static constexpr uint16_t kForm = 355;
    static constexpr uint32_t kStyle = 0x500;

    TwHandheldOptionsDialog(const gui::Window& parent, TwPilotHotSyncOptions& options);

    bool CheckValues() override { return true; }
};

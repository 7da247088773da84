// The free/busy window's settings (form 357). The panel writes every change
// into the record at once, so a caller that may cancel passes a copy.
#pragma once

#include <cstdint>

#include "client/dialogs/TwBusyWindowOptionsPanel.h"
#include "client/forms/TwFormDialog.h"

class TwBusyWindowOptionsDialog final : public TwFormDialog {
public:
    static constexpr uint16_t kForm = 357;
    static constexpr uint32_t kStyle = 1280;

    // record must outlive the dialog.
    TwBusyWindowOptionsDialog(const gui::Window& parent, const LocalDataViewRef& dataView,
                              TwBusyWindowOptions& record);

    void LoadValues() override;

    TwBusyWindowOptionsPanel& GetPanel() { return panel_; }

    // Runs the dialog over parent on a copy of options; OK writes the copy
    // back. The dialog's end code.
    static int Run(const gui::Window& parent, const LocalDataViewRef& dataView, TwBusyWindowOptions& options);

private:
    TwBusyWindowOptionsPanel panel_;
};

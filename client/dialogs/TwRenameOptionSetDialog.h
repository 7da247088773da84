// Asks for the new name of an option set (form 318). A style dialog's one
// is titled with text 376.
#pragma once

#include <cstdint>

#include "client/forms/TwFormDialog.h"

class TwRenameOptionSetDialog final : public TwFormDialog {
public:
    static constexpr uint16_t kForm = 318;
    static constexpr uint16_t kStyleTitle = 376;

    TwRenameOptionSetDialog(const gui::Window& parent, uint8_t style);

    void LoadValues() override {}
    void StoreValues() override {}

    // Empty when the form lacks it.
    gui::Window GetNameField();
};

// Asks for the name of a new option set and, optionally, the set it starts
// from (form 317). A style dialog's one is titled with text 375.
#pragma once

#include <cstdint>

#include "client/forms/TwFormDialog.h"

class TwNewOptionSetDialog final : public TwFormDialog {
public:
    static constexpr uint16_t kForm = 317;
    static constexpr uint16_t kStyleTitle = 375;

    TwNewOptionSetDialog(const gui::Window& parent, uint8_t style);

    // Nothing of the form is bound to a data object.
    void LoadValues() override {}
    void StoreValues() override {}

    // The controls; empty windows when the form lacks them.
    gui::Window GetNameField();
    gui::Window GetBasedOnCheck();
    gui::Window GetBaseList();
};

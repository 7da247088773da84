// Asks for the name of a new category (form 326).
#pragma once

#include <cstdint>

#include "client/forms/TwFormDialog.h"

class TwNewCategoryDialog final : public TwFormDialog {
public:
    static constexpr uint16_t kForm = 326;
    static constexpr uint32_t kStyle = 1280;

    explicit TwNewCategoryDialog(const gui::Window& parent);

    void LoadValues() override {}
    void StoreValues() override {}

    // "!NewCategory_Edit"; empty when the form lacks it.
    gui::Window GetNameField();
};

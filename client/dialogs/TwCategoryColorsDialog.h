// The day view's category colours on their own (form 311): the chooser in
// "!DLG_CategoyColors" over the caller's colour list, rewritten on OK.
#pragma once

#include <cstdint>

#include "client/dialogs/TwCategoryColorsChooser.h"
#include "client/forms/TwFormDialog.h"

class TwCategoryColorsDialog final : public TwCategoryColorsChooser, public TwFormDialog {
public:
    static constexpr uint16_t kForm = 311;
    static constexpr uint32_t kStyle = 1280;

    // list (not owned) is rewritten only by a run ended with OK.
    TwCategoryColorsDialog(const gui::Window& parent, TwViewCategoryColorList& list);

    bool CheckValues() override { return true; }
    void LoadValues() override;
    void StoreValues() override;

    // Runs the dialog over parent; its end code.
    static int Run(const gui::Window& parent, TwViewCategoryColorList& list);

private:
    TwViewCategoryColorList& list_;
};

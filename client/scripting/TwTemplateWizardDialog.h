// The form (7210) in which a print template's title and printout are
// entered; OK stores them in the template record it was given.
#pragma once

#include "client/forms/TwFormDialog.h"

struct TwPrintTemplateInfo;

class TwTemplateWizardDialog final : public TwFormDialog {
public:
    static constexpr uint16_t kForm = 7210;

    TwTemplateWizardDialog(const gui::Window& parent, TwPrintTemplateInfo& info);

    void LoadValues() override;
    void StoreValues() override;

private:
    TwPrintTemplateInfo& info_;
};

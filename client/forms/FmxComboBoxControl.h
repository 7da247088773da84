// A combo box: an edit with a drop-down list, mapped like a list box; its
// choice is its whole text. By default it takes several entries joined by ",".
#pragma once

#include "client/forms/FmxListBoxControl.h"

class FmxComboBoxControl : public FmxListBoxControl {
public:
    static constexpr uint16_t kType = 431;

    FmxComboBoxControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                       bool readNow);

    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kComboBox; }
    bool IsKindOf(FmxTypeTag tag) const override {
        return tag == FmxTypeTag::kComboBox || FmxControlControl::IsKindOf(tag);
    }
    binding::UString GetClassName() const override { return u"FmxComboBoxControl"; }
    gui::Window CreateControlWindow() override;
    void FillEntries() override;

protected:
    std::string CurrentText() override;
    void ShowText(const std::string& text) override;
};

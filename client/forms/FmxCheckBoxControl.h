// A check box bound to a BOOL property. It enables the controls of its
// enabled-when-checked names exactly while checked, and those of its
// enabled-when-unchecked names while not.
#pragma once

#include "client/forms/FmxControlControl.h"

class FmxCheckBoxControl : public FmxControlControl {
public:
    static constexpr uint16_t kType = 414;

    FmxCheckBoxControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                       bool readNow);
    FmxCheckBoxControl(FmxControl* parent, FmxControlList& list);

    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kCheckBox; }
    bool IsKindOf(FmxTypeTag tag) const override {
        return tag == FmxTypeTag::kCheckBox || FmxControlControl::IsKindOf(tag);
    }
    binding::UString GetClassName() const override { return u"FmxCheckBoxControl"; }
    bool IsChecked() const override;
    gui::Window CreateControlWindow() override;
    void SetValue(FmxValueBinding& binding, const TwValueHolder& value) override;
    TwValueHolder GetValue(FmxValueBinding& binding) override;

    const binding::UString& GetLabel() const { return label_; }
    // Enables and disables the dependents by the checked state.
    void UpdateDependents();

    // The minimum of check and radio buttons: the label's width plus 15
    // form units (30 without a label) by 8 form units.
    static int32_t ButtonMinSize(FmxControl& control, const binding::UString& label, bool vertical);

protected:
    int32_t DefaultPrefSize(bool vertical) override { return GetMinSize(vertical); }
    int32_t DefaultMinSize(bool vertical) override { return ButtonMinSize(*this, label_, vertical); }
    int32_t DefaultMaxSize(bool vertical) override { return GetMinSize(vertical); }

private:
    void ApplyDependents(bool checked);

    binding::UString label_;
};

// A radio button: bound alone to a BOOL property (no value), or, with
// others of the same name and their own values, to one UINT16 property of
// which the checked button holds the code. Like a check box it enables its
// dependents by its state. A tab control may take its clicks (select link).
#pragma once

#include <functional>

#include "client/forms/FmxControlControl.h"

class FmxRadioButtonControl : public FmxControlControl {
public:
    static constexpr uint16_t kType = 415;
    static constexpr int16_t kNoValue = -1;

    using SelectLink = std::function<void(FmxRadioButtonControl&)>;

    FmxRadioButtonControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                          bool readNow);
    FmxRadioButtonControl(FmxControl* parent, FmxControlList& list);

    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kRadioButton; }
    bool IsKindOf(FmxTypeTag tag) const override {
        return tag == FmxTypeTag::kRadioButton || FmxControlControl::IsKindOf(tag);
    }
    binding::UString GetClassName() const override { return u"FmxRadioButtonControl"; }
    bool IsChecked() const override;
    gui::Window CreateControlWindow() override;
    void SetValue(FmxValueBinding& binding, const TwValueHolder& value) override;
    TwValueHolder GetValue(FmxValueBinding& binding) override;

    const binding::UString& GetLabel() const { return label_; }
    void SetLabel(const binding::UString& label) { label_ = label; }
    int16_t GetButtonValue() const { return value_; }
    // The state the window gets when it is made.
    void SetCheckedMember(bool checked) { checked_ = checked; }
    // Set before the window is made; it then runs instead of the own click handling.
    void SetSelectLink(SelectLink link) { select_ = std::move(link); }
    void UpdateDependents();

protected:
    int32_t DefaultPrefSize(bool vertical) override { return GetMinSize(vertical); }
    int32_t DefaultMinSize(bool vertical) override;
    int32_t DefaultMaxSize(bool vertical) override { return GetMinSize(vertical); }

private:
    void ApplyDependents(bool checked);

    bool groupStart_ = false;
    binding::UString label_;
    SelectLink select_;
    bool checked_ = false;
    int16_t value_ = kNoValue;
};

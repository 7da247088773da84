// A push button that reports its name to the form's control handler when
// clicked. Flags make it the standard OK, Cancel or Help button; such a
// button without a name in its record is called "!Ok", "!Cancel" or "!Help".
#pragma once

#include "client/forms/FmxControlControl.h"

class FmxPushButtonControl : public FmxControlControl {
public:
    static constexpr uint16_t kType = 413;

    FmxPushButtonControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                         bool readNow);
    // Without a record: a plain button that reports to nobody.
    FmxPushButtonControl(FmxControl* parent, FmxControlList& list);

    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kPushButton; }
    bool IsKindOf(FmxTypeTag tag) const override {
        return tag == FmxTypeTag::kPushButton || FmxControlControl::IsKindOf(tag);
    }
    binding::UString GetClassName() const override { return u"FmxPushButtonControl"; }
    gui::Window CreateControlWindow() override;
    void SetValue(FmxValueBinding& binding, const TwValueHolder& value) override;

    // Tells the control handler the button's name.
    void Click();

    bool IsCancelButton() const { return cancel_; }
    bool IsOkButton() const { return ok_; }
    bool IsHelpButton() const { return help_; }

protected:
    int32_t DefaultPrefSize(bool vertical) override;
    int32_t DefaultMinSize(bool vertical) override;
    int32_t DefaultMaxSize(bool vertical) override { return vertical ? Units(true, 14) : kUnset; }

private:
    binding::UString label_;
    bool styleFlag_ = false;
    bool cancel_ = false;
    bool ok_ = false;
    bool help_ = false;
};

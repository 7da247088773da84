// A date entry with a drop-down calendar. Date-only fields, and every field
// bound to a Date property (optional or not), edit a Date; the others edit
// the date of a DateTime property and keep its time of day. A Date property
// gets a Date even without the date-only flag: a DateTime would not be
// stored there and the entry would be lost. The calendar starts its weeks on
// the user's first weekday.
#pragma once

#include "client/forms/FmxControlControl.h"

class FmxDateControl : public FmxControlControl {
public:
    static constexpr uint16_t kType = 422;

    FmxDateControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                   bool readNow);
    FmxDateControl(FmxControl* parent, FmxControlList& list);

    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kDate; }
    bool IsKindOf(FmxTypeTag tag) const override { return tag == FmxTypeTag::kDate || FmxControlControl::IsKindOf(tag); }
    binding::UString GetClassName() const override { return u"FmxDateControl"; }
    gui::Window CreateControlWindow() override;
    void SetValue(FmxValueBinding& binding, const TwValueHolder& value) override;
    TwValueHolder GetValue(FmxValueBinding& binding) override;

    bool IsDateOnly() const { return dateOnly_; }

protected:
    // Across: 50 form units, widened to fit the longest date of the field's
    // format with its button, so no date is cut.
    int32_t DefaultPrefSize(bool vertical) override;
    int32_t DefaultMinSize(bool vertical) override { return Units(vertical, vertical ? 12 : 30); }
    int32_t DefaultMaxSize(bool vertical) override { return DefaultPrefSize(vertical); }

private:
    bool dateOnly_ = false;
    bool optionA_ = true;
    bool optionB_ = false;
};

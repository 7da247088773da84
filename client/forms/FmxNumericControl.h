// A number entry bound to a UINT16 property. The field takes only what the
// property can hold: the record's range narrowed to 0 .. 65535, so an entry
// outside it is refused by the field instead of being stored cut to 16 bits.
// A field the user did not edit stores the property's value back unchanged
// (a loaded value it could not show is not lost); an emptied one stores the
// empty value, and only a property that can hold nothing lets it be emptied.
#pragma once

#include "client/forms/FmxControlControl.h"

class FmxNumericControl : public FmxControlControl {
public:
    static constexpr uint16_t kType = 429;

    FmxNumericControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                      bool readNow);
    FmxNumericControl(FmxControl* parent, FmxControlList& list);

    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kNumeric; }
    bool IsKindOf(FmxTypeTag tag) const override {
        return tag == FmxTypeTag::kNumeric || FmxControlControl::IsKindOf(tag);
    }
    binding::UString GetClassName() const override { return u"FmxNumericControl"; }
    gui::Window CreateControlWindow() override;
    void SetValue(FmxValueBinding& binding, const TwValueHolder& value) override;
    TwValueHolder GetValue(FmxValueBinding& binding) override;

    // The record's range.
    int32_t GetMinimum() const { return minimum_; }
    int32_t GetMaximum() const { return maximum_; }

protected:
    int32_t DefaultPrefSize(bool vertical) override { return Units(vertical, vertical ? 12 : 50); }
    int32_t DefaultMinSize(bool vertical) override { return Units(vertical, vertical ? 12 : 30); }
    int32_t DefaultMaxSize(bool vertical) override { return Units(vertical, vertical ? 12 : 50); }

private:
    int32_t minimum_ = INT32_MIN;
    int32_t maximum_ = INT32_MAX;
};

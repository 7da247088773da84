// A time-of-day entry. With the date-time flag it edits the time of a
// DateTime property and keeps its date (today when the property holds no
// DateTime); without it, a Time property.
#pragma once

#include "client/forms/FmxControlControl.h"

class FmxTimeControl : public FmxControlControl {
public:
    static constexpr uint16_t kType = 423;

    FmxTimeControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                   bool readNow);
    FmxTimeControl(FmxControl* parent, FmxControlList& list);

    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kTime; }
    bool IsKindOf(FmxTypeTag tag) const override { return tag == FmxTypeTag::kTime || FmxControlControl::IsKindOf(tag); }
    binding::UString GetClassName() const override { return u"FmxTimeControl"; }
    gui::Window CreateControlWindow() override;
    void SetValue(FmxValueBinding& binding, const TwValueHolder& value) override;
    TwValueHolder GetValue(FmxValueBinding& binding) override;

protected:
    int32_t DefaultPrefSize(bool vertical) override { return Units(vertical, vertical ? 12 : 50); }
    int32_t DefaultMinSize(bool vertical) override { return Units(vertical, vertical ? 12 : 30); }
    int32_t DefaultMaxSize(bool vertical) override { return Units(vertical, vertical ? 12 : 50); }

private:
    bool dateTime_ = true;
};

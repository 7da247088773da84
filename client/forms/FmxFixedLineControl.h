// A separator line, horizontal or vertical: 6 form units across, any length.
#pragma once

#include "client/forms/FmxControlControl.h"

// A line whose size limits depend on its direction: fixed in thickness, free in length.
class FmxFixedLineControl : public FmxControlControl {
public:
    static constexpr uint16_t kType = 425;

    FmxFixedLineControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                        bool readNow);
    FmxFixedLineControl(FmxControl* parent, FmxControlList& list, bool vertical);

    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kFixedLine; }
    bool IsKindOf(FmxTypeTag tag) const override {
        return tag == FmxTypeTag::kFixedLine || FmxControlControl::IsKindOf(tag);
    }
    binding::UString GetClassName() const override { return u"FmxFixedLineControl"; }
    gui::Window CreateControlWindow() override;

    bool IsVertical() const { return vertical_; }

protected:
    int32_t DefaultPrefSize(bool vertical) override { return GetMinSize(vertical); }
    // The parameter names the axis being asked about, vertical_ the line's direction. Where they
    // agree it is the length, with minimum 0; otherwise the thickness. A horizontal line thus
    // gives width 0 and height 6 units.
    int32_t DefaultMinSize(bool vertical) override { return vertical == vertical_ ? 0 : Units(vertical, 6); }
    // Along its length the line has no upper limit; across it the maximum equals the minimum of 6
    // units.
    int32_t DefaultMaxSize(bool vertical) override { return vertical == vertical_ ? kUnset : Units(vertical, 6); }

private:
    bool vertical_ = false;
};

// A push button showing an image from the resource file, with a tip text.
// It reports nothing to the form.
#pragma once

#include "client/forms/FmxControlControl.h"

class FmxImageButtonControl : public FmxControlControl {
public:
    static constexpr uint16_t kType = 432;

    FmxImageButtonControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                          bool readNow);
    // Without a record: no image and no tip text.
    FmxImageButtonControl(FmxControl* parent, FmxControlList& list);

    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kImageButton; }
    bool IsKindOf(FmxTypeTag tag) const override {
        return tag == FmxTypeTag::kImageButton || FmxControlControl::IsKindOf(tag);
    }
    binding::UString GetClassName() const override { return u"FmxImageButtonControl"; }
    gui::Window CreateControlWindow() override;

protected:
    int32_t DefaultPrefSize(bool vertical) override { return GetMinSize(vertical); }
    int32_t DefaultMinSize(bool vertical) override;
    int32_t DefaultMaxSize(bool vertical) override { return GetMinSize(vertical); }

private:
    uint16_t imageId_ = 0;
    binding::UString helpText_;
};

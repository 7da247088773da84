// An image from the resource file, as large as the image.
#pragma once

#include "client/forms/FmxControlControl.h"

// A control of fixed size that shows a picture and takes no part in carrying property values: it
// overrides neither SetValue nor GetValue.
class FmxFixedImageControl : public FmxControlControl {
public:
    static constexpr uint16_t kType = 430;

    FmxFixedImageControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                         bool readNow);
    // Without a record: no image.
    FmxFixedImageControl(FmxControl* parent, FmxControlList& list);

    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kFixedImage; }
    bool IsKindOf(FmxTypeTag tag) const override {
        return tag == FmxTypeTag::kFixedImage || FmxControlControl::IsKindOf(tag);
    }
    binding::UString GetClassName() const override { return u"FmxFixedImageControl"; }
    gui::Window CreateControlWindow() override;

    uint16_t GetImageId() const { return imageId_; }

protected:
    // Preferred and maximum size both return the minimum, which is the image's own size, so layout
    // has no room to stretch the picture.
    int32_t DefaultPrefSize(bool vertical) override { return GetMinSize(vertical); }
    int32_t DefaultMinSize(bool vertical) override;
    int32_t DefaultMaxSize(bool vertical) override { return GetMinSize(vertical); }

private:
    // Stays 0 unless the record's flag 0x0001 announces an id.
    uint16_t imageId_ = 0;
};

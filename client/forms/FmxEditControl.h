// A text entry bound to a UString property: one line, or several with the
// multi-line flag; the record may make it read-only or a password entry.
#pragma once

#include "client/forms/FmxControlControl.h"

class FmxEditControl : public FmxControlControl {
public:
    static constexpr uint16_t kType = 403;
    static constexpr uint32_t kBaseStyle = 0x80000108;
    static constexpr uint32_t kFirstStyleBit = 0x2000;       // read-only
    static constexpr uint32_t kSecondStyleBit = 0x01000000;  // password entry: never shown

    FmxEditControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                   bool readNow);
    FmxEditControl(FmxControl* parent, FmxControlList& list);

    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kEdit; }
    bool IsKindOf(FmxTypeTag tag) const override { return tag == FmxTypeTag::kEdit || FmxControlControl::IsKindOf(tag); }
    binding::UString GetClassName() const override { return u"FmxEditControl"; }
    gui::Window CreateControlWindow() override;
    void SetValue(FmxValueBinding& binding, const TwValueHolder& value) override;
    TwValueHolder GetValue(FmxValueBinding& binding) override;

    bool IsMultiLine() const { return multiLine_; }
    uint32_t GetStyle() const;

protected:
    int32_t DefaultPrefSize(bool vertical) override;
    int32_t DefaultMinSize(bool vertical) override;
    int32_t DefaultMaxSize(bool vertical) override;

private:
    bool multiLine_ = false;
    bool firstStyle_ = false;
    bool secondStyle_ = false;
};

// The base of the leaf controls: each owns one GUI control window, made by
// CreateControlWindow when layout or the form first asks for it, and moves
// one value between that window and the data object. Sizes are the class's
// defaults in form units unless the record gives its own for a direction.
#pragma once

#include "client/forms/FmxControl.h"

class FmxControlControl : public FmxControl {
public:
    ~FmxControlControl() override;

    int32_t CalcPrefSize(bool vertical) override;
    int32_t CalcMinSize(bool vertical) override;
    int32_t CalcMaxSize(bool vertical) override;
    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kControlControl; }
    bool IsKindOf(FmxTypeTag tag) const override {
        return tag == FmxTypeTag::kControlControl || FmxControl::IsKindOf(tag);
    }
    binding::UString GetClassName() const override { return u"FmxControlControl"; }
    gui::Window CreateWindow() override { return CreateControlWindow(); }

    virtual gui::Window CreateControlWindow() = 0;

    // Form units to pixels in one direction; kUnset stays kUnset.
    static int32_t Units(bool vertical, int32_t units);
    // Texts between the data model and GUI windows.
    static std::string ToWindowText(const binding::UString& text);
    static binding::UString FromWindowText(const std::string& text);
    // The held value when it is a UString; any other kind gives an empty text.
    static binding::UString TextOf(const TwValueHolder& value);

protected:
    FmxControlControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                      uint16_t defaultType);
    FmxControlControl(FmxControl* parent, FmxControlList& list);

    // The class's own sizes in pixels, used where the record gives none.
    virtual int32_t DefaultPrefSize(bool vertical) = 0;
    virtual int32_t DefaultMinSize(bool vertical) = 0;
    virtual int32_t DefaultMaxSize(bool vertical) = 0;
};

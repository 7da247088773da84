// A label. A multi-line label wraps its text at the width layout gives it
// and asks for as many lines as that takes; it measures again whenever its
// text changes.
#pragma once

#include <string>

#include "client/forms/FmxControlControl.h"

class FmxFixedTextControl : public FmxControlControl {
public:
    static constexpr uint16_t kType = 401;
    // The type a record id without one gets: none of a fixed text's own.
    static constexpr uint16_t kDefaultType = 0;

    FmxFixedTextControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                        bool readNow);
    FmxFixedTextControl(FmxControl* parent, FmxControlList& list);

    void PlaceWindow(bool vertical, int32_t pos, int32_t size) override;
    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kFixedText; }
    bool IsKindOf(FmxTypeTag tag) const override {
        return tag == FmxTypeTag::kFixedText || FmxControlControl::IsKindOf(tag);
    }
    binding::UString GetClassName() const override { return u"FmxFixedTextControl"; }
    gui::Window CreateControlWindow() override;
    void SetValue(FmxValueBinding& binding, const TwValueHolder& value) override;
    TwValueHolder GetValue(FmxValueBinding& binding) override;

    const binding::UString& GetText() const { return text_; }
    bool IsMultiLine() const { return multiLine_; }
    // The lines text takes when wrapped into width pixels with device's font.
    static int32_t CountLines(const gui::OutputDevice& device, const std::string& text, int32_t width);

protected:
    int32_t DefaultPrefSize(bool vertical) override { return GetMinSize(vertical); }
    int32_t DefaultMinSize(bool vertical) override;
    int32_t DefaultMaxSize(bool vertical) override;

private:
    binding::UString text_;
    bool multiLine_ = false;
    bool plainFont_ = false;
};

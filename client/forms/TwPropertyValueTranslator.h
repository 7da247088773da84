// The form's value translator: asks the client's property text services
// (FmxFormServices) about the properties of one class, for one user, on one
// data view. Without installed services it knows no texts.
#pragma once

#include "client/forms/FmxFormServices.h"
#include "client/forms/FmxValueTranslator.h"

class TwPropertyValueTranslator : public FmxValueTranslator {
public:
    void SetClassName(const binding::UString& className) { className_ = className; }
    void SetUserId(const binding::UString& userId) { userId_ = userId; }
    void SetDataView(const FmxFormServices::DataView& dataView) { dataView_ = dataView; }
    const binding::UString& GetClassName() const { return className_; }
    const binding::UString& GetUserId() const { return userId_; }
    const FmxFormServices::DataView& GetDataView() const { return dataView_; }

    void GetValueTexts(std::vector<binding::UString>& out, const binding::UString& name) override;
    void CodeToText(binding::UString& out, const binding::UString& name, uint16_t code) override;
    uint16_t TextToCode(const binding::UString& name, const binding::UString& text) override;
    void ValueToText(binding::UString& out, const binding::UString& name, const TwValueHolder& value) override;
    void TextToValue(TwValueHolder& out, const binding::UString& name, const binding::UString& text) override;
    std::unique_ptr<FmxValueTranslator> Clone() const override;

private:
    binding::UString className_;
    binding::UString userId_;
    FmxFormServices::DataView dataView_;
};

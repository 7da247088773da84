/*
 * Passes each question to the currently installed FmxFormServices, adding the stored data view and
 * class name and reducing the control name to its property. The services are fetched anew on each
 * call, so they may be installed after the translator is made.
 */
#include "client/forms/TwPropertyValueTranslator.h"

void TwPropertyValueTranslator::GetValueTexts(std::vector<binding::UString>& out, const binding::UString& name) {
    // Cleared first, so that without services the caller does not keep old texts.
    out.clear();
    if (FmxFormServices* s = FmxFormServices::Get())
        s->GetPropertyValueTexts(out, dataView_, className_, PropertyOf(name), userId_);
}

void TwPropertyValueTranslator::CodeToText(binding::UString& out, const binding::UString& name, uint16_t code) {
    out = binding::UString();
    if (FmxFormServices* s = FmxFormServices::Get())
        s->GetPropertyCodeText(out, dataView_, className_, PropertyOf(name), code);
}

uint16_t TwPropertyValueTranslator::TextToCode(const binding::UString& name, const binding::UString& text) {
    FmxFormServices* s = FmxFormServices::Get();
    return s != nullptr ? s->GetPropertyCodeFromText(dataView_, className_, PropertyOf(name), text) : kNoCode;
}

void TwPropertyValueTranslator::ValueToText(binding::UString& out, const binding::UString& name,
                                            const TwValueHolder& value) {
    out = binding::UString();
    if (FmxFormServices* s = FmxFormServices::Get())
        s->GetPropertyValueText(out, dataView_, className_, PropertyOf(name), value, userId_);
}

void TwPropertyValueTranslator::TextToValue(TwValueHolder& out, const binding::UString& name,
                                            const binding::UString& text) {
    // Unlike the text outputs, out is not reset: without services it keeps the caller's value.
    if (FmxFormServices* s = FmxFormServices::Get())
        s->GetPropertyValueFromText(out, dataView_, className_, PropertyOf(name), text, userId_);
}

std::unique_ptr<FmxValueTranslator> TwPropertyValueTranslator::Clone() const {
    // The copy carries class name, user id and data view; later Set calls on one do not reach the
    // other.
    return std::make_unique<TwPropertyValueTranslator>(*this);
}

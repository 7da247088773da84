/*
 * Gives empty answers for translations between codes, values and texts: lists and texts come back
 * cleared, a text yields kNoCode, and TextToValue leaves its output as it was.
 */
#include "client/forms/FmxValueTranslator.h"

void FmxValueTranslator::GetValueTexts(std::vector<binding::UString>& out, const binding::UString& /*name*/) {
    out.clear();
}

void FmxValueTranslator::CodeToText(binding::UString& out, const binding::UString& /*name*/, uint16_t /*code*/) {
    out = binding::UString();
}

uint16_t FmxValueTranslator::TextToCode(const binding::UString& /*name*/, const binding::UString& /*text*/) {
    return kNoCode;
}

void FmxValueTranslator::ValueToText(binding::UString& out, const binding::UString& /*name*/,
                                     const TwValueHolder& /*value*/) {
    out = binding::UString();
}

void FmxValueTranslator::TextToValue(TwValueHolder& /*out*/, const binding::UString& /*name*/,
                                     const binding::UString& /*text*/) {}

// Cuts a name at its colon: "a.b:c" gives "a.b", a name without a colon comes back whole, and one
// starting with a colon gives an empty text.
binding::UString FmxValueTranslator::PropertyOf(const binding::UString& name) {
    const int32_t colon = name.Find(u':');
    return colon == binding::UString::kNotFound ? name : name.Copy(0, colon);
}

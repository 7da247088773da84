// Maps stored property values and codes to display texts and back for the
// choice controls of a form. Each operation takes the control name, of
// which the text before the first ":" is the property. The base knows no
// texts: empty lists and texts, code 0xFFFF.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/values/TwValueHolder.h"
#include "platform/binding/ustring.h"

class FmxValueTranslator {
public:
    static constexpr uint16_t kNoCode = 0xFFFF;

    virtual ~FmxValueTranslator() = default;

    virtual void GetValueTexts(std::vector<binding::UString>& out, const binding::UString& name);
    virtual void CodeToText(binding::UString& out, const binding::UString& name, uint16_t code);
    virtual uint16_t TextToCode(const binding::UString& name, const binding::UString& text);
    virtual void ValueToText(binding::UString& out, const binding::UString& name, const TwValueHolder& value);
    virtual void TextToValue(TwValueHolder& out, const binding::UString& name, const binding::UString& text);
    virtual std::unique_ptr<FmxValueTranslator> Clone() const = 0;

    // The property a control name names: the text before its first ":".
    static binding::UString PropertyOf(const binding::UString& name);
};

// "UString": a 16-bit text, the system's own text type, matched as text
// against any text of the UString family.
#pragma once

#include <cstdint>

#include "core/values/TwValueType.h"
#include "platform/binding/ustring.h"

class TwUStringType : public TwValueType<binding::UString> {
public:
    TwUStringType();
    bool Match(const void* value, uint16_t op, const TwValueHolder& operand) const override;
    // The text as an 8-bit "String" in the system character set.
    void AppendToList(TwValueList& list, const void* value, uint8_t flag) const override;

protected:
    explicit TwUStringType(const char16_t* name);
};

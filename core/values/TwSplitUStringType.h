// "TwSplitUString": a UString that by convention holds a comma-separated list
// of texts, and the comma tokens of such a text.
#pragma once

#include <cstdint>

#include "core/values/TwUStringType.h"
#include "platform/binding/ustring.h"

class TwSplitUStringType final : public TwUStringType {
public:
    TwSplitUStringType();
    // A "UString" holder becomes a "TwSplitUString" holder of the same text.
    void Convert(TwValueHolder& out, const TwValueHolder& in) const override;
    // Flag 0: the whole text. Otherwise each trimmed token as a "String",
    // last token first; a text without tokens gives one empty "String".
    void AppendToList(TwValueList& list, const void* value, uint8_t flag) const override;
};

// The ","-separated tokens of a text: the empty text has none.
uint16_t CountCommaTokens(const binding::UString& text);
// Token index (from 0) without leading and trailing blanks; empty past the
// last token.
void GetCommaToken(const binding::UString& text, binding::UString& out, uint16_t index);

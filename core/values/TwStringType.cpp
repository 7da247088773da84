/*
 * Matches narrow texts and converts them to and from the wide strings of remote values. Converted
 * values pass through a temporary, which CreateCopy duplicates into the holder.
 */
#include "core/values/TwStringType.h"

#include "core/values/TwTextMatch.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/any.h"

TwStringType::TwStringType() : TwValueType(u"String") {}

bool TwStringType::Match(const void* value, uint16_t op, const TwValueHolder& operand) const {
    // Only an operand of this same type may be read as a narrow string below.
    if (operand.GetType() != this) return MatchDefault(this, value, op, operand);
    return MatchText(Of(value), Of(operand.GetValue()), op);
}

// Without a remote type here, a list of these strings has none either, although a single one still
// crosses as a wide string.
const binding::TypeDescription* TwStringType::GetRoxType(uint8_t) const { return nullptr; }

void TwStringType::ToRoxAny(binding::Any& out, const void* value, uint8_t, binding::XInterface*) const {
    if (value == nullptr) {
        out.Clear();
        return;
    }
    out.SetString(binding::Wide(Of(value).view()));
}

void TwStringType::FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t) const {
    binding::UString text;
    if (!any.GetString(text)) {
        out = TwValueHolder();
        return;
    }
    // tools::String keeps at most 64 KiB; a longer text is cut there.
    const tools::String narrow(binding::Narrow(text));
    out.CreateCopy(&narrow, const_cast<TwStringType*>(this));
}

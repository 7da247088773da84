/*
 * Matches 16-bit texts against operands of either text type, and lists them as narrowed 8-bit
 * strings.
 */
#include "core/values/TwUStringType.h"

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwTextMatch.h"
#include "core/values/TwValueHolder.h"
#include "platform/tools/string.h"

namespace {

bool IsUStringFamily(const TwNamedObject* type) { return type == GetUStringType() || type == GetSplitUStringType(); }

}  // namespace

TwUStringType::TwUStringType() : TwUStringType(u"UString") {}
TwUStringType::TwUStringType(const char16_t* name) : TwValueType(name) {}

bool TwUStringType::Match(const void* value, uint16_t op, const TwValueHolder& operand) const {
    // This check must come first: Of below reads the operand's value as a UString, whatever its
    // real type.
    if (!IsUStringFamily(operand.GetType())) return MatchDefault(this, value, op, operand);
    return MatchText(Of(value), Of(operand.GetValue()), op);
}

// The flag has no effect here: the text is narrowed either way.
void TwUStringType::AppendToList(TwValueList& list, const void* value, uint8_t) const {
    const tools::String narrow(binding::Narrow(Of(value)));
    AppendToListDefault(GetStringType(), list, &narrow);
}

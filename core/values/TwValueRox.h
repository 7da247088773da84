// Values in their two outward forms: remote property descriptions filled
// from a type, the value text of lists of objects, and the comma lists that
// "TwSplitUString" values hold. The per-type conversions to and from anys
// are the descriptors' own operations.
#pragma once

#include <cstdint>

#include "core/values/TwNamedObject.h"
#include "platform/binding/ustring.h"

namespace binding {
struct Property;
}
class TwValueList;

// Property attributes of a remote description.
namespace TwRoxAttribute {
constexpr uint16_t kOptional = 0x0001;
constexpr uint16_t kDefault = 0x0002;  // every description has it
constexpr uint16_t kObject = 0x0010;   // an object or a list of objects
}  // namespace TwRoxAttribute

// Handle -1, the attributes and the remote type of type for the flag; the
// name is left to the caller.
void FillRoxProperty(const TwNamedObject* type, binding::Property& out, uint8_t flag);

// The title texts of the objects of a list of a registered object class,
// joined by ", " (no separator while the text is still empty); empty for
// lists of anything else. sequenceType is []X, list a value of it.
void JoinObjectTitles(const TwNamedObject* sequenceType, const TwValueList& list, binding::UString& out);

// The ","-separated tokens of a text: the empty text has none.
uint16_t CountCommaTokens(const binding::UString& text);
// Token index (from 0) without leading and trailing blanks; empty past the
// last token.
void GetCommaToken(const binding::UString& text, binding::UString& out, uint16_t index);

// One filter term over two texts, as "String" and the UString family match:
// a pattern (RE2, whole text or contained), the collation order for
// "greater", and exact or case-blind equality and containment.
#pragma once

#include <cstdint>

#include "platform/binding/ustring.h"
#include "platform/tools/string.h"

// op is the whole operator word (TwMatchOp); an operator other than those
// four, or a pattern that does not compile, is false, not flag or not.
bool MatchText(const tools::String& value, const tools::String& operand, uint16_t op);
bool MatchText(const binding::UString& value, const binding::UString& operand, uint16_t op);

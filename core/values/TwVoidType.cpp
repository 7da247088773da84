/*
 * Sets up the descriptor of the type without a value and decides its matches from the operand's
 * type alone, since there is no value to compare.
 */
#include "core/values/TwVoidType.h"

#include "core/values/TwValueHolder.h"

TwVoidType::TwVoidType() : TwNamedObject(binding::UString(u"TwVoid"), kKindValue) {}

bool TwVoidType::Match(const void*, uint16_t op, const TwValueHolder& operand) const {
    switch (TwMatchOp::OperatorOf(op)) {
        // Plain "greater" fails and its negation holds, whatever the operand.
        case TwMatchOp::kGreater: return TwMatchOp::IsNegated(op);
        case TwMatchOp::kEqual:
        case TwMatchOp::kGreaterOrEqual: return (operand.GetType() == this) != TwMatchOp::IsNegated(op);
        default: return false;
    }
}

/*
 * Makes date-time values and matches them against a date or another date-time, passing what it
 * does not decide itself to MatchDefault.
 */
#include "core/values/TwDateTimeType.h"

#include <new>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwValueHolder.h"

TwDateTimeType::TwDateTimeType() : TwValueType(u"DateTime") {}

void TwDateTimeType::Construct(void* storage) const {
    if (storage != nullptr) ::new (storage) tools::DateTime(tools::DateTime::Now());
}

void TwDateTimeType::ConstructForRead(void* storage) const {
    if (storage != nullptr) ::new (storage) tools::DateTime();
}

bool TwDateTimeType::Match(const void* value, uint16_t op, const TwValueHolder& operand) const {
    if (operand.GetType() == GetDateType()) {
        // Against a date only the date part counts, by the date's own rules.
        const tools::Date date = Of(value).GetDate();
        // op goes on unchanged, so any negation is applied there, once.
        return GetDateType()->Match(&date, op, operand);
    }
    if (operand.GetType() == this) {
        const tools::DateTime& a = Of(value);
        const tools::DateTime& b = Of(operand.GetValue());
        // Comparing with != flips the result when op is negated: for equal moments a negated
        // kGreater gives false != true, a match.
        switch (TwMatchOp::OperatorOf(op)) {
            case TwMatchOp::kGreater: return (a > b) != TwMatchOp::IsNegated(op);
            case TwMatchOp::kGreaterOrEqual: return (a >= b) != TwMatchOp::IsNegated(op);
            default: break;
        }
    }
    // Reached for other operators and other operand types.
    return MatchDefault(this, value, op, operand);
}

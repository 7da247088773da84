/*
 * Answers the two ordering operators when the operand has this very descriptor, and leaves other
 * operators and operand types to MatchDefault. The template body is visible only here, so a
 * further T needs its own instantiation below to link.
 */
#include "core/values/TwOrderedType.h"

#include "core/values/TwValueHolder.h"
#include "platform/tools/date_time.h"

template <class T>
bool TwOrderedType<T>::Match(const void* value, uint16_t op, const TwValueHolder& operand) const {
    if (operand.GetType() == this) {
        const T& a = this->Of(value);
        const T& b = this->Of(operand.GetValue());
        switch (TwMatchOp::OperatorOf(op)) {
            // For 3 against 5 the comparison is false, and the not flag turns it into true.
            case TwMatchOp::kGreater: return (a > b) != TwMatchOp::IsNegated(op);
            case TwMatchOp::kGreaterOrEqual: return (a >= b) != TwMatchOp::IsNegated(op);
            default: break;
        }
    }
    return MatchDefault(this, value, op, operand);
}

template class TwOrderedType<uint8_t>;
template class TwOrderedType<int16_t>;
template class TwOrderedType<uint16_t>;
template class TwOrderedType<uint32_t>;
template class TwOrderedType<int32_t>;
template class TwOrderedType<double>;
template class TwOrderedType<tools::Time>;
template class TwOrderedType<tools::Date>;

/*
 * Adds an optional task state to the inherited filter options and turns it into a query condition
 * after the base class has added its own.
 */
#include "client/options/TwTaskFilterOptions.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalType.h"

namespace {

TwNamedObject* OptionalUInt16() { return GetOptionalType(GetUInt16Type()); }

constexpr char16_t kTaskStateProperty[] = u"TaskState";

}  // namespace

TwStructTable<TwTaskFilterOptions> TwTaskFilterOptions::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwTaskFilterOptions::Status>(u"Status", &OptionalUInt16),
    };
    return kProperties;
}

TwObjectClass* TwTaskFilterOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwTaskFilterOptions>(); }

void TwTaskFilterOptions::AppendQueryConditions(TwPropertyQueryList& terms, uint8_t firstWeekDay) const {
    TwFilterOptions::AppendQueryConditions(terms, firstWeekDay);
    // Only an absent state skips the condition; a state that is set to 0 still gives an equality
    // term.
    const uint16_t* status = Status.Get();
    if (status == nullptr) return;
    TwPropertyQuery* term = terms.Append();
    // When no term can be appended, the state is left out and the base's conditions stay in the
    // list.
    if (term == nullptr) return;
    term->PropertyName = binding::UString(kTaskStateProperty);
    term->Operator = TwMatchOp::kEqual;
    InsertUInt16(term->Value, *status);
}

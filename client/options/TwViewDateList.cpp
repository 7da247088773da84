#include "client/options/TwViewDateList.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwViewDateList::Dates>(u"Dates", &TwStructSequenceType<TwViewDateObject>),
};

}  // namespace

TwStructTable<TwViewDateList> TwViewDateList::Properties() { return kProperties; }

TwObjectClass* TwViewDateList::StaticDescriptor() { return GetRegisteredOptionClass<TwViewDateList>(); }

#include "client/options/TwTemplates.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"

namespace {

using S = TwTemplates;

constexpr std::array kProperties{
    TwStructMember<&S::TaskFilterOptionsTemplates>(u"TaskFilterOptionsTemplates",
                                                   &TwStructSequenceType<TwTaskFilterOptions>),
    TwStructMember<&S::EventFilterOptionsTemplates>(u"EventFilterOptionsTemplates",
                                                    &TwStructSequenceType<TwEventFilterOptions>),
    TwStructMember<&S::TaskStyleOptionsTemplates>(u"TaskStyleOptionsTemplates",
                                                  &TwStructSequenceType<TwTaskStyleOptions>),
    TwStructMember<&S::EventStyleOptionsTemplates>(u"EventStyleOptionsTemplates",
                                                   &TwStructSequenceType<TwEventStyleOptions>),
};

}  // namespace

TwStructTable<TwTemplates> TwTemplates::Properties() { return kProperties; }

TwObjectClass* TwTemplates::StaticDescriptor() { return GetRegisteredOptionClass<TwTemplates>(); }

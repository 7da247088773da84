#include "core/items/TwTemplate.h"

#include <array>

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwTemplate::Name>(u"Name", &GetUStringType),
    TwStructMember<&TwTemplate::ContainerType>(u"ContainerType", &GetUStringType),
    TwStructMember<&TwTemplate::TemplateUid>(u"Uid", &GetUStringType),
};

}  // namespace

TwStructTable<TwTemplate> TwTemplate::Properties() { return kProperties; }

/*
 * Lists the three properties TwTemplate adds to its container object; the member TemplateUid is
 * stored under the name Uid, not its own.
 */
#include "core/items/TwTemplate.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwTemplate> TwTemplate::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwTemplate::Name>(u"Name", &GetUStringType),
        TwStructMember<&TwTemplate::ContainerType>(u"ContainerType", &GetUStringType),
        TwStructMember<&TwTemplate::TemplateUid>(u"Uid", &GetUStringType),
    };
    return kProperties;
}

/*
 * Supplies the property table of a reference to a stored object, four plain strings.
 */
#include "core/items/TwPropertySetReference.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

namespace {

// In handle order, which puts URL before Uid.
}  // namespace

TwStructTable<TwPropertySetReference> TwPropertySetReference::Properties() {
    // Static storage keeps the array alive after the return, so the table may refer to it.
    static constexpr std::array kProperties{
        TwStructMember<&TwPropertySetReference::URL>(u"URL", &GetUStringType),
        TwStructMember<&TwPropertySetReference::Uid>(u"Uid", &GetUStringType),
        TwStructMember<&TwPropertySetReference::Container>(u"Container", &GetUStringType),
        TwStructMember<&TwPropertySetReference::UserUid>(u"UserUid", &GetUStringType),
    };
    return kProperties;
}

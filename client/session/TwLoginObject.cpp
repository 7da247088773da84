/*
 * Binds the text names of the three login members to their value types in a static compile-time
 * table, from which Properties() returns.
 */
#include "client/session/TwLoginObject.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwLoginObject> TwLoginObject::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwLoginObject::SavePassword>(u"SavePassword", &GetBoolType),
        TwStructMember<&TwLoginObject::Password>(u"Password", &GetUStringType),
        TwStructMember<&TwLoginObject::Login>(u"Login", &GetUStringType),
    };
    return kProperties;
}

#include "client/session/TwLoginObject.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwLoginObject::SavePassword>(u"SavePassword", &GetBoolType),
    TwStructMember<&TwLoginObject::Password>(u"Password", &GetUStringType),
    TwStructMember<&TwLoginObject::Login>(u"Login", &GetUStringType),
};

}  // namespace

TwStructTable<TwLoginObject> TwLoginObject::Properties() { return kProperties; }

/*
 * Describes the two text members of a designates row, User and then Rights, so that the struct
 * framework can reach them by name.
 */
#include "client/explorer/TwDesignatesBrowserObject.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwDesignatesBrowserObject> TwDesignatesBrowserObject::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwDesignatesBrowserObject::User>(u"User", &GetUStringType),
        TwStructMember<&TwDesignatesBrowserObject::Rights>(u"Rights", &GetUStringType),
    };
    return kProperties;
}

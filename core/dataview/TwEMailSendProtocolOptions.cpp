/*
 * Describes the mail options as a table that pairs each member with its property name and value
 * type; Enable is a bool there although it is held in a uint8_t.
 */
#include "core/dataview/TwEMailSendProtocolOptions.h"

#include <array>

#include "core/values/TwValueType.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwEMailSendProtocolOptions> TwEMailSendProtocolOptions::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwEMailSendProtocolOptions::Enable>(u"Enable", &GetBoolType),
        TwStructMember<&TwEMailSendProtocolOptions::ChangeCollectTimeout>(u"ChangeCollectTimeout", &GetUInt16Type),
        TwStructMember<&TwEMailSendProtocolOptions::ServerName>(u"ServerName", &GetUStringType),
    };
    return kProperties;
}

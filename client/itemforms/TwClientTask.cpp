/*
 * Describes AccessMode, the one property declared here, to the property system as a 16-bit number.
 */
#include "client/itemforms/TwClientTask.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwClientTask> TwClientTask::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwClientTask::AccessMode>(u"AccessMode", &GetUInt16Type),
    };
    return kProperties;
}

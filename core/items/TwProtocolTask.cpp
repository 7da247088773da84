/*
 * Builds the property table for Method, the one field TwProtocolTask itself adds to TwTask.
 */
#include "core/items/TwProtocolTask.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwProtocolTask> TwProtocolTask::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwProtocolTask::Method>(u"Method", &GetUInt16Type),
    };
    return kProperties;
}

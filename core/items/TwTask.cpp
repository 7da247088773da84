/*
 * Lists the properties TwTask adds to those of TwScheduleItem, with its four dates typed as
 * optional so that a task can lack them.
 */
#include "core/items/TwTask.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalType.h"

namespace {

// A table entry takes a getter without arguments, so the optional form of the date type needs this
// wrapper.
TwNamedObject* OptionalDate() { return GetOptionalType(GetDateType()); }

}  // namespace

TwStructTable<TwTask> TwTask::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwTask::TaskState>(u"TaskState", &GetUInt16Type),
        TwStructMember<&TwTask::CompletionPercentage>(u"CompletionPercentage", &GetUInt16Type),
        TwStructMember<&TwTask::StartDate>(u"StartDate", &OptionalDate),
        TwStructMember<&TwTask::DueDate>(u"DueDate", &OptionalDate),
        TwStructMember<&TwTask::CompletionDate>(u"CompletionDate", &OptionalDate),
        TwStructMember<&TwTask::CloseDate>(u"CloseDate", &OptionalDate),
    };
    return kProperties;
}

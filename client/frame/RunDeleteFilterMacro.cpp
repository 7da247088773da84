/*
 * Chooses one of two fixed macro addresses and hands it to the hook registry with a referer
 * argument. Neither address has a placeholder to fill, so MakeMacroUrl is not needed here.
 */
#include "client/frame/RunDeleteFilterMacro.h"

#include <vector>

#include "client/session/TwHookRegistry.h"
#include "platform/binding/any.h"
#include "platform/binding/property_set.h"

void RunDeleteFilterMacro(bool events) {
    binding::Any referer;
    referer.SetString(binding::UString(u"private:explorer"));
    const std::vector<binding::NamedValue> args{binding::NamedValue{binding::UString(u"Referer"), referer}};
    TwHookRegistry::Get().LoadComponent(binding::UString(events ? u"macro://#ScheduleFunction.Functions.deleteFilterEvents()"
                                                                : u"macro://#ScheduleFunction.Functions.deleteFilterTasks()"),
                                        binding::UString(u"_blank"), 0, args);
}

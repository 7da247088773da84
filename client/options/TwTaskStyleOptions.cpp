/*
 * Adds two list layouts and the details page to the properties of the named options, and gets the
 * class object from the option class registry.
 */
#include "client/options/TwTaskStyleOptions.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyDescriptor.h"

TwStructTable<TwTaskStyleOptions> TwTaskStyleOptions::Properties() {
    using S = TwTaskStyleOptions;
    // DetailsPage keeps its entry although it is not streamed: the flag takes it out of storage
    // but leaves it a named property.
    static constexpr std::array kProperties{
        TwStructMember<&S::TaskBrowserConfig>(u"TaskBrowserConfig", &TwStructType<TwTaskBrowserConfig>),
        TwStructMember<&S::TaskParticipantBrowserConfig>(u"TaskParticipantBrowserConfig",
                                                         &TwStructType<TwParticipantBrowserConfig>),
        TwStructMember<&S::DetailsPage>(u"DetailsPage", &GetUInt16Type, TwPropertyFlags::kNotStored),
    };
    return kProperties;
}

TwObjectClass* TwTaskStyleOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwTaskStyleOptions>(); }

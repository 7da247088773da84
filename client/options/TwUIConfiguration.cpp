#include "client/options/TwUIConfiguration.h"

#include <array>

#include "client/options/RegisterUiDescriptorClasses.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwUIConfiguration> TwUIConfiguration::Properties() {
    using S = TwUIConfiguration;
    static constexpr std::array kProperties{
        TwStructMember<&S::TaskCursorDescriptor>(u"TaskCursorDescriptor", &TwStructType<TwCursorDescriptor>),
        TwStructMember<&S::EventCursorDescriptor>(u"EventCursorDescriptor", &TwStructType<TwCursorDescriptor>),
        TwStructMember<&S::TaskStyleDescriptor>(u"TaskStyleDescriptor", &TwStructType<TwStyleDescriptor>),
        TwStructMember<&S::EventStyleDescriptor>(u"EventStyleDescriptor", &TwStructType<TwStyleDescriptor>),
        TwStructMember<&S::Name>(u"Name", &GetUStringType),
        TwStructMember<&S::Uid>(u"Uid", &GetUStringType),
        TwStructMember<&S::ServerPathUid>(u"ServerPathUid", &GetUStringType),
        TwStructMember<&S::Type>(u"Type", &GetUStringType),
    };
    return kProperties;
}

TwObjectClass* TwUIConfiguration::StaticDescriptor() { return GetRegisteredUiDescriptorClass<TwUIConfiguration>(); }

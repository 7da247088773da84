#include "client/options/TwTimeRaster.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwTimeRaster> TwTimeRaster::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwTimeRaster::StartTime>(u"StartTime", &GetTimeType),
        TwStructMember<&TwTimeRaster::DeltaTime>(u"DeltaTime", &GetTimeType),
        TwStructMember<&TwTimeRaster::DeltaTimeCount>(u"DeltaTimeCount", &GetUInt16Type),
    };
    return kProperties;
}

TwObjectClass* TwTimeRaster::StaticDescriptor() { return GetRegisteredOptionClass<TwTimeRaster>(); }

// The participant list's layout. Its "Name" column is always titled from
// the name table, whatever its Header holds.
#pragma once

#include <cstdint>

#include "client/options/TwBrowserConfig.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwParticipantBrowserConfig : TwStruct<TwParticipantBrowserConfig, TwBrowserConfig> {
    static constexpr const char16_t* kClassName = u"TwParticipantBrowserConfig";
    static constexpr uint32_t kClassVersion = 199812121;
    static TwStructTable<TwParticipantBrowserConfig> Properties();  // none of its own
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    TwParticipantBrowserConfig();
    binding::UString GetColumnHeaderText(const TwBrowserColumnConfig& column,
                                         const TwResourcePairTable* names) const override;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwParticipantBrowserConfigClass() { return TwParticipantBrowserConfig::Class(); }

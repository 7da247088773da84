// The templates a frame set last applied, one of each kind: when it applies
// the template a running option names, it copies it both into the running
// options and into the member of the same name here.
#pragma once

#include <cstdint>

#include "client/options/TwEventFilterOptions.h"
#include "client/options/TwEventStyleOptions.h"
#include "client/options/TwTaskFilterOptions.h"
#include "client/options/TwTaskStyleOptions.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwTemplateBackup : TwStruct<TwTemplateBackup> {
    static constexpr const char16_t* kClassName = u"TwTemplateBackup";
    static constexpr uint32_t kClassVersion = 199901211;
    static TwStructTable<TwTemplateBackup> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    TwTaskFilterOptions TaskFilterOptions;
    TwTaskStyleOptions TaskStyleOptions;
    TwEventFilterOptions EventFilterOptions;
    TwEventStyleOptions EventStyleOptions;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwTemplateBackupClass() { return TwTemplateBackup::Class(); }

// A task view's filter: the filter's settings and terms, and a task state
// that a task must have.
#pragma once

#include <cstdint>

#include "client/options/TwFilterOptions.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwTaskFilterOptions : TwStruct<TwTaskFilterOptions, TwFilterOptions> {
    static constexpr const char16_t* kClassName = u"TwTaskFilterOptions";
    static constexpr uint32_t kClassVersion = 199901211;
    static TwStructTable<TwTaskFilterOptions> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    // The filter's terms, then the task state when Status is set.
    void AppendQueryConditions(TwPropertyQueryList& terms, uint8_t firstWeekDay) const override;

    TwOptionalUInt16 Status;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwTaskFilterOptionsClass() { return TwTaskFilterOptions::Class(); }

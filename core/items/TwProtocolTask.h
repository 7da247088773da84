// A to-do as a scheduling message carries it, with the message's Method.
#pragma once

#include <cstdint>

#include "core/items/TwScheduleItem.h"
#include "core/items/TwTask.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwProtocolTask : TwStruct<TwProtocolTask, TwTask> {
    static constexpr const char16_t* kClassName = u"TwProtocolTask";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwProtocolTask> Properties();

    uint16_t Method = TwMethod::kRequest;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwProtocolTaskClass() { return TwProtocolTask::Class(); }

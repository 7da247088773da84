// An appointment as a scheduling message carries it, with the message's
// Method.
#pragma once

#include <cstdint>

#include "core/items/TwEvent.h"
#include "core/items/TwScheduleItem.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwProtocolEvent : TwStruct<TwProtocolEvent, TwEvent> {
    static constexpr const char16_t* kClassName = u"TwProtocolEvent";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwProtocolEvent> Properties();

    uint16_t Method = TwMethod::kRequest;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwProtocolEventClass() { return TwProtocolEvent::Class(); }

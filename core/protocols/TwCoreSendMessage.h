// One notification on its way to a calendar of another (or this) server:
// made by a core protocol's write, owned by the send thread of the target
// server from the post until it is delivered or dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/dataview/TwDeliveryGate.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"

struct TwCoreSendMessage {
    uint16_t Method = 0;         // TwSendKind: 1 request, 2 reply, 3 cancel
    // binding::PropertyValue records: the item's properties, shared with the
    // messages of the same change to other calendars. Never null.
    std::shared_ptr<const binding::Sequence> Values = std::make_shared<const binding::Sequence>();
    binding::UString Url;        // the participant's calendar URL
    binding::UString Container;  // "Events" or "Tasks"
    binding::UString Uid;        // the item
    uint32_t Attempts = 0;       // failed attempts so far
    binding::UString Reason;     // why the last attempt failed
    std::string File;            // its file in the send queue; empty: kept in memory only
    std::chrono::steady_clock::time_point Due{};  // not tried again before
    // Set while the change that made it may not be stored yet: it is not
    // tried before the gate says stored, and goes when it says refused.
    std::shared_ptr<TwDeliveryGate> Gate;
};

// One write to the mail send protocol, queued until the sender takes it.
// Writes with equal Uid and Url are merged into one message.
#pragma once

#include <cstdint>
#include <memory>

#include "core/dataview/TwDeliveryGate.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"

struct TwMailQueueEntry {
    uint16_t Method = 0;        // 1 request, 2 reply, 3 cancel
    // binding::PropertyValue records, the item's values, shared with the
    // entries of the same change to other receivers. Never null.
    std::shared_ptr<const binding::Sequence> Values;
    binding::UString Url;       // the receiver's mailto URL
    binding::UString Container; // "Events" for events, anything else for tasks
    binding::UString Uid;       // the item
    // Set while the change that made it may not be stored yet: not sent
    // before the gate says stored, dropped when it says refused.
    std::shared_ptr<TwDeliveryGate> Gate;
};

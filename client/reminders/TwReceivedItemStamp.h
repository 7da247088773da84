// The newest creation time accepted for one item from one sender; kept in
// memory for the receiver's life.
#pragma once

#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

struct TwReceivedItemStamp {
    tools::DateTime created;
    binding::UString itemUid;
    binding::UString sender;
};

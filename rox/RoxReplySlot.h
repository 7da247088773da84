// Where messages for one waiting thread identity collect: the delivered
// list (oldest first), a semaphore posted once per delivered message (and
// once more when the connection is lost), and the request ids the thread
// waits for, the innermost call on top.
#pragma once

#include "platform/osl/mutex.h"
#include "platform/osl/semaphore.h"
#include "rox/RoxRequest.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct RoxReplySlot {
    std::deque<std::unique_ptr<RoxRequest>> delivered;  // guarded by listLock
    osl::Semaphore wake;
    osl::Mutex listLock;
    std::vector<uint32_t> awaited;  // guarded by the engine lock
};

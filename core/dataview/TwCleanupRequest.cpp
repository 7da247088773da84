#include "core/dataview/TwCleanupRequest.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "core/dataview/TwRequestFlags.h"
#include "core/dataview/TwScheduleServer.h"
#include "platform/binding/immortal.h"

namespace {
struct LiveCleanups {
    std::mutex lock;
    std::condition_variable gone;
    size_t count = 0;  // guarded by lock
};
// Never destroyed: a worker may end the last clean-up while exit runs.
LiveCleanups& Live() {
    static binding::detail::Immortal<LiveCleanups> live;
    return *live.get();
}
}  // namespace

TwCleanupRequest::TwCleanupRequest(tools::Ref<TwScheduleServer> server)
    : TwServerRequest(u"Cleanup", std::move(server), TwRequestFlags::Exclusive | TwRequestFlags::Owned) {
    LiveCleanups& live = Live();
    std::lock_guard guard(live.lock);
    ++live.count;
}

TwCleanupRequest::~TwCleanupRequest() {
    // The server (and its scheduler) may end here; it is counted as gone
    // only afterwards.
    ReleaseServer();
    LiveCleanups& live = Live();
    std::lock_guard guard(live.lock);
    if (--live.count == 0) live.gone.notify_all();
}

void TwCleanupRequest::WaitForAll() {
    LiveCleanups& live = Live();
    std::unique_lock guard(live.lock);
    live.gone.wait(guard, [&] { return live.count == 0; });
}

void TwCleanupRequest::Work() { GetServer()->Cleanup(); }

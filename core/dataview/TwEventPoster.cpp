#include "core/dataview/TwEventPoster.h"

#include <atomic>

#include "core/dataview/TwJob.h"
#include "platform/tools/diagnostics.h"

namespace {

// Set by the client's start before it posts and cleared by its stop; read
// without a lock.
std::atomic<TwEventPoster*> g_poster{nullptr};

}  // namespace

TwEventPoster* SetEventPoster(TwEventPoster* poster) {
    g_poster.store(poster, std::memory_order_release);
    return poster;
}

TwEventPoster* GetEventPoster() {
    return g_poster.load(std::memory_order_acquire);
}

bool PostEvent(std::unique_ptr<TwJob> job) {
    if (!job) return false;
    TwEventPoster* poster = GetEventPoster();
    if (!poster) {
        // Traced under the jobs' name, as the job thread traces its failures.
        tools::Diagnose(tools::DiagnosticLevel::kError, "TwJob",
                        "posted before an event poster was registered; dropped");
        return false;
    }
    poster->PostJob(std::move(job));
    return true;
}

void RevokeEvent(TwJob* job) {
    if (!job) return;
    if (TwEventPoster* poster = GetEventPoster()) poster->RevokeJob(job);
}

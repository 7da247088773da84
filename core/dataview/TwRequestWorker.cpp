#include "core/dataview/TwRequestWorker.h"

#include <exception>

#include "core/dataview/TwRequest.h"
#include "core/dataview/TwRequestScheduler.h"
#include "platform/binding/exceptions.h"

namespace {

std::atomic<uint32_t> g_liveWorkers{0};

thread_local TwRequestWorker* t_currentWorker = nullptr;

// Runs a request on a worker. Refused logins and missing containers are
// ordinary outcomes nobody is waiting to hear of; anything else is traced.
// Nothing may leave: it would end the worker's thread and the process.
void RunOnWorker(TwRequest& request) noexcept {
    try {
        request.Run();
    } catch (const binding::AccessDeniedException&) {
    } catch (const binding::ContainerNotExistsException&) {
    } catch (const std::exception& e) {
        TraceRequestEvent(&request, "ended by an exception", e.what());
    } catch (...) {
        TraceRequestEvent(&request, "ended by an exception of unknown type");
    }
}

}  // namespace

TwRequestWorker::TwRequestWorker(TwRequestScheduler& scheduler) : scheduler_(scheduler) {
    g_liveWorkers.fetch_add(1, std::memory_order_relaxed);
}

TwRequestWorker::~TwRequestWorker() {
    // The scheduler stops and joins a worker before destroying it; these
    // only matter if that was missed. On its own thread Join does nothing.
    Terminate();
    Join();
    g_liveWorkers.fetch_sub(1, std::memory_order_relaxed);
}

uint32_t TwRequestWorker::LiveCount() {
    return g_liveWorkers.load(std::memory_order_relaxed);
}

TwRequestWorker* TwRequestWorker::Current() { return t_currentWorker; }

void TwRequestWorker::Terminate() {
    Thread::Terminate();
    work_.Set();
}

void TwRequestWorker::Run() {
    t_currentWorker = this;
    while (Schedule()) {
        if (!request_.load(std::memory_order_acquire)) work_.Wait();
        // Reset before reading the field: a request given after this point
        // sets the condition again.
        work_.Reset();
        TwRequest* request = request_.load(std::memory_order_acquire);
        if (!request) continue;
        bool gone = false;
        {
            TwRequestScheduler::RunFrame frame(&scheduler_, request, this);
            RunOnWorker(*request);
            frame.Pop();
            gone = frame.schedulerGone;
            if (gone) request_.store(nullptr, std::memory_order_release);
        }
        if (gone) break;  // the scheduler has let this worker go; it may not be touched
        scheduler_.RequestFinished(this, request);
    }
    t_currentWorker = nullptr;
}

void TwRequestWorker::OnTerminated() {
    // Only set by a scheduler destroyed on this very thread.
    std::unique_ptr<TwRequestWorker> self = std::move(self_);
}

bool IsCurrentRequestCancelled() {
    const TwRequestWorker* worker = t_currentWorker;
    if (!worker) return false;
    const TwRequest* request = worker->request_.load(std::memory_order_acquire);
    return request && request->IsCancelled();
}

#include "core/dataview/TwRequestScheduler.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <utility>

#include "core/dataview/TwRequestFlags.h"

namespace {

bool SameView(const TwRequest& a, const TwRequest& b) {
    return a.GetOwnerIdentity() == b.GetOwnerIdentity();
}

bool SameContainer(const TwRequest& a, const TwRequest& b) {
    return a.GetContainerUid() == b.GetContainerUid() && a.GetContainerName() == b.GetContainerName();
}

// Owned requests finished but not yet destroyed, on every scheduler. Its
// lock is taken under a scheduler's mutex, never the other way round. Never
// destroyed: workers may still finish while the program exits.
struct Releases {
    std::mutex lock;
    std::condition_variable done;
    uint32_t count = 0;  // guarded by lock
};

Releases& PendingReleases() {
    static Releases* releases = new Releases;
    return *releases;
}

template <class List>
auto FindEntry(List& list, const TwRequest* request) {
    return std::find_if(list.begin(), list.end(), [request](const auto& e) { return e.request == request; });
}

}  // namespace

// --- RunFrame ---------------------------------------------------------------

thread_local TwRequestScheduler::RunFrame* TwRequestScheduler::RunFrame::innermost = nullptr;

TwRequestScheduler::RunFrame::RunFrame(TwRequestScheduler* s, TwRequest* r, TwRequestWorker* w)
    : scheduler(s), request(r), worker(w) {
    outer = innermost;
    innermost = this;
}

void TwRequestScheduler::RunFrame::Pop() {
    if (popped) return;
    innermost = outer;
    popped = true;
}

// --- TwRequestScheduler ----------------------------------------------------

TwRequestScheduler::TwRequestScheduler(uint32_t maximum)
    : maximum_(std::clamp(maximum, kLeastMaximum, kMostMaximum)) {
    idle_.Set();
}

TwRequestScheduler::~TwRequestScheduler() {
    std::vector<std::unique_ptr<TwRequest>> dropped;
    TwRequestWorker* current = TwRequestWorker::Current();
    TwRequestWorker* own = current && &current->scheduler_ == this ? current : nullptr;
    assert(!mutex_.IsHeldByCurrentThread());
    {
        osl::Guard hold(mutex_);
        closing_ = true;
        for (Entry& e : pending_) {
            e.request->cancelled_.store(true, std::memory_order_release);
            if (e.request->completion_) e.request->completion_->Set();
            if (e.owned) dropped.push_back(std::move(e.owned));
        }
        pending_.clear();
        for (Entry& e : running_) e.request->cancelled_.store(true, std::memory_order_release);

        // Requests this thread is running right now end without the scheduler.
        for (RunFrame* f = RunFrame::innermost; f; f = f->outer) {
            if (f->scheduler != this || f->schedulerGone) continue;
            f->schedulerGone = true;
            auto it = FindEntry(running_, f->request);
            if (it != running_.end()) {
                f->orphan = std::move(it->owned);
                running_.erase(it);
            }
            if (!f->worker && callersInFlight_ > 0) --callersInFlight_;
        }
        // A request started on this thread's worker that it has not begun yet
        // (given to it by the dispatch of the finish now under way).
        if (own) {
            TwRequest* assigned = own->request_.load(std::memory_order_acquire);
            bool isRunHere = false;
            for (RunFrame* f = RunFrame::innermost; f; f = f->outer) isRunHere = isRunHere || f->request == assigned;
            if (assigned && !isRunHere) {
                auto it = FindEntry(running_, assigned);
                if (it != running_.end()) {
                    if (it->owned) dropped.push_back(std::move(it->owned));
                    running_.erase(it);
                }
                own->request_.store(nullptr, std::memory_order_release);
            }
            own->busy_ = false;
        }
        if (running_.empty()) idle_.Set();
    }

    // Wait for requests running elsewhere and for synchronous callers woken
    // by the cancellation to report back.
    for (;;) {
        {
            osl::Guard hold(mutex_);
            if (running_.empty() && callersInFlight_ == 0) break;
            drained_.Reset();
        }
        drained_.Wait();
    }

    WorkerList workers;
    {
        osl::Guard hold(mutex_);
        for (auto& w : workers_) workers.push_back(std::move(w));
        for (auto& w : retired_) workers.push_back(std::move(w));
        workers_.clear();
        retired_.clear();
    }
    for (auto& w : workers) {
        w->Terminate();
        if (w.get() == own) {
            // Cannot join itself: it deletes itself when its loop ends.
            TwRequestWorker* raw = w.get();
            raw->self_ = std::move(w);
            continue;
        }
        w->Join();
    }
    workers.clear();
    dropped.clear();
}

void TwRequestScheduler::Post(TwRequest& request) {
    assert(!request.HasFlag(TwRequestFlags::Owned) && "an Owned request is posted as a unique_ptr");
    PostEntry(Entry{&request, nullptr});
}

void TwRequestScheduler::Post(std::unique_ptr<TwRequest> request) {
    if (!request) return;
    assert(request->HasFlag(TwRequestFlags::Owned) && "a request the scheduler destroys carries Owned");
    TwRequest* raw = request.get();
    PostEntry(Entry{raw, std::move(request)});
}

void TwRequestScheduler::PostEntry(Entry entry) {
    TwRequest* request = entry.request;
    const bool synchronous = request->HasFlag(TwRequestFlags::Synchronous);
    // A synchronous request stays with its caller even when Owned, so that a
    // cancel can never destroy it under the caller's feet.
    std::unique_ptr<TwRequest> callerKeeps;
    if (synchronous) callerKeeps = std::move(entry.owned);
    std::unique_ptr<TwRequest> refused;
    WorkerList finished;
    bool accepted = false;
    {
        osl::Guard hold(mutex_);
        request->stamps_ = TwRequestStamps{};
        request->stamps_.posted = NextSerial();
        if (closing_) {
            request->cancelled_.store(true, std::memory_order_release);
            refused = std::move(entry.owned);
        } else {
            accepted = true;
            if (synchronous) ++callersInFlight_;
            pending_.push_back(std::move(entry));
            Dispatch();
            TakeFinishedRetired(finished);
        }
    }
    finished.clear();
    refused.reset();
    // An asynchronous request may be finished and gone by now: not touched.
    if (accepted && synchronous) Wait(*request);
}

void TwRequestScheduler::Wait(TwRequest& request) {
    request.completion_->Wait();
    if (!request.IsCancelled()) {
        assert(!mutex_.IsHeldByCurrentThread());
        RunFrame frame(this, &request, nullptr);
        try {
            request.Run();
        } catch (...) {
            frame.Pop();
            if (!frame.schedulerGone) RequestFinished(nullptr, &request);
            throw;
        }
        frame.Pop();
        if (frame.schedulerGone) return;
    }
    RequestFinished(nullptr, &request);
}

void TwRequestScheduler::RequestFinished(TwRequestWorker* worker, TwRequest* request) {
    std::unique_ptr<TwRequest> done;
    WorkerList finished;
    {
        osl::Guard hold(mutex_);
        if (worker) {
            worker->busy_ = false;
            worker->request_.store(nullptr, std::memory_order_release);
        } else if (callersInFlight_ > 0) {
            --callersInFlight_;
        }
        request->stamps_.finished = NextSerial();
        auto it = FindEntry(running_, request);
        if (it != running_.end()) {
            done = std::move(it->owned);
            running_.erase(it);
        }
        if (done) {
            Releases& releases = PendingReleases();
            std::lock_guard count(releases.lock);
            ++releases.count;
        }
        if (running_.empty()) idle_.Set();
        if (closing_) drained_.Set();

        if (worker) {
            auto pos = std::find_if(workers_.begin(), workers_.end(), [worker](const auto& w) { return w.get() == worker; });
            if (pos != workers_.end() && static_cast<size_t>(pos - workers_.begin()) >= maximum_) {
                Retire(static_cast<size_t>(pos - workers_.begin()));
                worker = nullptr;
            }
        }
        reuseWorker_ = worker;
        Dispatch();
        reuseWorker_ = nullptr;
        TakeFinishedRetired(finished);
    }
    finished.clear();
    // Last: the destructor may release a view or the server, and with it this
    // scheduler; nothing of it is touched afterwards.
    if (!done) return;
    done.reset();
    Releases& releases = PendingReleases();
    std::lock_guard count(releases.lock);
    --releases.count;
    releases.done.notify_all();
}

void TwRequestScheduler::WaitForFinishedRequests() {
    Releases& releases = PendingReleases();
    std::unique_lock count(releases.lock);
    releases.done.wait(count, [&] { return releases.count == 0; });
}

void TwRequestScheduler::Cancel(TwRequest* request) {
    if (!request) return;
    std::unique_ptr<TwRequest> removed;
    {
        osl::Guard hold(mutex_);
        auto pending = std::find_if(pending_.rbegin(), pending_.rend(), [request](const Entry& e) { return e.request == request; });
        const bool isPending = pending != pending_.rend();
        if (!isPending && FindEntry(running_, request) == running_.end()) return;
        if (request->IsCancelled()) return;
        request->cancelled_.store(true, std::memory_order_release);
        // Its caller wakes, sees the mark and does not run it; it still needs
        // the mutex to report back, so the request outlives this call.
        if (request->completion_) request->completion_->Set();
        if (isPending) {
            removed = std::move(pending->owned);
            pending_.erase(std::next(pending).base());
            Dispatch();
        }
    }
}

void TwRequestScheduler::SetMaximum(uint32_t maximum) {
    WorkerList finished;
    {
        osl::Guard hold(mutex_);
        maximum_ = std::clamp(maximum, kLeastMaximum, kMostMaximum);
        // An idle worker beyond the maximum may wait for work that never
        // comes to it: its thread goes now rather than at some later finish.
        for (size_t i = workers_.size(); i-- > maximum_;) {
            if (!workers_[i]->busy_) Retire(i);
        }
        Dispatch();
        TakeFinishedRetired(finished);
    }
}

uint32_t TwRequestScheduler::GetMaximum() const {
    osl::Guard hold(mutex_);
    return maximum_;
}

void TwRequestScheduler::Pause() {
    SetPaused(true);
}

void TwRequestScheduler::Resume() {
    SetPaused(false);
}

void TwRequestScheduler::SetPaused(bool paused) {
    {
        osl::Guard hold(mutex_);
        paused_ = paused;
        if (!paused) Dispatch();
    }
    if (paused) idle_.Wait();
}

void TwRequestScheduler::WaitUntilIdle() {
    for (;;) {
        {
            osl::Guard hold(mutex_);
            if (running_.empty()) return;
        }
        idle_.Wait();
    }
}

uint64_t TwRequestScheduler::GetSerial() const {
    osl::Guard hold(mutex_);
    return serial_;
}

uint64_t TwRequestScheduler::GetOldestRunningStart() const {
    osl::Guard hold(mutex_);
    uint64_t oldest = UINT64_MAX;
    for (const Entry& e : running_) oldest = std::min(oldest, e.request->stamps_.started);
    return oldest;
}

size_t TwRequestScheduler::GetRunningCount() const {
    osl::Guard hold(mutex_);
    return running_.size();
}

size_t TwRequestScheduler::GetPendingCount() const {
    osl::Guard hold(mutex_);
    return pending_.size();
}

size_t TwRequestScheduler::GetWorkerCount() const {
    osl::Guard hold(mutex_);
    return workers_.size();
}

std::vector<uint32_t> TwRequestScheduler::GetWorkerThreadIds() const {
    osl::Guard hold(mutex_);
    std::vector<uint32_t> ids;
    ids.reserve(workers_.size());
    for (const auto& w : workers_) ids.push_back(w->GetIdentifier());
    return ids;
}

void TwRequestScheduler::Dispatch() {
    if (paused_ || closing_ || pending_.empty()) return;
    for (const Entry& e : running_) {
        if (e.request->HasFlag(TwRequestFlags::Exclusive | TwRequestFlags::Blocking)) return;
    }
    // Synchronous requests first: they need no thread and their callers wait.
    for (const bool synchronousPass : {true, false}) {
        size_t i = 0;
        while (i < pending_.size()) {
            const TwRequest& request = *pending_[i].request;
            if (request.HasFlag(TwRequestFlags::Synchronous) != synchronousPass || !CanStart(i)) {
                ++i;
                continue;
            }
            // Nothing starts beside an Exclusive or Blocking request, in this
            // pass either.
            const bool holdsAll = request.HasFlag(TwRequestFlags::Exclusive | TwRequestFlags::Blocking);
            if (!StartRequest(i) || holdsAll) return;
            // Index i now holds the next request.
        }
    }
}

bool TwRequestScheduler::CanStart(size_t index) const {
    const TwRequest& q = *pending_[index].request;
    for (auto it = running_.rbegin(); it != running_.rend(); ++it) {
        const TwRequest& r = *it->request;
        if (r.HasFlag(TwRequestFlags::Exclusive)) return false;
        if ((r.HasFlag(TwRequestFlags::SerialPerView | TwRequestFlags::StrictPerView) ||
             q.HasFlag(TwRequestFlags::StrictPerView)) &&
            SameView(r, q))
            return false;
        if ((q.HasFlag(TwRequestFlags::SerialPerContainer) || r.HasFlag(TwRequestFlags::SerialPerContainer)) &&
            SameContainer(r, q))
            return false;
        // An Exclusive write of a container never starts while a request
        // on that container runs: the reader would see its objects change
        // under it.
        if (q.HasFlag(TwRequestFlags::Exclusive) && !q.GetContainerName().IsEmpty() && SameContainer(r, q)) return false;
    }
    // Only the waiting request's own flags hold later ones back.
    for (size_t i = 0; i < index; ++i) {
        const TwRequest& p = *pending_[i].request;
        if (p.HasFlag(TwRequestFlags::Exclusive)) return false;
        if (p.HasFlag(TwRequestFlags::SerialPerContainer) && SameContainer(p, q)) return false;
        if (p.HasFlag(TwRequestFlags::StrictPerView) && SameView(p, q)) return false;
    }
    return true;
}

bool TwRequestScheduler::StartRequest(size_t index) {
    // Synchronous requests count against the maximum although they use no worker.
    if (running_.size() >= maximum_) return false;
    TwRequest* request = pending_[index].request;
    TwRequestWorker* worker = nullptr;
    if (!request->HasFlag(TwRequestFlags::Synchronous)) {
        worker = GetIdleWorker();
        if (!worker) return false;
    }
    running_.push_back(std::move(pending_[index]));
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
    idle_.Reset();
    request->stamps_.started = NextSerial();
    if (worker) {
        worker->busy_ = true;
        // The field before the condition: the worker resets the condition
        // before it reads the field.
        worker->request_.store(request, std::memory_order_release);
        worker->work_.Set();
    } else {
        request->completion_->Set();
    }
    return true;
}

TwRequestWorker* TwRequestScheduler::GetIdleWorker() {
    if (reuseWorker_) return std::exchange(reuseWorker_, nullptr);
    for (auto it = workers_.rbegin(); it != workers_.rend(); ++it) {
        if (!(*it)->busy_) return it->get();
    }
    if (workers_.size() >= maximum_) return nullptr;
    workers_.reserve(workers_.size() + 1);  // so the push below cannot throw
    auto worker = std::make_unique<TwRequestWorker>(*this);
    if (!worker->Start()) {
        // The request stays pending and is tried again at the next post or finish.
        TraceRequestEvent(nullptr, "no worker thread could be started");
        return nullptr;
    }
    workers_.push_back(std::move(worker));
    return workers_.back().get();
}

void TwRequestScheduler::Retire(size_t position) {
    retired_.reserve(retired_.size() + 1);
    std::unique_ptr<TwRequestWorker> worker = std::move(workers_[position]);
    workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(position));
    worker->Terminate();
    retired_.push_back(std::move(worker));
}

void TwRequestScheduler::TakeFinishedRetired(WorkerList& out) {
    for (auto it = retired_.begin(); it != retired_.end();) {
        if ((*it)->IsRunning()) {
            ++it;
            continue;
        }
        out.push_back(std::move(*it));
        it = retired_.erase(it);
    }
}

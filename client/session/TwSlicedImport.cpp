/*
 * Runs an import as a cycle: the timer fires StoreSlice, which calls the store function and sizes
 * the next slice, then waits for the commits to settle before a posted event restarts the timer or
 * calls Finish. The current job_ pointer identifies the import, so a callback belonging to a
 * cancelled or replaced one finds a mismatch and does nothing.
 */
#include "client/session/TwSlicedImport.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "platform/binding/exception_text.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/tools/commit_scope.h"
#include "platform/tools/storage_file.h"

struct TwSlicedImport::Job {
    Store store;
    End end;
    uint32_t slice = 1;  // items of the next slice
};

TwSlicedImport::TwSlicedImport() {
    sliceTimer_.SetTimeout(0);
    sliceTimer_.SetHandler([this] {
        // The local copy keeps the job alive through the slice even if its store function calls
        // Cancel or Start, which drop job_.
        if (const std::shared_ptr<Job> job = job_) StoreSlice(job);
    });
}

TwSlicedImport::~TwSlicedImport() { Cancel(); }

void TwSlicedImport::Start(Store store, End end) {
    Cancel();
    job_ = std::make_shared<Job>();
    job_->store = std::move(store);
    job_->end = std::move(end);
    storedItems_ = 0;
    sliceTimer_.Start();
}

void TwSlicedImport::Cancel() {
    sliceTimer_.Stop();
    job_.reset();
}

void TwSlicedImport::StoreSlice(const std::shared_ptr<Job>& job) {
    tools::CommitScope commits;
    uint32_t taken = 0;
    try {
        const auto started = std::chrono::steady_clock::now();
        taken = job->store(job->slice);
        if (taken > 0) {
            storedItems_ += taken;
            const double used =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            // The floor keeps the division finite when the clock shows no time. Four items in 8 ms
            // cost 2 ms each, so the next slice is 5; one item in 25 ms gives 0, raised to 1 so
            // the import still advances.
            const double each = std::max(used / taken, 0.001);
            job->slice = std::clamp<uint32_t>(static_cast<uint32_t>(kSliceMilliseconds / each), 1,
                                              std::min(2 * taken, kMaxSliceItems));
        }
    } catch (const std::exception& e) {
        const auto* failure = dynamic_cast<const binding::Exception*>(&e);
        std::string why = failure != nullptr ? binding::ReasonText(*failure) : std::string(e.what());
        // An empty reason would tell the End function that everything was stored.
        if (why.empty()) why = "an unexpected error";
        // What the slice wrote before it failed still settles.
        commits.Then([](uint32_t, const std::string&) {});
        Finish(job, why);
        return;
    }
    // Runs where the last group settles: it only posts, holding nothing.
    commits.Then([this, alive = std::weak_ptr<const bool>(alive_), weak = std::weak_ptr<Job>(job), taken](
                     uint32_t code, const std::string& why) {
        (void)gui::Application::PostUserEvent([this, alive, weak, taken, code, why](uint32_t) {
            const std::shared_ptr<Job> stored = weak.lock();
            // alive comes first: once it has expired, job_ must not be read, as it went with the
            // object.
            if (alive.expired() || !stored || stored != job_) return;
            if (code != tools::kStorageOk) {
                Finish(stored, "its items could not be stored: " + why);
            } else if (taken == 0) {
                Finish(stored, std::string());
            } else {
                sliceTimer_.Start();
            }
        });
    });
}

void TwSlicedImport::Finish(const std::shared_ptr<Job>& job, const std::string& why) {
    // A store function that cancelled its own import and then threw ends here, without its End.
    if (job != job_) return;
    job_.reset();
    sliceTimer_.Stop();
    // The end may start the next import.
    if (job->end) job->end(why);
}

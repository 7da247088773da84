// The request scheduler: the admission rules, one pair or triple of requests
// at a time; synchronous requests on their caller's thread; cancellation;
// exceptions; the maximum and the retirement of workers; pausing; and the
// scheduler going away while requests are in flight, also from its own work.
#include "core/dataview/TwRequestScheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/dataview/TwRequestFlags.h"
#include "core/dataview/TwRequestWorker.h"
#include "platform/binding/exceptions.h"
#include "platform/osl/mutex.h"
#include "platform/osl/thread.h"
#include "request_test_support.h"

namespace {

using reqtest::Count;
using reqtest::Gate;
using reqtest::kBlock;
using reqtest::kExcl;
using reqtest::kSpc;
using reqtest::kSpv;
using reqtest::kStrict;
using reqtest::kSync;
using reqtest::LambdaRequest;
using reqtest::MakeOwned;
using reqtest::Shape;
using reqtest::SpinUntil;

// A request that runs until the test lets it go.
struct Held {
    // The count tells how many requests have entered the work and the gate lets them all go at
    // once, so one Held can serve several requests. Some tests open the gate before the work has
    // reached it, or open it twice, so they rely on an opened gate staying open.
    Count started;
    Gate release;
    // The returned work captures this, so the Held must outlive each request made from it. Where a
    // Held is declared after its scheduler it is destroyed first, which is why such tests wait for
    // the work to end before they leave the scope.
    LambdaRequest::Work Work() {
        return [this](LambdaRequest&) {
            started.Add();
            release.Wait();
        };
    }
};

// Keeps a reference to the counter, so the counter must live until the request has run or has been
// destroyed unrun.
LambdaRequest::Work Counting(Count& ran) {
    return [&ran](LambdaRequest&) { ran.Add(); };
}

// Destroys whatever it is given when it is destroyed.
class DestroyingRequest : public LambdaRequest {
public:
    // The work is null, since what matters happens in the destructor. The victim is passed as a
    // pointer to the test's own unique_ptr, so the request empties the test's variable and does
    // not own the scheduler itself.
    DestroyingRequest(TwRequestScheduler* s, const Shape& shape, std::unique_ptr<TwRequestScheduler>* victim,
                      Count* destroyed)
        : LambdaRequest(s, shape, nullptr, destroyed), victim_(victim) {}
    // A derived destructor's body runs before the base destructor, so the scheduler goes away
    // while the base part of this request still exists and still has to be taken down.
    ~DestroyingRequest() override { victim_->reset(); }

private:
    std::unique_ptr<TwRequestScheduler>* victim_;
};

TEST(TwRequestSchedulerTest, SynchronousRequestRunsOnCallersThread) {
    TwRequestScheduler s;
    std::thread::id ranOn;
    // Starts as the wrong answer, so the check below fails if the work did not run. The default
    // thread id serves ranOn in the same way, as it equals no running thread's id.
    bool cancelledInside = true;
    LambdaRequest r(&s, Shape{kSync}, [&](LambdaRequest&) {
        ranOn = std::this_thread::get_id();
        cancelledInside = IsCurrentRequestCancelled();
    });
    r.Post();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(cancelledInside);
    EXPECT_EQ(s.GetRunningCount(), 0u);
    EXPECT_NE(r.GetStamps().started, 0u);
    EXPECT_GT(r.GetStamps().finished, r.GetStamps().started);
}

TEST(TwRequestSchedulerTest, SynchronousExceptionReachesCallerAfterFinish) {
    TwRequestScheduler s;
    LambdaRequest denied(&s, Shape{kSync | kSpv}, [](LambdaRequest&) { throw binding::AccessDeniedException(); });
    // The exception leaves through Post on this thread. The running count is read directly
    // afterwards, so the request must be off the list before the exception reaches the caller.
    EXPECT_THROW(denied.Post(), binding::AccessDeniedException);
    EXPECT_EQ(s.GetRunningCount(), 0u);
    LambdaRequest failed(&s, Shape{kSync}, [](LambdaRequest&) { throw std::runtime_error("x"); });
    EXPECT_THROW(failed.Post(), std::runtime_error);
    // The view's SerialPerView request is gone from the running list, so a
    // later request of the same view is admitted.
    int runs = 0;
    // StrictPerView waits for any running request of its view, and these shapes all keep the
    // default view. Were the first request still listed, Post would wait here for a finish that
    // does not come.
    LambdaRequest next(&s, Shape{kSync | kStrict}, [&](LambdaRequest&) { ++runs; });
    next.Post();
    EXPECT_EQ(runs, 1);
}

// Refused logins and missing containers are ordinary ends; anything else is
// reported as a diagnostic naming the request.
TEST(TwRequestSchedulerTest, ExceptionOnWorkerEndsOnlyTheRequest) {
    struct Case {
        std::function<void()> thrower;
        // An empty list means that the exception must leave no diagnostic at all.
        std::vector<std::string> reported;
    };
    const Case kCases[] = {
        {[] { throw binding::AccessDeniedException(); }, {}},
        {[] { throw binding::ContainerNotExistsException(); }, {}},
        {[] { throw std::runtime_error("broken request"); },
         {"TwRequest: error: Test: / [Owned]: ended by an exception: broken request"}},
        {[] { throw 42; }, {"TwRequest: error: Test: / [Owned]: ended by an exception of unknown type"}},
    };
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        test_support::DiagnosticRecorder recorder;
        TwRequestScheduler s;
        Count destroyed, ran;
        // Written on a worker and read on the test's thread, hence atomic.
        std::atomic<uint32_t> firstThread{0}, secondThread{0};
        s.Post(MakeOwned(s, Shape{}, [&](LambdaRequest&) {
            firstThread = osl::Thread::CurrentId();
            kCases[i].thrower();
        }, &destroyed));
        // The destruction of the request marks the end of its handling, so the diagnostic, if
        // there is one, must have been recorded by then. Taking the record before the second post
        // keeps the two requests apart.
        destroyed.WaitFor(1);
        EXPECT_EQ(recorder.Take(), kCases[i].reported);
        s.Post(MakeOwned(s, Shape{}, [&](LambdaRequest&) {
            secondThread = osl::Thread::CurrentId();
            ran.Add();
        }, &destroyed));
        ran.WaitFor(1);
        destroyed.WaitFor(2);
        s.WaitUntilIdle();
        EXPECT_EQ(s.GetWorkerCount(), 1u);
        // A count of one would also fit a worker that died and was replaced. Equal thread ids show
        // that the worker which met the exception went on to run the next request.
        EXPECT_EQ(firstThread.load(), secondThread.load());
    }
}

// One row puts a single request in the running list and posts a second one against it, so the
// outcome depends on this pair alone.
struct AdmissionCase {
    const char* what;
    Shape running;
    Shape posted;
    bool startsAtOnce;
};

// A shape lists flags, view, uid and container name; what a row leaves out keeps its default. Rows
// come in near pairs that differ in one value: a running {kSpv, 1} stops {0, 1} but not {0, 2}, so
// the view decides, and swapping the flag to the posted side shows that SerialPerView binds others
// and not itself.
const AdmissionCase kAdmission[] = {
    {"plain beside plain of one view", {0, 1}, {0, 1}, true},
    {"running SerialPerView holds its view", {kSpv, 1}, {0, 1}, false},
    {"running SerialPerView lets another view pass", {kSpv, 1}, {0, 2}, true},
    {"own SerialPerView does not wait for a running request", {0, 1}, {kSpv, 1}, true},
    {"StrictPerView waits for any running request of its view", {0, 1}, {kStrict, 1}, false},
    {"running StrictPerView holds its view", {kStrict, 1}, {0, 1}, false},
    {"running StrictPerView lets another view pass", {kStrict, 1}, {kSpv, 2}, true},
    {"running SerialPerContainer holds equal keys", {kSpc, 1, u"u1", u"Events"}, {0, 2, u"u1", u"Events"}, false},
    {"SerialPerContainer waits for equal keys", {0, 1, u"u1", u"Events"}, {kSpc, 2, u"u1", u"Events"}, false},
    {"SerialPerContainer with another uid", {kSpc, 1, u"u1", u"Events"}, {kSpc, 2, u"u2", u"Events"}, true},
    {"SerialPerContainer with another name", {kSpc, 1, u"u1", u"Events"}, {kSpc, 2, u"u1", u"Tasks"}, true},
    {"equal keys without the flag", {0, 1, u"u1", u"Events"}, {0, 2, u"u1", u"Events"}, true},
    {"running Exclusive holds everything", {kExcl, 1}, {0, 2}, false},
    {"Exclusive is admitted beside a running request", {0, 1}, {kExcl, 2}, true},
    {"Exclusive waits for a request on its container", {0, 1, u"", u"Resources"}, {kExcl, 2, u"", u"Resources"}, false},
    {"Exclusive passes a request on another container", {0, 1, u"", u"Options"}, {kExcl, 2, u"", u"Resources"}, true},
    {"running Blocking holds everything", {kBlock, 1}, {0, 2}, false},
    {"Blocking is admitted beside a running request", {0, 1}, {kBlock, 2}, true},
};

TEST(TwRequestSchedulerTest, AdmissionAgainstARunningRequest) {
    for (const AdmissionCase& c : kAdmission) {
        SCOPED_TRACE(c.what);
        TwRequestScheduler s;
        Held first, posted;
        s.Post(MakeOwned(s, c.running, first.Work()));
        // Without this wait the first request might be admitted but not yet in its work, and the
        // row would not test a request that is really under way.
        first.started.WaitFor(1);
        // Held as well, so it cannot finish before the counts are read.
        s.Post(MakeOwned(s, c.posted, posted.Work()));
        // Read straight after Post, without waiting for a worker: admission is decided, and the
        // running list changed, before Post returns. For {kSpv, 1} against {0, 1} this gives one
        // running and one pending.
        EXPECT_EQ(s.GetRunningCount(), c.startsAtOnce ? 2u : 1u);
        if (c.startsAtOnce) {
            posted.started.WaitFor(1);  // it runs while the first still holds
        } else {
            EXPECT_EQ(s.GetPendingCount(), 1u);
            EXPECT_EQ(posted.started.Get(), 0);
        }
        // Nothing has finished since the first reading, so the number must be unchanged: still two
        // at work, or the second one still held back.
        EXPECT_EQ(s.GetRunningCount(), c.startsAtOnce ? 2u : 1u);
        // A request that was held back has not reached its gate yet. With the gate already open it
        // passes straight through once the first request ends and it is admitted.
        posted.release.Open();
        first.release.Open();
        // For the rows that had to wait, this shows that the finish of the first request starts
        // the second without any further call.
        posted.started.WaitFor(1);
        posted.release.Open();
        s.WaitUntilIdle();
    }
}

struct HoldBackCase {
    const char* what;
    Shape running;
    Shape waiting;  // cannot start beside running
    Shape posted;
    bool startsAtOnce;
};

// In each row the posted request could start beside the running one, so a false can come only from
// the waiting one. In the first row, view 3 with Other/u9 clashes with nothing in view 1 with
// Events/u1; the pending Exclusive alone stops it. The last rows show waiting requests that are
// overtaken.
const HoldBackCase kHoldBack[] = {
    {"pending Exclusive holds back an unrelated request", {kSpc, 1, u"u1", u"Events"}, {kExcl, 2, u"u1", u"Events"},
     {0, 3, u"u9", u"Other"}, false},
    {"pending SerialPerContainer holds back equal keys", {kStrict, 1}, {kSpc, 1, u"u1", u"Events"},
     {0, 2, u"u1", u"Events"}, false},
    {"pending SerialPerContainer lets other keys pass", {kStrict, 1}, {kSpc, 1, u"u1", u"Events"},
     {0, 2, u"u2", u"Events"}, true},
    {"pending StrictPerView holds back its view", {kSpc, 1, u"u1", u"Events"}, {kStrict, 2, u"u1", u"Events"},
     {0, 2, u"u5", u"Other"}, false},
    {"pending StrictPerView lets another view pass", {kSpc, 1, u"u1", u"Events"}, {kStrict, 2, u"u1", u"Events"},
     {0, 3, u"u5", u"Other"}, true},
    {"pending SerialPerView holds nothing back", {kSpc, 1, u"u1", u"Events"}, {kSpv, 2, u"u1", u"Events"},
     {0, 2, u"u5", u"Other"}, true},
    {"pending Blocking holds nothing back", {kSpc, 1, u"u1", u"Events"}, {kBlock, 2, u"u1", u"Events"},
     {0, 3, u"u5", u"Other"}, true},
    {"pending plain request holds nothing back", {kSpc, 1, u"u1", u"Events"}, {0, 2, u"u1", u"Events"},
     {0, 2, u"u1", u"Tasks"}, true},
};

TEST(TwRequestSchedulerTest, AdmissionBehindAPendingRequest) {
    for (const HoldBackCase& c : kHoldBack) {
        SCOPED_TRACE(c.what);
        TwRequestScheduler s;
        Held first, posted;
        Count waitingRan;
        s.Post(MakeOwned(s, c.running, first.Work()));
        first.started.WaitFor(1);
        s.Post(MakeOwned(s, c.waiting, Counting(waitingRan)));
        // The row means something only if the second request really waits. Had it started, the
        // third would be tested against two running requests.
        ASSERT_EQ(s.GetPendingCount(), 1u);
        // Held as well, so it cannot finish before the counts are read.
        s.Post(MakeOwned(s, c.posted, posted.Work()));
        EXPECT_EQ(s.GetRunningCount(), c.startsAtOnce ? 2u : 1u);
        if (c.startsAtOnce) posted.started.WaitFor(1);
        // Even when the third request has overtaken it, the waiting one must stay put, because the
        // first still holds what it needs.
        EXPECT_EQ(waitingRan.Get(), 0);
        posted.release.Open();
        first.release.Open();
        posted.started.WaitFor(1);
        posted.release.Open();
        // Being overtaken or holding others back must not lose the waiting request: once the first
        // has finished it runs as well.
        waitingRan.WaitFor(1);
        s.WaitUntilIdle();
    }
}

TEST(TwRequestSchedulerTest, SynchronousPassComesFirst) {
    // An asynchronous SerialPerView request waiting ahead of a synchronous
    // request of the same view does not hold it back.
    TwRequestScheduler s;
    Held first;
    Count asyncRan;
    s.Post(MakeOwned(s, Shape{kSpc, 1, u"u1", u"Events"}, first.Work()));
    first.started.WaitFor(1);
    s.Post(MakeOwned(s, Shape{kSpv, 2, u"u1", u"Events"}, Counting(asyncRan)));
    ASSERT_EQ(s.GetPendingCount(), 1u);
    int syncRuns = 0;
    // Shares view 2 with the waiting request but not the container of the running one. The first
    // request is released further down on this same thread, so if the waiting one did hold this
    // back, Post would not return.
    LambdaRequest sync(&s, Shape{kSync | kSpv, 2}, [&](LambdaRequest&) { ++syncRuns; });
    sync.Post();
    EXPECT_EQ(syncRuns, 1);
    EXPECT_EQ(asyncRan.Get(), 0);
    first.release.Open();
    asyncRan.WaitFor(1);
    s.WaitUntilIdle();
}

TEST(TwRequestSchedulerTest, PendingExclusiveHoldsBackSynchronousCallers) {
    TwRequestScheduler s;
    Held first;
    std::mutex orderLock;
    std::vector<std::string> order;
    auto log = [&](const char* what) {
        std::lock_guard<std::mutex> hold(orderLock);
        order.push_back(what);
    };
    s.Post(MakeOwned(s, Shape{kSpc, 1, u"u1", u"Events"}, first.Work()));
    first.started.WaitFor(1);
    s.Post(MakeOwned(s, Shape{kExcl, 2, u"u1", u"Events"}, [&](LambdaRequest&) { log("exclusive"); }));
    // The synchronous Post blocks its caller until the Exclusive request is done, and the gate
    // that leads there is opened by the test's thread, so the caller needs a thread of its own.
    std::thread caller([&] {
        LambdaRequest sync(&s, Shape{kSync, 3}, [&](LambdaRequest&) { log("sync"); });
        sync.Post();
    });
    // Both must be in the queue before the first request is released; otherwise the order could
    // come from a late post and not from the admission rule. View 3 has no clash with the running
    // request, so it is the pending Exclusive that keeps the caller waiting.
    SpinUntil([&] { return s.GetPendingCount() == 2; });
    EXPECT_EQ(s.GetRunningCount(), 1u);
    first.release.Open();
    caller.join();
    s.WaitUntilIdle();
    // The lock is not needed here, since the caller has been joined and the scheduler is idle. The
    // order is fixed because an Exclusive request, once running, holds the synchronous one until
    // it ends.
    EXPECT_EQ(order, (std::vector<std::string>{"exclusive", "sync"}));
}

TEST(TwRequestSchedulerTest, SynchronousRequestCountsAgainstTheMaximum) {
    TwRequestScheduler s(1);
    Held first;
    s.Post(MakeOwned(s, Shape{0, 1}, first.Work()));
    first.started.WaitFor(1);
    std::atomic<bool> syncRan{false};
    std::thread caller([&] {
        LambdaRequest sync(&s, Shape{kSync, 2}, [&](LambdaRequest&) { syncRan = true; });
        sync.Post();
    });
    // Either outcome ends the spin, so a request that wrongly ran is reported by the next check
    // and does not leave the test spinning.
    SpinUntil([&] { return s.GetPendingCount() == 1 || syncRan; });
    EXPECT_FALSE(syncRan.load());
    first.release.Open();
    caller.join();
    EXPECT_TRUE(syncRan.load());
}

TEST(TwRequestSchedulerTest, BlockingStopsTheDispatchThatStartsIt) {
    TwRequestScheduler s;
    Held blocking;
    Count ran;
    // Pausing puts both requests in the queue before any start, so that one dispatch meets them
    // together. Without it the Blocking request would start in its own Post and the second would
    // merely test the rule for a running one.
    s.Pause();
    s.Post(MakeOwned(s, Shape{kBlock, 1}, blocking.Work()));
    s.Post(MakeOwned(s, Shape{0, 2, u"u2", u"Tasks"}, Counting(ran)));
    s.Resume();
    blocking.started.WaitFor(1);
    // The second request has another view and another container, so nothing but the Blocking start
    // in the same pass can have kept it back.
    EXPECT_EQ(s.GetRunningCount(), 1u);
    EXPECT_EQ(ran.Get(), 0);
    blocking.release.Open();
    ran.WaitFor(1);
    s.WaitUntilIdle();
}

TEST(TwRequestSchedulerTest, CancelPendingOwnedDestroysItAndAdmitsTheNext) {
    TwRequestScheduler s;
    Held first;
    Count cancelledRan, cancelledDestroyed, nextRan;
    s.Post(MakeOwned(s, Shape{kSpc, 1, u"u1", u"Events"}, first.Work()));
    first.started.WaitFor(1);
    auto blocked = MakeOwned(s, Shape{kExcl, 2, u"u1", u"Events"}, Counting(cancelledRan), &cancelledDestroyed);
    // Post takes over the ownership, so the address is noted before the move. From then on it
    // serves only to name the request to Cancel.
    TwRequest* handle = blocked.get();
    s.Post(std::move(blocked));
    s.Post(MakeOwned(s, Shape{0, 3, u"u2", u"Tasks"}, Counting(nextRan)));
    ASSERT_EQ(s.GetPendingCount(), 2u);
    s.Cancel(handle);
    // Read without a wait: Cancel destroys a pending Owned request before it returns. The same
    // call must also dispatch again, because the request behind it was held back by this Exclusive
    // one alone.
    EXPECT_EQ(cancelledDestroyed.Get(), 1);
    nextRan.WaitFor(1);  // starts while the first still runs
    s.Cancel(handle);     // gone: not touched
    first.release.Open();
    s.WaitUntilIdle();
    EXPECT_EQ(cancelledRan.Get(), 0);
}

TEST(TwRequestSchedulerTest, CancelRunningRequestIsSeenInside) {
    TwRequestScheduler s;
    Count started, finished;
    std::atomic<bool> sawCancel{false};
    auto r = MakeOwned(s, Shape{}, [&](LambdaRequest&) {
        started.Add();
        // Cancelling a running request only marks it. The work has to ask, and it ends here
        // because it does; the scheduler does not break it off.
        SpinUntil([] { return IsCurrentRequestCancelled(); });
        sawCancel = true;
    }, &finished);
    TwRequest* handle = r.get();
    s.Post(std::move(r));
    started.WaitFor(1);
    EXPECT_FALSE(IsCurrentRequestCancelled());  // not a worker
    s.Cancel(handle);
    finished.WaitFor(1);
    EXPECT_TRUE(sawCancel.load());
}

TEST(TwRequestSchedulerTest, CancelWaitingSynchronousCallerReturnsWithoutRunning) {
    // With a maximum of one the held request takes all the room, so a plain synchronous request
    // has to wait although no flag stands in its way.
    TwRequestScheduler s(1);
    Held first;
    s.Post(MakeOwned(s, Shape{}, first.Work()));
    first.started.WaitFor(1);
    std::atomic<bool> ran{false};
    LambdaRequest sync(&s, Shape{kSync}, [&](LambdaRequest&) { ran = true; });
    std::thread caller([&] { sync.Post(); });
    SpinUntil([&] { return s.GetPendingCount() == 1; });
    // The request lives on the test's stack and is not Owned, so cancelling takes it out of the
    // queue and wakes its caller but leaves the object alive, and its mark can still be read after
    // the join.
    s.Cancel(&sync);
    caller.join();
    EXPECT_FALSE(ran.load());
    EXPECT_TRUE(sync.IsCancelled());
    first.release.Open();
    s.WaitUntilIdle();
}

TEST(TwRequestSchedulerTest, SynchronousRequestNeverSeesItsCancelMark) {
    TwRequestScheduler s;
    bool seen = true;
    LambdaRequest sync(&s, Shape{kSync}, [&](LambdaRequest& self) {
        // The mark is set on the request itself, as the check after Post confirms, yet the
        // question asked from inside its work still gets no for an answer.
        s.Cancel(&self);
        seen = IsCurrentRequestCancelled();
    });
    sync.Post();
    EXPECT_TRUE(sync.IsCancelled());
    EXPECT_FALSE(seen);
}

TEST(TwRequestSchedulerTest, RequestWorkMayPostFurtherRequests) {
    TwRequestScheduler s;
    Count done;
    std::atomic<bool> nestedOnSameThread{false};
    s.Post(MakeOwned(s, Shape{0, 1}, [&](LambdaRequest&) {
        const std::thread::id outer = std::this_thread::get_id();
        LambdaRequest nested(&s, Shape{kSync, 2}, [&](LambdaRequest&) {
            nestedOnSameThread = std::this_thread::get_id() == outer;
        });
        // The outer request is still running, so the scheduler needs room for two at once; the
        // synchronous one counts against the maximum too. It uses view 2 and runs on the worker's
        // thread, inside the outer work.
        nested.Post();
        s.Post(MakeOwned(s, Shape{0, 3}, [&](LambdaRequest&) { done.Add(); }));
        done.Add();
    }));
    // One count comes from the end of the outer work and one from the request it posted. The first
    // is added after the nested request has returned, so the flag is final when it is read.
    done.WaitFor(2);
    EXPECT_TRUE(nestedOnSameThread.load());
}

TEST(TwRequestSchedulerTest, LoweringTheMaximumRetiresLaterWorkersAsTheyFinish) {
    TwRequestScheduler s;
    Held five;
    Count destroyed;
    for (uintptr_t view = 1; view <= 5; ++view) s.Post(MakeOwned(s, Shape{0, view}, five.Work(), &destroyed));
    five.started.WaitFor(5);
    // The ids come in the order in which the workers were made. The later checks depend on this,
    // as they expect the first two to be the ones that stay.
    const std::vector<uint32_t> created = s.GetWorkerThreadIds();
    ASSERT_EQ(created.size(), 5u);

    s.SetMaximum(2);
    EXPECT_EQ(s.GetWorkerCount(), 5u);  // all busy: none retired yet
    Count extraRan;
    s.Post(MakeOwned(s, Shape{0, 9}, Counting(extraRan), &destroyed));
    EXPECT_EQ(s.GetPendingCount(), 1u);  // five running, maximum two

    five.release.Open();
    // Five held requests and the extra one. The extra one can start only when fewer than two are
    // running, that is after four of the five have finished.
    destroyed.WaitFor(6);
    s.WaitUntilIdle();
    EXPECT_EQ(s.GetWorkerThreadIds(), std::vector<uint32_t>(created.begin(), created.begin() + 2));

    // From now on at most two run, on the two kept workers.
    std::mutex lock;
    int now = 0, most = 0;
    std::vector<uint32_t> threads;
    Held burst;
    for (uintptr_t view = 1; view <= 6; ++view) {
        s.Post(MakeOwned(s, Shape{0, view}, [&](LambdaRequest&) {
            {
                std::lock_guard<std::mutex> hold(lock);
                // Records the highest number at work at one time. Each request lowers the number
                // again before its work returns, so a successor that takes its place cannot push
                // the peak to three.
                most = std::max(most, ++now);
                threads.push_back(osl::Thread::CurrentId());
            }
            burst.started.Add();
            burst.release.Wait();
            std::lock_guard<std::mutex> hold(lock);
            --now;
        }, &destroyed));
    }
    burst.started.WaitFor(2);
    EXPECT_EQ(s.GetRunningCount(), 2u);
    burst.release.Open();
    // The counter runs on from the first half: six requests there and six here.
    destroyed.WaitFor(12);
    s.WaitUntilIdle();
    EXPECT_EQ(most, 2);
    for (uint32_t id : threads) EXPECT_TRUE(id == created[0] || id == created[1]) << id;
}

// Lowering the maximum stops nothing: the running list stays above it until
// enough requests finish, nothing new starts meanwhile, and each worker
// beyond it goes when its own request finishes.
TEST(TwRequestSchedulerTest, LoweredMaximumLetsRunningRequestsFinishBeforeAnotherStarts) {
    TwRequestScheduler s(3);
    // Separate gates, so that the test chooses which worker finishes next.
    Held held[3];
    Count destroyed;
    for (uintptr_t i = 0; i < 3; ++i) {
        s.Post(MakeOwned(s, Shape{0, i + 1}, held[i].Work(), &destroyed));
        held[i].started.WaitFor(1);  // so request i runs on worker i
    }
    s.SetMaximum(1);
    EXPECT_EQ(s.GetMaximum(), 1u);
    EXPECT_EQ(s.GetRunningCount(), 3u);
    EXPECT_EQ(s.GetWorkerCount(), 3u);
    Count extraRan;
    s.Post(MakeOwned(s, Shape{0, 9}, Counting(extraRan), &destroyed));

    struct Step {
        size_t release;
        size_t running;
        size_t workers;
    };
    // Releasing the last-made worker's request first retires it at once.
    constexpr Step kSteps[] = {{2, 2, 2}, {1, 1, 1}};
    int finished = 0;
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.release);
        held[step.release].release.Open();
        destroyed.WaitFor(++finished);
        // Releasing request 2 leaves two running, still above the maximum of one. Releasing
        // request 1 leaves one, which equals the maximum, so the extra request must go on waiting
        // after both steps.
        EXPECT_EQ(s.GetRunningCount(), step.running);
        EXPECT_EQ(s.GetWorkerCount(), step.workers);
        EXPECT_EQ(s.GetPendingCount(), 1u);
        EXPECT_EQ(extraRan.Get(), 0);
    }
    // Only below the maximum does the waiting request start, on the kept worker.
    held[0].release.Open();
    extraRan.WaitFor(1);
    destroyed.WaitFor(4);
    s.WaitUntilIdle();
    EXPECT_EQ(s.GetWorkerCount(), 1u);
    EXPECT_EQ(s.GetPendingCount(), 0u);
}

TEST(TwRequestSchedulerTest, MaximumRulesWorkerCount) {
    TwRequestScheduler s;
    Held five;
    for (uintptr_t view = 1; view <= 5; ++view) s.Post(MakeOwned(s, Shape{0, view}, five.Work()));
    five.started.WaitFor(5);
    EXPECT_EQ(s.GetWorkerCount(), 5u);
    five.release.Open();
    s.WaitUntilIdle();
    EXPECT_EQ(s.GetWorkerCount(), 5u);  // idle workers stay for reuse
    s.SetMaximum(2);
    EXPECT_EQ(s.GetWorkerCount(), 2u);  // idle ones beyond the maximum go at once

    // Raising it admits what was waiting for room.
    TwRequestScheduler one(1);
    Held first;
    Count ran;
    one.Post(MakeOwned(one, Shape{0, 1}, first.Work()));
    first.started.WaitFor(1);
    one.Post(MakeOwned(one, Shape{0, 2}, Counting(ran)));
    EXPECT_EQ(one.GetPendingCount(), 1u);
    // The first request is still held, so no finish can have made room; SetMaximum itself must
    // start the waiting request.
    one.SetMaximum(2);
    ran.WaitFor(1);
    first.release.Open();
    one.WaitUntilIdle();

    // 0 would let nothing run; the bounds hold.
    TwRequestScheduler zero(0);
    // Values outside the bounds are moved to the nearest bound, by the constructor as well as by
    // SetMaximum. That the synchronous request then runs shows that the lower bound leaves room
    // for one.
    EXPECT_EQ(zero.GetMaximum(), TwRequestScheduler::kLeastMaximum);
    int runs = 0;
    LambdaRequest sync(&zero, Shape{kSync}, [&](LambdaRequest&) { ++runs; });
    sync.Post();
    EXPECT_EQ(runs, 1);
    zero.SetMaximum(100000);
    EXPECT_EQ(zero.GetMaximum(), TwRequestScheduler::kMostMaximum);
    zero.SetMaximum(0);
    EXPECT_EQ(zero.GetMaximum(), TwRequestScheduler::kLeastMaximum);
}

TEST(TwRequestSchedulerTest, PauseLockHoldsEveryStart) {
    TwRequestScheduler s;
    Count ran;
    {
        osl::Guard paused(s.GetPauseLock());
        s.Post(MakeOwned(s, Shape{0, 1}, Counting(ran)));
        s.Post(MakeOwned(s, Shape{0, 2}, Counting(ran)));
        EXPECT_EQ(s.GetPendingCount(), 2u);
        EXPECT_EQ(s.GetRunningCount(), 0u);
        // The guard was taken on this same thread, so a refusal here shows that the pause lock
        // cannot be taken twice even by its holder.
        EXPECT_FALSE(s.GetPauseLock().TryAcquire());
    }
    // No call follows the end of the guard's scope, so releasing the lock must itself start what
    // was queued meanwhile.
    ran.WaitFor(2);
    s.WaitUntilIdle();
}

TEST(TwRequestSchedulerTest, DestructionCancelsPendingAndWaitsForRunning) {
    // The number of live workers is counted across schedulers, so the test compares with what it
    // found and not with zero.
    const uint32_t baseline = TwRequestWorker::LiveCount();
    auto s = std::make_unique<TwRequestScheduler>();
    Count started, destroyed, pendingRan;
    std::atomic<bool> runningSawCancel{false};
    s->Post(MakeOwned(*s, Shape{kExcl, 1}, [&](LambdaRequest&) {
        started.Add();
        SpinUntil([] { return IsCurrentRequestCancelled(); });
        runningSawCancel = true;
    }, &destroyed));
    started.WaitFor(1);
    s->Post(MakeOwned(*s, Shape{0, 2}, Counting(pendingRan), &destroyed));
    std::atomic<bool> syncRan{false};
    std::thread caller([&] {
        LambdaRequest sync(s.get(), Shape{kSync, 3}, [&](LambdaRequest&) { syncRan = true; });
        sync.Post();
    });
    // The synchronous caller must be queued before the scheduler goes. If it came later, it would
    // post to an object that no longer exists.
    SpinUntil([&] { return s->GetPendingCount() == 2; });
    // The running request ends only when it sees its cancel mark, so destruction has to set the
    // mark first and then wait. The worker has gone when this returns, which is why the values
    // below are read without spinning.
    s.reset();
    caller.join();
    EXPECT_TRUE(runningSawCancel.load());
    EXPECT_EQ(destroyed.Get(), 2);
    EXPECT_EQ(pendingRan.Get(), 0);
    EXPECT_FALSE(syncRan.load());
    EXPECT_EQ(TwRequestWorker::LiveCount(), baseline);
}

TEST(TwRequestSchedulerTest, RequestWorkMayDestroyItsScheduler) {
    const uint32_t baseline = TwRequestWorker::LiveCount();
    auto s = std::make_unique<TwRequestScheduler>();
    Count destroyed, ran, laterRan;
    std::atomic<bool> syncRan{false};
    s->Pause();
    s->Post(MakeOwned(*s, Shape{kExcl, 1}, [&](LambdaRequest&) {
        // Runs on a worker of the very scheduler it destroys, so the destructor cannot wait for
        // this request to finish. Control must come back into the work, which then counts itself.
        s.reset();
        ran.Add();
    }, &destroyed));
    s->Post(MakeOwned(*s, Shape{0, 2}, Counting(laterRan), &destroyed));
    // The address is copied on the test's thread, since the variable s is emptied later by the
    // worker and the new thread should not read it.
    std::thread caller([&, scheduler = s.get()] {
        LambdaRequest sync(scheduler, Shape{kSync, 3}, [&](LambdaRequest&) { syncRan = true; });
        sync.Post();
    });
    SpinUntil([&] { return s->GetPendingCount() == 3; });
    s->Resume();  // s is not touched after this: the request resets it
    ran.WaitFor(1);
    caller.join();
    destroyed.WaitFor(2);
    EXPECT_EQ(laterRan.Get(), 0);
    EXPECT_FALSE(syncRan.load());
    // The worker that destroyed its scheduler is still running when the request is gone and ends a
    // little later, so the test waits for the number to fall and does not compare once.
    SpinUntil([&] { return TwRequestWorker::LiveCount() == baseline; });
}

TEST(TwRequestSchedulerTest, OwnedRequestDestructorMayDestroyItsScheduler) {
    // The clean-up request's shape: its destruction releases the last holder
    // of the scheduler, on the scheduler's own worker, while the dispatch of
    // its finish has already handed that worker the next request.
    const uint32_t baseline = TwRequestWorker::LiveCount();
    auto s = std::make_unique<TwRequestScheduler>();
    Count destroyed, laterRan;
    s->Pause();
    // Built directly and not through MakeOwned because of its own class, so the Owned flag has to
    // be given in the shape.
    auto cleanup = std::make_unique<DestroyingRequest>(
        s.get(), Shape{kExcl | TwRequestFlags::Owned, 0}, &s, &destroyed);
    s->Post(std::move(cleanup));
    s->Post(MakeOwned(*s, Shape{0, 2}, Counting(laterRan), &destroyed));
    s->Resume();
    destroyed.WaitFor(2);
    // The second request was destroyed, as the count of two shows, but its work must not have run,
    // even though it may already have been assigned to the worker.
    EXPECT_EQ(laterRan.Get(), 0);
    SpinUntil([&] { return TwRequestWorker::LiveCount() == baseline; });
}

TEST(TwRequestSchedulerTest, AFinishedOwnedRequestIsWaitedForUntilItIsDestroyed) {
    // A session closing its server: the server's last other holder is a
    // clean-up request that finished but is still being destroyed.
    TwRequestScheduler s;
    std::atomic<bool> gone{false};
    class SlowToGo : public LambdaRequest {
    public:
        SlowToGo(TwRequestScheduler* s, std::atomic<bool>* gone)
            : LambdaRequest(s, Shape{kExcl | TwRequestFlags::Owned}, [](LambdaRequest&) {}), gone_(gone) {}
        ~SlowToGo() override {
            // Widens the gap between the end of the work and the end of the object. A wait that
            // returned at the finish would find the flag still unset.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            gone_->store(true);
        }

    private:
        std::atomic<bool>* gone_;
    };
    s.Post(std::make_unique<SlowToGo>(&s, &gone));
    s.WaitUntilIdle();
    // Called without a scheduler, so it can also be used by code that no longer holds one.
    TwRequestScheduler::WaitForFinishedRequests();
    EXPECT_TRUE(gone.load());
}

TEST(TwRequestSchedulerTest, SynchronousWorkMayDestroyItsScheduler) {
    auto s = std::make_unique<TwRequestScheduler>();
    bool ran = false;
    LambdaRequest sync(s.get(), Shape{kSync}, [&](LambdaRequest&) {
        // Everything happens on one thread here. Post is still on the stack when the scheduler
        // goes, and it has to return normally without the scheduler it was posted to.
        s.reset();
        ran = true;
    });
    sync.Post();
    EXPECT_TRUE(ran);
    EXPECT_EQ(s, nullptr);
}

TEST(TwRequestSchedulerTest, PostToAClosingSchedulerIsCancelled) {
    // A request posted from an Owned request's destructor while the
    // scheduler is being destroyed is refused, not run.
    auto s = std::make_unique<TwRequestScheduler>();
    Count destroyed, lateRan;
    std::atomic<bool> lateCancelled{false};
    class PostsOnDestroy : public LambdaRequest {
    public:
        PostsOnDestroy(TwRequestScheduler* s, Count* destroyed, Count* lateRan, std::atomic<bool>* cancelled)
            : LambdaRequest(s, Shape{kExcl | TwRequestFlags::Owned}, nullptr, destroyed),
              lateRan_(lateRan),
              cancelled_(cancelled) {}
        ~PostsOnDestroy() override {
            // The scheduler is already being destroyed at this point. The request is synchronous
            // and sits on this destructor's stack, so Post must return refused; waiting would hold
            // up the destruction that it waits for.
            LambdaRequest late(GetScheduler(), Shape{kSync}, [this](LambdaRequest&) { lateRan_->Add(); });
            late.Post();
            *cancelled_ = late.IsCancelled();
        }

    private:
        Count* lateRan_;
        std::atomic<bool>* cancelled_;
    };
    // Keeps the request in the queue, so that the scheduler's destruction deletes it and no worker
    // runs it first. There is no Resume: a paused scheduler must be destructible too.
    s->Pause();
    s->Post(std::make_unique<PostsOnDestroy>(s.get(), &destroyed, &lateRan, &lateCancelled));
    s.reset();
    EXPECT_EQ(destroyed.Get(), 1);
    EXPECT_EQ(lateRan.Get(), 0);
    EXPECT_TRUE(lateCancelled.load());
}

}  // namespace

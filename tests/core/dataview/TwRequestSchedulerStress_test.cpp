// Several threads post a few thousand requests of mixed flags, views and
// containers (fixed seeds), cancelling some; halfway the maximum drops from 5
// to 2. Every request logs its run under a lock and keeps the scheduler's
// post/start/finish serials; afterwards the admission rules are checked on
// the whole history.
#include "core/dataview/TwRequestScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/binding/exceptions.h"
#include "platform/osl/thread.h"
#include "request_test_support.h"

namespace {

using reqtest::kBlock;
using reqtest::kExcl;
using reqtest::kOwned;
using reqtest::kSpc;
using reqtest::kSpv;
using reqtest::kStrict;
using reqtest::kSync;

// The mixes the data view issues, and a few more; weights are rough use.
struct Mix {
    uint32_t flags;
    int weight;
};
// The weights add up to 45. Synchronous mixes hold 15 of them, a third of the requests, while
// kExcl and kBlock have 1 each, or about 67 of the 3000 posted.
constexpr Mix kMixes[] = {
    {kSync, 10},            // Query, GetAccessMode
    {kSync | kSpv, 3},      // Login
    {kSync | kStrict, 2},   // Clone
    {0, 10},                // CreateQuery
    {kStrict, 3},           // SetTimeZone, CoreReleaseQuery
    {kSpv | kSpc, 8},       // UpdateContainer of Events/Tasks, RemoveRecurrency
    {kSpc, 4},
    {kSpv, 3},
    {kExcl, 1},             // SetOptions, CreateFromTemplate, other updates
    {kBlock, 1},
};

struct Key {
    const char16_t* uid;
    const char16_t* name;
};
// Two uids share a name and two names share a uid, so a scheduler that compared just one of the
// two would hold back too much. The empty pair counts as a key like the others and equals itself.
constexpr Key kKeys[] = {{u"u1", u"Events"}, {u"u2", u"Events"}, {u"u1", u"Tasks"}, {u"", u""}};
constexpr uintptr_t kViews = 4;
constexpr int kPosters = 4;
constexpr int kPerPosterPhase1 = 500;
constexpr int kPerPosterPhase2 = 250;

struct Record {
    uint32_t flags = 0;
    uintptr_t view = 0;
    std::u16string uid, name;
    int phase = 0;
    // These serials come from the scheduler, while runBegin and runEnd come from the log's
    // counter. The two scales are unrelated and must not be compared with each other.
    TwRequestStamps stamps;
    bool ran = false;
    uint64_t runBegin = 0, runEnd = 0;  // the log's own clock
    uint32_t thread = 0;
};

class Log {
public:
    explicit Log(TwRequestScheduler& s) : scheduler_(s) {}

    void Begin(Record& r) {
        // The scheduler is asked before the lock is taken, so the log's lock is not held across a
        // call into it.
        const size_t workers = scheduler_.GetWorkerCount();
        std::lock_guard<std::mutex> hold(lock_);
        r.ran = true;
        // One counter under one lock gives each begin and end its own number, so two runs
        // overlapped exactly when neither ended before the other began.
        r.runBegin = ++clock_;
        r.thread = osl::Thread::CurrentId();
        mostRunning_ = std::max(mostRunning_, ++running_);
        mostWorkers_ = std::max(mostWorkers_, workers);
    }
    void End(Record& r) {
        std::lock_guard<std::mutex> hold(lock_);
        r.runEnd = ++clock_;
        --running_;
    }
    void Keep(const Record& r) {
        std::lock_guard<std::mutex> hold(lock_);
        // Each request must get here once, whether it ran or was cancelled, because the test
        // compares the number of records with the number of posts.
        kept_.push_back(r);
    }

    std::vector<Record> kept_;  // read once every request is gone
    int mostRunning_ = 0;
    size_t mostWorkers_ = 0;

private:
    TwRequestScheduler& scheduler_;
    std::mutex lock_;
    uint64_t clock_ = 0;
    int running_ = 0;
};

class StressRequest : public TwRequest {
public:
    StressRequest(TwRequestScheduler& s, Log& log, Record record, int spins, bool throws,
                  reqtest::Count* destroyed)
        : TwRequest(u"Stress", TwOwnerView(nullptr, record.view), &s, record.flags),
          log_(log),
          record_(std::move(record)),
          spins_(spins),
          throws_(throws),
          destroyed_(destroyed) {
        SetContainerUid(binding::UString(record_.uid));
        SetContainerName(binding::UString(record_.name));
    }
    ~StressRequest() override {
        if (!destroyed_) return;  // a synchronous one is kept by its poster
        // The record has to be stored before the count goes up: the test waits for that count and
        // then reads the records without a lock. A request cancelled while pending is recorded
        // here too, with a start serial of 0.
        Finish();
        destroyed_->Add();
    }
    void Finish() {
        record_.stamps = GetStamps();
        log_.Keep(record_);
    }
    void Run() override {
        log_.Begin(record_);
        // Zero to three yields stretch the run a little, which gives other threads a chance to
        // overlap with it.
        for (int i = 0; i < spins_; ++i) std::this_thread::yield();
        log_.End(record_);
        // The throw comes after End, so a failing request still has a complete record and the
        // running count goes back down.
        if (throws_) throw binding::AccessDeniedException();
    }

private:
    Log& log_;
    Record record_;
    int spins_;
    bool throws_;
    reqtest::Count* destroyed_;
};

void Poster(TwRequestScheduler& s, Log& log, reqtest::Count& destroyed, int& asyncPosted, unsigned seed, int phase,
            int count) {
    std::mt19937 rng(seed);
    int totalWeight = 0;
    for (const Mix& m : kMixes) totalWeight += m.weight;
    TwRequest* previous = nullptr;
    for (int i = 0; i < count; ++i) {
        // The pick walks down the weights. With 12, the first mix takes off 10 and leaves 2, which
        // is below the next weight of 3, so the request becomes kSync with kSpv.
        int pick = std::uniform_int_distribution<int>(0, totalWeight - 1)(rng);
        uint32_t flags = 0;
        for (const Mix& m : kMixes) {
            if (pick < m.weight) {
                flags = m.flags;
                break;
            }
            pick -= m.weight;
        }
        const Key& key = kKeys[std::uniform_int_distribution<size_t>(0, std::size(kKeys) - 1)(rng)];
        Record r;
        r.flags = flags;
        r.view = std::uniform_int_distribution<uintptr_t>(1, kViews)(rng);
        r.uid = key.uid;
        r.name = key.name;
        r.phase = phase;
        const int spins = std::uniform_int_distribution<int>(0, 3)(rng);
        const bool throws = std::uniform_int_distribution<int>(0, 29)(rng) == 0;
        if (flags & kSync) {
            // A synchronous request lives on this stack and is not counted as destroyed. The catch
            // lets Finish store its record even when Post passes on the exception from Run.
            StressRequest sync(s, log, r, spins, throws, nullptr);
            try {
                sync.Post();
            } catch (const binding::AccessDeniedException&) {
            }
            sync.Finish();
            continue;
        }
        r.flags |= kOwned;
        auto request = std::make_unique<StressRequest>(s, log, r, spins, throws, &destroyed);
        // The address is taken before ownership moves to the scheduler. From then on the request
        // may be deleted at any time, so this function passes the pointer to Cancel and does not
        // look through it.
        TwRequest* handle = request.get();
        // Each poster has its own counter, so it needs no lock; the test reads it after the
        // threads are joined.
        ++asyncPosted;
        s.Post(std::move(request));
        // Now and then cancel the one before; it may be pending, running or
        // long gone, and the scheduler must cope with all three.
        if (previous && std::uniform_int_distribution<int>(0, 24)(rng) == 0) s.Cancel(previous);
        previous = handle;
    }
}

bool Has(const Record& r, uint32_t flag) {
    // With several flags combined, one match is enough, as in the check for kExcl or kBlock.
    return (r.flags & flag) != 0;
}
bool Started(const Record& r) {
    return r.stamps.started != 0;
}
// The serials say b was admitted while a was in the running list.
bool StartsInside(const Record& b, const Record& a) {
    // The test works one way: with a from 10 to 20 and b started at 15, b is inside a but a is not
    // inside b. It suits rules that bind later starts and leave alone what was already running.
    return Started(a) && Started(b) && a.stamps.started < b.stamps.started && b.stamps.started < a.stamps.finished;
}
bool Overlap(const Record& a, const Record& b) {
    if (!Started(a) || !Started(b)) return false;
    // An overlap on either clock counts. Serials 10 to 20 and 15 to 30 overlap, 10 to 20 and 21 to
    // 30 do not. The serials also cover an admitted request whose body never ran.
    const bool bySerial = !(a.stamps.finished < b.stamps.started || b.stamps.finished < a.stamps.started);
    const bool byRun = a.ran && b.ran && !(a.runEnd < b.runBegin || b.runEnd < a.runBegin);
    return bySerial || byRun;
}
std::string Describe(const Record& r) {
    return "flags " + std::to_string(r.flags) + " view " + std::to_string(r.view) + " posted " +
           std::to_string(r.stamps.posted) + " started " + std::to_string(r.stamps.started) + " finished " +
           std::to_string(r.stamps.finished);
}

TEST(TwRequestSchedulerStressTest, MixedFlagsKeepTheAdmissionRules) {
    reqtest::Count destroyed;
    TwRequestScheduler s;
    Log log(s);
    int asyncPosted[kPosters] = {};

    // Five held requests first, so that all five workers exist.
    reqtest::Count started;
    reqtest::Gate release;
    for (uintptr_t v = 1; v <= 5; ++v) {
        // The requests carry no flags and use views 101 to 105, so no rule makes one wait for
        // another. Each holds its worker at the gate, and the fifth can start only on a fifth
        // worker.
        s.Post(reqtest::MakeOwned(s, reqtest::Shape{0, 100 + v}, [&](reqtest::LambdaRequest&) {
            started.Add();
            release.Wait();
        }, &destroyed));
    }
    started.WaitFor(5);
    // The order of these ids matters later: the first two are the workers expected to remain when
    // the maximum becomes 2.
    const std::vector<uint32_t> created = s.GetWorkerThreadIds();
    ASSERT_EQ(created.size(), 5u);
    release.Open();

    auto runPhase = [&](int phase, int perPoster) {
        std::vector<std::thread> posters;
        for (int p = 0; p < kPosters; ++p) {
            // The seeds are 1000 to 1003 and then 2000 to 2003, so the requests drawn are the same
            // in each run, although the interleaving of the threads is not.
            posters.emplace_back(Poster, std::ref(s), std::ref(log), std::ref(destroyed), std::ref(asyncPosted[p]),
                                 1000u * phase + p, phase, perPoster);
        }
        // Joining here means all posts of phase 1 are made before the maximum drops and all posts
        // of phase 2 after it.
        for (auto& t : posters) t.join();
    };
    runPhase(1, kPerPosterPhase1);
    s.SetMaximum(2);  // requests of phase 1 may still be running
    runPhase(2, kPerPosterPhase2);

    // The five held requests report to the same counter, so they belong in the total.
    int totalAsync = 5;
    for (int n : asyncPosted) totalAsync += n;
    destroyed.WaitFor(totalAsync);
    s.WaitUntilIdle();
    EXPECT_EQ(s.GetWorkerThreadIds(), std::vector<uint32_t>(created.begin(), created.begin() + 2));
    EXPECT_EQ(s.GetPendingCount(), 0u);

    const std::vector<Record>& all = log.kept_;
    // That is 4 times 750, or 3000. The five held requests are not logged and so are not among
    // them.
    ASSERT_EQ(all.size(), size_t(kPosters) * (kPerPosterPhase1 + kPerPosterPhase2));
    EXPECT_LE(log.mostRunning_, 5);
    EXPECT_LE(log.mostWorkers_, 5u);

    size_t ran = 0;
    std::set<uint32_t> phase1Threads;
    for (const Record& r : all) {
        if (!Started(r)) {
            EXPECT_FALSE(r.ran) << Describe(r);
            continue;
        }
        ++ran;
        EXPECT_LT(r.stamps.posted, r.stamps.started) << Describe(r);
        EXPECT_LT(r.stamps.started, r.stamps.finished) << Describe(r);
        // The thread checks below are for asynchronous requests; synchronous ones still count
        // towards the running limits.
        if (Has(r, kSync)) continue;
        if (r.phase == 1) phase1Threads.insert(r.thread);
        if (r.phase == 2 && r.ran) {
            EXPECT_TRUE(r.thread == created[0] || r.thread == created[1]) << Describe(r);
        }
    }
    EXPECT_GT(ran, all.size() * 9 / 10);  // cancels are rare
    EXPECT_LE(phase1Threads.size(), 5u);

    // The running list never exceeds the maximum: 5, and 2 for every
    // admission of phase 2 (all made after the maximum dropped).
    std::vector<std::tuple<uint64_t, int, int>> events;  // serial, +1/-1, phase
    for (const Record& r : all) {
        if (!Started(r)) continue;
        events.emplace_back(r.stamps.started, 1, r.phase);
        events.emplace_back(r.stamps.finished, -1, r.phase);
    }
    // Sorted by serial, starts and finishes replay the running list: two starts and a finish give
    // 1, 2, 1.
    std::sort(events.begin(), events.end());
    int running = 0;
    for (const auto& [serial, step, phase] : events) {
        running += step;
        ASSERT_LE(running, 5) << "at serial " << serial;
        // The limit of 2 is tested only when a request of phase 2 starts, because up to five from
        // phase 1 may still be finishing after the drop.
        if (step > 0 && phase == 2) {
            ASSERT_LE(running, 2) << "at serial " << serial;
        }
    }

    std::map<std::pair<std::u16string, std::u16string>, std::vector<const Record*>> byKeys;
    std::map<uintptr_t, std::vector<const Record*>> byView;
    for (const Record& r : all) {
        // The maps hold pointers into the log's vector, so nothing may be added to it from here
        // on. Cancelled requests are included and skipped later by Started.
        byKeys[{r.uid, r.name}].push_back(&r);
        byView[r.view].push_back(&r);
    }

    int violations = 0;
    auto fail = [&](const char* rule, const Record& a, const Record& b) {
        // Just the first ten violations are printed, to keep a broken run readable; the final
        // check uses the full count.
        if (++violations <= 10) ADD_FAILURE() << rule << ": " << Describe(a) << " / " << Describe(b);
    };
    for (const Record& a : all) {
        if (!Started(a)) continue;
        // These two flags act across views and containers, so the request is compared with all
        // others. The rules further down need only the requests of one view or one key.
        if (Has(a, kExcl | kBlock)) {
            for (const Record& b : all) {
                if (&b != &a && StartsInside(b, a)) fail("started beside Exclusive/Blocking", a, b);
            }
        }
        if (Has(a, kExcl)) {
            // Nothing posted after it starts before it has finished.
            for (const Record& b : all) {
                // Requests posted earlier may run first. Later ones must wait until this one has
                // finished, on both clocks. An Exclusive cancelled before it started is skipped
                // above and holds nobody to this rule.
                if (&b == &a || !Started(b) || b.stamps.posted < a.stamps.posted) continue;
                if (b.stamps.started < a.stamps.finished || (b.ran && a.ran && b.runBegin < a.runEnd))
                    fail("passed a pending Exclusive", a, b);
            }
        }
        for (const Record* b : byView[a.view]) {
            if (b == &a || !Started(*b)) continue;
            if (Has(a, kSpv) && StartsInside(*b, a)) fail("started beside SerialPerView of its view", a, *b);
            if (Has(a, kStrict)) {
                if (Overlap(a, *b)) fail("ran beside StrictPerView of its view", a, *b);
                // Passing is about order, not overlap: if a was posted at 10 and started at 14, a
                // request of the same view posted at 12 must not have started at 13.
                if (b->stamps.posted > a.stamps.posted && b->stamps.started < a.stamps.started)
                    fail("passed a pending StrictPerView of its view", a, *b);
            }
        }
        if (Has(a, kSpc)) {
            // The other request need not carry the flag itself; equal uid and name are enough to
            // keep it from running beside this one or passing it.
            for (const Record* b : byKeys[{a.uid, a.name}]) {
                if (b == &a || !Started(*b)) continue;
                if (Overlap(a, *b)) fail("ran beside SerialPerContainer with equal keys", a, *b);
                if (b->stamps.posted > a.stamps.posted && b->stamps.started < a.stamps.started)
                    fail("passed a pending SerialPerContainer with equal keys", a, *b);
            }
        }
    }
    EXPECT_EQ(violations, 0);
}

}  // namespace

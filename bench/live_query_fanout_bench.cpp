// An insert's time while live queries are open on its calendar: twserver in
// a process of its own, a client connection that holds N = 0, 1,000 and
// 10,000 live queries on user A's events (each hearing every change), and a
// writer inserting into A's calendar one event per call; beside the same
// inserts by a second writer into user B's calendar, on which no query is
// open, in turn with them block by block under the same load.
//
// The rows give per N the time per insert into A beside B's. The goal is
// the one a user sees: an insert with 10,000 live queries open takes at most
// three times one with none (A's time at 10,000 over A's at 0). The full
// results are checked: after each N every live query has heard its first
// result and every insert made into A since (the count of entries all the
// queries heard is compared with the count due), and at the end both
// calendars are read back and hold exactly the events inserted.
// TW_BENCH_BREAK=1 counts one entry more as due, which must fail.
//
// Files go to bench-fanout-PID in TW_BENCH_DIR (default: the build folder
// that holds bin/) and are removed at the end. TW_BENCH_QUICK=1 (or
// --quick) runs fewer blocks.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_support.h"
#include "bench/twserver_child.h"
#include "core/dataview/TwContainerLayer.h"
#include "core/remote/XQueryListener.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetQuery.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/remote_object.h"
#include "rox/binding/remote_connection.h"
#include "tests/core/remote/query_listener_base.h"

namespace fs = std::filesystem;
using binding::Reference;
using binding::UString;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr uint32_t kQueryCounts[] = {0, 1000, 10000};

// Counts what every live query it serves heard.
class CountingListener final : public remote_test::QueryListenerBase {
public:
    void updateQuery(const TwPropertySetUpdateList& changes) override {
        uint64_t added = 0, complete = 0;
        for (uint16_t i = 0; i < changes.Count(); ++i) {
            const uint16_t type = changes.At(i)->Type;
            if (type == TwContainerLayer::UpdateAdded) ++added;
            if (type == TwContainerLayer::UpdateComplete) ++complete;
        }
        std::lock_guard hold(lock_);
        added_ += added;
        complete_ += complete;
        changed_.notify_all();
    }
    // True once at least added entries and complete completions came.
    bool WaitFor(uint64_t added, uint64_t complete, std::chrono::seconds limit) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, limit, [&] { return added_ >= added && complete_ >= complete; });
    }
    uint64_t Added() {
        std::lock_guard hold(lock_);
        return added_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    uint64_t added_ = 0;     // guarded by lock_
    uint64_t complete_ = 0;  // guarded by lock_
};

struct Calendar {
    UString uid, login, password;
    bench::RemoteView writer;
    uint32_t inserted = 0;
};

TwPropertySetUpdateList Insert(const UString& uid) {
    TwPropertySetUpdateList changes;
    TwPropertySetUpdate* change = changes.Append();
    change->Uid = uid;
    change->Type = TwContainerLayer::UpdateAdded;
    AppendPropertyValue(change->Values, UString(u"Uid"), bench::TextValue(uid));
    AppendPropertyValue(change->Values, UString(u"Title"), bench::TextValue(uid));
    return changes;
}

// What a calendar view asks of each event.
TwPropertyNameList ShownNames() {
    TwPropertyNameList names;
    for (const char16_t* name : {u"Title", u"StartDate", u"EndDate"}) names.Append()->PropertyName = UString(name);
    return names;
}

UString EventUid(const Calendar& c, uint32_t i) { return c.login + binding::Wide("-" + std::to_string(i)); }

// Seconds per insert over a block of count inserts into c.
double InsertBlock(Calendar& c, uint32_t count) {
    std::vector<TwPropertySetUpdateList> changes;
    for (uint32_t i = 0; i < count; ++i) changes.push_back(Insert(EventUid(c, c.inserted + i)));
    const auto t0 = Clock::now();
    for (const TwPropertySetUpdateList& change : changes) c.writer.view->updateContainer(UString(kEvents), c.uid, change);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    c.inserted += count;
    return seconds / count;
}

// The first difference between what c's calendar holds and what was
// inserted into it; empty when they are the same.
std::string CheckCalendar(Calendar& c) {
    TwPropertySetUpdateList found;
    c.writer.view->query(found, UString(kEvents), c.uid, TwPropertySetQuery(), TwPropertyNameList());
    std::unordered_set<std::string> uids;
    for (uint16_t i = 0; i < found.Count(); ++i) uids.insert(binding::Narrow(found.At(i)->Uid));
    if (uids.size() != c.inserted || found.Count() != c.inserted) {
        return binding::Narrow(c.login) + " holds " + std::to_string(found.Count()) + " events, " +
               std::to_string(c.inserted) + " were inserted";
    }
    for (uint32_t i = 0; i < c.inserted; ++i) {
        if (uids.count(binding::Narrow(EventUid(c, i))) == 0) return binding::Narrow(EventUid(c, i)) + " is missing";
    }
    return {};
}

struct Run {
    bench::RatioTable table{"bench_live_query_fanout", "no query"};
    std::vector<double> oursMedian;  // per query count
    std::string failure;
};

void RunAll(const std::string& url, bool quick, Run& run) {
    Calendar a{u"fa", u"fanA", u"pwA", {}, 0};
    Calendar b{u"fb", u"fanB", u"pwB", {}, 0};
    bench::RemoteView holder;
    std::string why;
    if (!bench::Connect(a.writer, url, a.login, a.password, why) ||
        !bench::Connect(b.writer, url, b.login, b.password, why) ||
        !bench::Connect(holder, url, a.login, a.password, why)) {
        run.failure = why;
        return;
    }
    const Reference<CountingListener> listener(new CountingListener());
    const int blocks = quick ? 3 : 7;
    const uint32_t perBlock = quick ? 5 : 10;
    uint64_t open = 0, due = 0;
    for (const uint32_t n : kQueryCounts) {
        const std::string row = "insert, " + std::to_string(n) + " live queries open";
        // Each new query first hears every event A holds, then its completion.
        for (; open < n; ++open) {
            const int32_t handle =
                holder.view->createQuery(UString(kEvents), a.uid, TwPropertySetQuery(), ShownNames(),
                                         Reference<XQueryListener>(listener.get()));
            if (handle < 0) {
                run.table.Fail(row, "query " + std::to_string(open) + " was not opened");
                return;
            }
            due += a.inserted;
        }
        if (!listener->WaitFor(due, open, std::chrono::seconds(600))) {
            run.table.Fail(row, "the first results did not all come");
            return;
        }
        bench::Timing timing;
        for (int block = 0; block < blocks; ++block) {
            double ours = 0, peer = 0;
            if (block % 2 == 0) {
                ours = InsertBlock(a, perBlock);
                peer = InsertBlock(b, perBlock);
            } else {
                peer = InsertBlock(b, perBlock);
                ours = InsertBlock(a, perBlock);
            }
            due += open * perBlock;
            timing.AddBlock(ours, peer);
        }
        // Exactly what is due: none lost, none twice.
        const bool came = listener->WaitFor(due, open, std::chrono::seconds(600));
        const uint64_t heard = listener->Added();
        const uint64_t expected = due + (bench::Broken() ? 1 : 0);
        std::string difference;
        if (!came || heard != expected) {
            difference = "the live queries heard " + std::to_string(heard) + " entries of " + std::to_string(expected);
        }
        run.oursMedian.push_back(bench::SpreadOf(timing.ours).median);
        run.table.Add(row, timing, difference);
    }
    for (Calendar* c : {&a, &b}) {
        if (const std::string difference = CheckCalendar(*c); !difference.empty()) {
            run.failure = difference;
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    fs::path exe, folder;
    if (!bench::StartServerBench(argc, argv, "fan-out bench", "bench-fanout", quick, exe, folder)) return 1;
    std::string why;
    const fs::path config = folder / "config", data = folder / "data";
    std::error_code ec;
    fs::create_directories(config, ec);
    fs::create_directories(data, ec);
    fs::permissions(data, fs::perms::owner_all, ec);
    Run run;
    bool ok = false;
    {
        bench::TwServerChild server(exe.parent_path() / "twserver");
        // The first start makes the storage; the users go in while it is stopped.
        if (!server.Start(config, data, why) || server.Stop() != 0 ||
            !bench::AddUsers(data / "schedule.cal", {{u"fa", u"fanA", u"pwA"}, {u"fb", u"fanB", u"pwB"}}, why) ||
            !server.Start(config, data, why)) {
            std::printf("fan-out bench: set-up failed: %s\n", why.c_str());
        } else {
            try {
                RunAll(server.Url(), quick, run);
            } catch (const binding::Exception& e) {
                run.failure = binding::Narrow(e.Message());
            }
            ok = run.failure.empty();
            if (!ok) std::printf("fan-out bench: %s\n", run.failure.c_str());
        }
        // What the server warned of tells why a row differs.
        if (!ok || !run.table.AllMatched()) {
            const std::string said = server.Output();
            size_t shown = 0;
            for (size_t at = 0; at < said.size() && shown < 20;) {
                const size_t end = std::min(said.find('\n', at), said.size());
                const std::string line = said.substr(at, end - at);
                if (line.find("warning") != std::string::npos || line.find("error") != std::string::npos) {
                    std::printf("twserver: %s\n", line.c_str());
                    ++shown;
                }
                at = end + 1;
            }
        }
    }
    if (run.oursMedian.size() == std::size(kQueryCounts) && run.oursMedian.front() > 0) {
        const double ratio = run.oursMedian.back() / run.oursMedian.front();
        std::printf("\ninsert with %u live queries open: %s; with none: %s; x%.2f (goal <= x3: %s)\n",
                    kQueryCounts[std::size(kQueryCounts) - 1], bench::FormatSeconds(run.oursMedian.back()).c_str(),
                    bench::FormatSeconds(run.oursMedian.front()).c_str(), ratio, bench::Met(ratio <= 3));
    } else if (ok) {
        std::printf("fan-out bench: not every row ran\n");
        ok = false;
    }
    run.table.Print();
    benchmark::Shutdown();
    fs::remove_all(folder, ec);
    return bench::ExitStatus(ok && run.table.AllMatched());
}

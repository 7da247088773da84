// twserver kept busy: after a fixed number of operations of a steady mix, the
// heap it holds beside a fresh start's on the same data.
//
// Set-up: a twserver on a data folder of its own with 6 users, each with 200
// events of his own. The load: 3 client threads, each for two of the users,
// run the mix the long runs of a busy server showed, drawn from a fixed
// sequence: a new connection and login (13 in 76), a live query on the
// calendar opened, answered and closed (28), a one-shot query of a month
// (13), an insert (6), an invitation of one or two other users (2), an
// update of a title (6), and the removal of the oldest item the thread added
// (8; an invitation's removal cancels it in the participants' calendars).
// At the end every item the load added is removed again, so the calendars
// hold what they held before (the updated titles aside), and every client
// goes. Every call must be answered; one that raises fails the row.
//
// Then 6 clients log in, one per user, each with a live query on his
// calendar, and the server's heap in use is read ("after the load"); the
// server stops, starts again on the same folder, the same clients and live
// queries come, and its heap is read again ("fresh start"). The heap is
// malloc's own count of what is in use (every arena and the blocks mapped
// alone), written by a library preloaded into the server
// (tw_malloc_in_use): resident memory would also count what the allocator
// keeps free. Both sides must hold the same calendars: each user's events,
// read back with their titles, are compared (TW_BENCH_BREAK=1 spoils one).
// Goal: the heap after the load at most kBound over the fresh start's.
// VmRSS is printed beside it.
//
// TW_BENCH_QUICK=1 (or --quick) runs 4,000 operations, else 20,000;
// TW_BENCH_OPERATIONS=N runs N; TW_BENCH_TWSERVER names another twserver
// program (an older build, to compare). Files go
// to bench-server-churn-PID in TW_BENCH_DIR (default: the build folder that
// holds bin/) and are removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_support.h"
#include "bench/month_query.h"
#include "bench/proc_status.h"
#include "bench/twserver_child.h"
#include "core/dataview/TwContainerLayer.h"
#include "core/items/TwParticipant.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/remote/XQueryListener.h"
#include "platform/binding/remote_object.h"
#include "tests/core/remote/query_listener_base.h"

namespace fs = std::filesystem;
using binding::Reference;
using binding::UString;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr int kUsers = 6;
constexpr int kThreads = 3;
constexpr int kBaseEvents = 200;
// The heap after the load may exceed the fresh start's by this much: what a
// busy server caches beyond a fresh one (the storage's pages, buffers of
// connections gone) stays below it.
constexpr double kBoundMb = 1.0;

struct Config {
    bool quick = false;
    fs::path exe, folder;
    fs::path server;  // the twserver program
    std::string port;  // of every start: the calendar URLs name it
    bool failed = false;
};

Config& Cfg() {
    static Config config;
    return config;
}

fs::path ConfigFolder() { return Cfg().folder / "config"; }
fs::path DataFolder() { return Cfg().folder / "data"; }
fs::path InUseFile() { return Cfg().folder / "in-use"; }

UString Login(int user) { return binding::Wide("user" + std::to_string(user)); }
UString Uid(int user) { return binding::Wide("user" + std::to_string(user) + "-uid"); }
const UString& Password() {
    static const UString password(u"churn-password");
    return password;
}

// The calendar URL of a user of the same server.
UString CalendarUrl(int user) {
    UString url;
    MakeScheduleUrl(url, UString(u"127.0.0.1"), UString(), Login(user), UString());
    return url;
}

TwPropertySetUpdateList Insert(const UString& uid, const UString& title, const std::vector<int>& invited = {}) {
    TwPropertySetUpdateList changes;
    TwPropertySetUpdate* change = changes.Append();
    change->Uid = uid;
    change->Type = TwContainerLayer::UpdateAdded;
    AppendPropertyValue(change->Values, UString(u"Uid"), bench::TextValue(uid));
    AppendPropertyValue(change->Values, UString(u"Title"), bench::TextValue(title));
    // In the month the queries ask for, a day of its own for each uid.
    const auto day = static_cast<int32_t>(std::hash<std::u16string>{}(std::u16string(uid.View())) % 28);
    TwValueHolder start, end;
    InsertDateTime(start, tools::DateTime(tools::Date(20250301) + day, tools::Time(9, 0, 0, 0)));
    InsertDateTime(end, tools::DateTime(tools::Date(20250301) + day, tools::Time(10, 0, 0, 0)));
    AppendPropertyValue(change->Values, UString(u"StartDate"), start);
    AppendPropertyValue(change->Values, UString(u"EndDate"), end);
    if (!invited.empty()) {
        TwParticipantList list;
        for (const int user : invited) {
            TwParticipant p;
            p.ResourceUid.Set(CalendarUrl(user));
            p.Role = TwParticipantRole::kAttendee;
            p.UpdateCalendar = 1;
            list.Append(p);
        }
        TwValueHolder participants;
        InsertParticipantList(participants, list);
        AppendPropertyValue(change->Values, UString(u"Participants"), participants);
    }
    return changes;
}

TwPropertySetUpdateList One(uint16_t type, const UString& uid, const UString& title = UString()) {
    TwPropertySetUpdateList changes;
    TwPropertySetUpdate* change = changes.Append();
    change->Uid = uid;
    change->Type = type;
    AppendPropertyValue(change->Values, UString(u"Uid"), bench::TextValue(uid));
    if (!title.IsEmpty()) AppendPropertyValue(change->Values, UString(u"Title"), bench::TextValue(title));
    return changes;
}

TwPropertyNameList Names(std::initializer_list<const char16_t*> names) {
    TwPropertyNameList out;
    for (const char16_t* name : names) out.Append()->PropertyName = UString(name);
    return out;
}

// Hears a live query until its first answer is complete.
class FirstAnswer final : public remote_test::QueryListenerBase {
public:
    void updateQuery(const TwPropertySetUpdateList& changes) override {
        bool complete = false;
        for (uint16_t i = 0; i < changes.Count(); ++i) complete = complete || changes.At(i)->Type == TwContainerLayer::UpdateComplete;
        if (!complete) return;
        std::lock_guard hold(lock_);
        complete_ = true;
        changed_.notify_all();
    }
    bool Wait(std::chrono::seconds limit) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, limit, [&] { return complete_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool complete_ = false;  // guarded by lock_
};

// A live query of view on user's calendar, answered; its handle.
int32_t OpenLiveQuery(XRemoteScheduleDataView& view, int user, std::string& why) {
    Reference<FirstAnswer> listener(new FirstAnswer());
    const int32_t handle = view.createQuery(UString(kEvents), Uid(user), TwPropertySetQuery(), Names({u"Title"}),
                                            Reference<XQueryListener>(listener.get()));
    if (!listener->Wait(std::chrono::seconds(60))) why = "a live query was not answered";
    return handle;
}

// Each user's events, "uid title" a line, read back through view (an
// administrator's or the user's own) in uid order; what TW_BENCH_BREAK=1
// spoils on the fresh side.
bool Calendars(const std::string& url, std::vector<std::vector<std::string>>& out, std::string& why) {
    out.assign(kUsers, {});
    for (int user = 0; user < kUsers; ++user) {
        bench::RemoteView view;
        if (!bench::Connect(view, url, Login(user), Password(), why)) return false;
        TwPropertySetUpdateList found;
        view.view->query(found, UString(kEvents), Uid(user), TwPropertySetQuery(), Names({u"Title"}));
        for (uint16_t i = 0; i < found.Count(); ++i) {
            UString title;
            const TwValueHolder* held = FindPropertyValueByName(found.At(i)->Values, UString(u"Title"));
            if (held != nullptr) (void)ExtractUString(*held, title);
            out[user].push_back(binding::Narrow(found.At(i)->Uid) + " " + binding::Narrow(title));
        }
        std::sort(out[user].begin(), out[user].end());
    }
    return true;
}

// ---- the heap of the server ----

struct Heap {
    double inUseMb = 0;
    double rssMb = 0;
};

// The heap in use the preloaded library wrote after this call.
bool ReadHeap(pid_t pid, Heap& heap, std::string& why) {
    const auto read = [](unsigned long long& sequence, unsigned long long& bytes) {
        std::ifstream in(InUseFile());
        return static_cast<bool>(in >> sequence >> bytes);
    };
    unsigned long long first = 0, sequence = 0, bytes = 0;
    const auto end = Clock::now() + std::chrono::seconds(30);
    (void)read(first, bytes);
    // Two writes later: taken after this call, not before it.
    while (!read(sequence, bytes) || sequence < first + 2) {
        if (Clock::now() > end) {
            why = "the server's heap was not written to " + InUseFile().string() +
                  " (tw_malloc_in_use not preloaded?)";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    heap.inUseMb = static_cast<double>(bytes) / 1e6;
    heap.rssMb = static_cast<double>(bench::StatusKb(pid, "VmRSS")) / 1e3;
    return true;
}

// ---- the load ----

struct LoadCounts {
    std::map<std::string, uint64_t> ops;
    std::string error;
};

// One thread's share of the mix, for users first and first + kThreads.
void RunLoad(const std::string& url, int first, uint32_t operations, LoadCounts& counts) {
    std::mt19937 random(static_cast<uint32_t>(first) * 7919u + 17u);
    const int users[] = {first, first + kThreads};
    bench::RemoteView views[2];
    std::deque<UString> added[2];
    uint64_t made = 0;
    std::string why;
    std::string doing;  // the operation under way, for a failure
    for (int i = 0; i < 2 && why.empty(); ++i) (void)bench::Connect(views[i], url, Login(users[i]), Password(), why);
    // The weights of the mix, in the order of kOps.
    static constexpr struct {
        const char* name;
        int weight;
    } kOps[] = {{"login", 13}, {"live query", 28}, {"query", 13}, {"insert", 6},
                {"invitation", 2}, {"update", 6}, {"remove", 8}};
    int total = 0;
    for (const auto& op : kOps) total += op.weight;
    try {
        for (uint32_t n = 0; n < operations && why.empty(); ++n) {
            const int side = static_cast<int>(random() % 2);
            const int user = users[side];
            XRemoteScheduleDataView& view = *views[side].view;
            int pick = static_cast<int>(random() % static_cast<uint32_t>(total));
            size_t op = 0;
            while (pick >= kOps[op].weight) pick -= kOps[op++].weight;
            const std::string name = kOps[op].name;
            doing = name + " by user" + std::to_string(user);
            if (name == "login") {
                bench::RemoteView fresh;
                if (!bench::Connect(fresh, url, Login(user), Password(), why)) break;
                std::swap(views[side].connection, fresh.connection);
                std::swap(views[side].provider, fresh.provider);
                std::swap(views[side].view, fresh.view);
            } else if (name == "live query") {
                const int32_t handle = OpenLiveQuery(view, user, why);
                view.coreReleaseQuery(handle);
            } else if (name == "query") {
                TwPropertySetUpdateList found;
                view.query(found, UString(kEvents), Uid(user), bench::MonthQuery(), bench::MonthNames());
            } else if (name == "insert" || name == "invitation") {
                const UString uid = binding::Wide("load-" + std::to_string(first) + "-" + std::to_string(made++));
                std::vector<int> invited;
                if (name == "invitation") {
                    for (int k = 1 + static_cast<int>(random() % 2); k > 0; --k) {
                        const int other = static_cast<int>(random() % kUsers);
                        if (other != user && std::find(invited.begin(), invited.end(), other) == invited.end())
                            invited.push_back(other);
                    }
                }
                view.updateContainer(UString(kEvents), Uid(user), Insert(uid, uid, invited));
                added[side].push_back(uid);
            } else if (name == "update") {
                const UString uid = binding::Wide("base-" + std::to_string(user) + "-" +
                                                  std::to_string(random() % kBaseEvents));
                view.updateContainer(UString(kEvents), Uid(user),
                                     One(TwContainerLayer::UpdateChanged, uid,
                                         binding::Wide("changed " + std::to_string(n))));
            } else if (!added[side].empty()) {
                view.updateContainer(UString(kEvents), Uid(user),
                                     One(TwContainerLayer::UpdateRemoved, added[side].front()));
                added[side].pop_front();
            }
            ++counts.ops[name];
        }
        // The calendars go back to what they held.
        doing = "the last removals";
        for (int side = 0; side < 2 && why.empty(); ++side) {
            for (const UString& uid : added[side]) {
                views[side].view->updateContainer(UString(kEvents), Uid(users[side]),
                                                  One(TwContainerLayer::UpdateRemoved, uid));
            }
        }
    } catch (const binding::Exception& e) {
        why = "a call (" + doing + ") raised: " + binding::Narrow(e.Message());
    } catch (const std::exception& e) {
        why = "a call (" + doing + ") failed: " + e.what();
    }
    counts.error = why;
}

}  // namespace

namespace {

// A first start makes the storage; then the users, and each one's events.
bool SetUp(std::string& why) {
    std::error_code ignored;
    fs::remove_all(Cfg().folder, ignored);
    fs::create_directories(ConfigFolder());
    fs::create_directories(DataFolder());
    fs::permissions(DataFolder(), fs::perms::owner_all, ignored);
    bench::TwServerChild server(Cfg().server);
    if (!server.Start(ConfigFolder(), DataFolder(), why, Cfg().port)) return false;
    if (server.Stop() != 0) {
        why = "the first start of twserver failed: " + server.Output();
        return false;
    }
    std::vector<bench::BenchUser> users;
    for (int user = 0; user < kUsers; ++user) users.push_back({Uid(user), Login(user), Password()});
    if (!bench::AddUsers(DataFolder() / "schedule.cal", users, why)) return false;
    if (!server.Start(ConfigFolder(), DataFolder(), why, Cfg().port)) return false;
    for (int user = 0; user < kUsers; ++user) {
        bench::RemoteView view;
        if (!bench::Connect(view, server.Url(), Login(user), Password(), why)) return false;
        TwPropertySetUpdateList all;
        for (int i = 0; i < kBaseEvents; ++i) {
            const UString uid = binding::Wide("base-" + std::to_string(user) + "-" + std::to_string(i));
            const TwPropertySetUpdateList one = Insert(uid, uid);
            *all.Append() = *one.At(0);
        }
        view.view->updateContainer(UString(kEvents), Uid(user), all);
    }
    return server.Stop() == 0;
}

// Waits until every calendar holds its base events alone: the deliveries
// of the last cancels are made on the server's own time.
bool AwaitBaseEvents(const std::string& url, std::string& why) {
    const auto end = Clock::now() + std::chrono::seconds(120);
    for (;;) {
        std::vector<std::vector<std::string>> calendars;
        if (!Calendars(url, calendars, why)) return false;
        bool settled = true;
        for (const auto& events : calendars) settled = settled && events.size() == kBaseEvents;
        if (settled) return true;
        if (Clock::now() > end) {
            why = "the calendars did not go back to their base events";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// Every user logged in with a live query on his calendar, then the heap.
bool MeasureWithLiveQueries(const bench::TwServerChild& server, Heap& heap, std::string& why) {
    std::vector<bench::RemoteView> clients(kUsers);
    for (int user = 0; user < kUsers; ++user) {
        if (!bench::Connect(clients[user], server.Url(), Login(user), Password(), why)) return false;
        (void)OpenLiveQuery(*clients[user].view, user, why);
        if (!why.empty()) return false;
    }
    return ReadHeap(server.Pid(), heap, why);
}

void Churn(benchmark::State& state, uint32_t operations) {
    const std::string row = "heap in use after " + std::to_string(operations) + " mixed operations";
    static bench::RatioTable table("bench_server_churn", "fresh start");
    std::string why;
    for (auto _ : state) {
        if (!SetUp(why)) break;
        bench::TwServerChild server(Cfg().server);
        if (!server.Start(ConfigFolder(), DataFolder(), why, Cfg().port)) break;
        std::vector<LoadCounts> counts(kThreads);
        const auto started = Clock::now();
        {
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                const uint32_t share = operations / kThreads + (static_cast<uint32_t>(t) < operations % kThreads ? 1 : 0);
                threads.emplace_back(RunLoad, server.Url(), t, share, std::ref(counts[t]));
            }
            for (std::thread& thread : threads) thread.join();
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        std::map<std::string, uint64_t> done;
        for (const LoadCounts& c : counts) {
            if (why.empty() && !c.error.empty()) why = c.error;
            for (const auto& [name, n] : c.ops) done[name] += n;
        }
        if (!why.empty()) {
            const std::string said = server.Output();
            why += "; the server said: " + said.substr(said.size() > 4000 ? said.size() - 4000 : 0);
            break;
        }
        std::printf("the load: %s operations in %.1f s:", std::to_string(operations).c_str(),
                    std::chrono::duration<double>(Clock::now() - started).count());
        for (const auto& [name, n] : done) std::printf(" %llu %s;", static_cast<unsigned long long>(n), name.c_str());
        std::printf("\n");
        Heap after, fresh;
        std::vector<std::vector<std::string>> loaded, restarted;
        if (!AwaitBaseEvents(server.Url(), why) || !Calendars(server.Url(), loaded, why) ||
            !MeasureWithLiveQueries(server, after, why)) {
            break;
        }
        if (server.Stop() != 0) {
            why = "twserver did not stop cleanly after the load: " + server.Output();
            break;
        }
        if (!server.Start(ConfigFolder(), DataFolder(), why, Cfg().port) || !Calendars(server.Url(), restarted, why) ||
            !MeasureWithLiveQueries(server, fresh, why)) {
            break;
        }
        (void)server.Stop();
        if (bench::Broken() && !restarted.empty() && !restarted[0].empty()) restarted[0][0] += "x";
        std::string difference;
        for (int user = 0; user < kUsers && difference.empty(); ++user) {
            if (loaded[user] != restarted[user]) difference = "the calendar of user" + std::to_string(user) + " differs";
        }
        bench::Timing t;
        t.megabytes = true;
        t.AddBlock(after.inUseMb, fresh.inUseMb);
        table.Add(row, t, difference);
        if (!table.AllMatched()) Cfg().failed = true;
        const double over = after.inUseMb - fresh.inUseMb;
        std::printf("heap in use with a live query on every calendar: %.2f MB after the load, %.2f MB after a fresh "
                    "start (VmRSS %.1f MB and %.1f MB): %+.2f MB; goal at most %.1f MB over: %s\n",
                    after.inUseMb, fresh.inUseMb, after.rssMb, fresh.rssMb, over, kBoundMb, bench::Met(over <= kBoundMb));
        state.counters["after_MB"] = after.inUseMb;
        state.counters["fresh_MB"] = fresh.inUseMb;
    }
    if (!why.empty()) {
        std::printf("bench_server_churn: %s\n", why.c_str());
        table.Fail(row, why);
        state.SkipWithError(why.c_str());
        Cfg().failed = true;
    }
    table.Print();
}

}  // namespace

int main(int argc, char** argv) {
    Config& cfg = Cfg();
    if (!bench::InitializeBenchmarks(argc, argv, cfg.quick, false)) return 1;
    (void)binding::RemoteConnection::RegisterService();
    std::string why;
    if (!bench::OwnPath(cfg.exe, why)) {
        std::printf("bench_server_churn: %s\n", why.c_str());
        return 1;
    }
    cfg.folder = bench::WorkFolder(cfg.exe, "bench-server-churn");
    const char* other = std::getenv("TW_BENCH_TWSERVER");
    cfg.server = other != nullptr && *other != '\0' ? fs::path(other) : cfg.exe.parent_path() / "twserver";
    cfg.port = bench::FreePort();
    // The server's children inherit both: only twserver is started.
    setenv("LD_PRELOAD", TW_MALLOC_IN_USE, 1);
    setenv("TW_MALLOC_IN_USE_FILE", InUseFile().c_str(), 1);
    uint32_t operations = cfg.quick ? 4000 : 20000;
    if (const char* count = std::getenv("TW_BENCH_OPERATIONS"); count != nullptr && std::atol(count) > 0) {
        operations = static_cast<uint32_t>(std::min(std::atol(count), 10000000L));
    }
    benchmark::RegisterBenchmark("server_churn/mixed", [operations](benchmark::State& state) { Churn(state, operations); })
        ->Iterations(1)
        ->Repetitions(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    const size_t ran = benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ran == 0) {
        std::printf("bench_server_churn: nothing matched the filter, nothing was measured\n");
        cfg.failed = true;
    }
    std::error_code ignored;
    fs::remove_all(cfg.folder, ignored);
    return bench::ExitStatus(!cfg.failed);
}

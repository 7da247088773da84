// A schedule server under writers: twserver in a process of its own and
// N = 1, 4 and 16 client processes, each logged in as a user of its own,
// inserting 1,000 events over the wire (one updateContainer call per event,
// which returns once the event is stored) and then querying one month of its
// calendar; beside the same work through in-process data views of a server
// in this process (one thread per client), in the same run. A view there is
// made as the server makes one for each peer, so its writes, too, return
// once stored; only the wire is left out.
//
// The sides run in turn, three times for each N (fresh users each time, the
// order swapped every time); the table gives per N the time per inserted
// event and the month query's p50, wire over in-process, with the ratio's
// min, median and max over the runs. The summary prints events per second
// (all events over the time from the first call to the last answer) and
// p50/p99 of an insert and of the month query. The wire's null call (a
// time-zone conversion of no zone) is the month goal's allowance: wire <= 2 x
// in-process + one null call. It is measured alone, by one client of this
// process with nothing else running, right before and right after each
// wire run, never among the clients it judges (where it waits in the same
// queue as their queries and would loosen the goal as the server queues);
// the null call after each month query among the clients is printed beside
// it for information.
// After the runs every user's calendar is read back whole on both sides and
// compared event by event (uid, title, start, end); TW_BENCH_BREAK=1
// spoils one event of the in-process side's answer.
//
// Files go to bench-server-PID in TW_BENCH_DIR (default: the build folder
// that holds bin/), on disk as a server's are, and are removed at the end.
// TW_BENCH_QUICK=1 (or --quick) runs N = 1 and 4 with 200 events each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_support.h"
#include "bench/month_query.h"
#include "bench/twserver_child.h"
#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwDataView.h"
#include "core/dataview/TwDefaultDataProvider.h"
#include "core/dataview/TwFormatManager.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwResource.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/service_manager.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/storage.h"
#include "rox/binding/remote_connection.h"

extern char** environ;

namespace fs = std::filesystem;
using binding::Reference;
using binding::UString;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr const char16_t* kMonthPath = u"Recurring.Client.Rights.Events";
using bench::kMonthEnd;
using bench::kMonthStart;
using bench::MonthNames;
using bench::MonthQuery;
constexpr tools::Date kFirstDay{20250101};
constexpr int32_t kSpreadDays = 300;  // a client's events lie in these days
// Month queries per client, each followed over the wire by a null call
// (printed, not the allowance); enough for steady medians.
constexpr uint32_t kQueries = 200;
// Null calls of the lone client before and after each wire run.
constexpr uint32_t kLoneNulls = 200;
// Runs of each side per client count, in turn.
constexpr uint32_t kRuns = 3;
// The client's end of the pipe its results go through.
constexpr int kResultFd = 3;

struct Config {
    bool quick = false;
    uint32_t events = 1000;
    std::vector<uint32_t> clients;
    fs::path exe;
    fs::path folder;
};

Config& Cfg() {
    static Config config;
    return config;
}

UString Login(uint32_t user) { return binding::Wide("bench" + std::to_string(user)); }
UString UserUid(uint32_t user) { return binding::Wide("b" + std::to_string(user)); }
UString Password(uint32_t user) { return binding::Wide("pw" + std::to_string(user)); }

TwValueHolder Text(const UString& text) { return bench::TextValue(text); }

TwValueHolder When(const tools::DateTime& t) {
    TwValueHolder h;
    InsertDateTime(h, t);
    return h;
}

// Event i of a user: spread evenly over the days, an hour long, so the month
// holds about a tenth of a client's events at any count.
TwPropertySetUpdateList Insert(uint32_t user, uint32_t i, uint32_t events) {
    const tools::Date day = kFirstDay + static_cast<int32_t>(uint64_t{i} * kSpreadDays / events);
    const tools::DateTime start(day, tools::Time(8 + i % 9, 0));
    const tools::DateTime end(day, tools::Time(9 + i % 9, 0));
    TwPropertySetUpdateList changes;
    TwPropertySetUpdate* change = changes.Append();
    change->Uid = binding::Wide("e" + std::to_string(user) + "-" + std::to_string(i));
    change->Type = TwContainerLayer::UpdateAdded;
    AppendPropertyValue(change->Values, UString(u"Uid"), Text(change->Uid));
    AppendPropertyValue(change->Values, UString(u"Title"),
                        Text(binding::Wide("Event " + std::to_string(user) + "-" + std::to_string(i))));
    AppendPropertyValue(change->Values, UString(u"StartDate"), When(start));
    AppendPropertyValue(change->Values, UString(u"EndDate"), When(end));
    return changes;
}



int64_t Nanos(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// ---- one client's work, the same on both sides ----

struct ClientResult {
    int64_t start = 0;  // steady clock, ns: the first insert
    int64_t end = 0;    // the last insert's answer
    uint32_t entries = 0;
    std::vector<int64_t> inserts, queries, nulls;  // ns per call
    std::string error;
};

// The inserts, then the month queries, each followed (wire only) by a null
// call.
void RunClient(XRemoteScheduleDataView& view, uint32_t user, uint32_t events, bool nulls, ClientResult& out) {
    try {
        const UString path(kEvents);
        const UString uid = UserUid(user);
        out.inserts.reserve(events);
        std::vector<TwPropertySetUpdateList> changes;
        for (uint32_t i = 0; i < events; ++i) changes.push_back(Insert(user, i, events));
        out.start = Nanos(Clock::now());
        for (uint32_t i = 0; i < events; ++i) {
            const auto t0 = Clock::now();
            view.updateContainer(path, uid, changes[i]);
            out.inserts.push_back(Nanos(Clock::now()) - Nanos(t0));
        }
        out.end = Nanos(Clock::now());
        const TwPropertySetQuery month = MonthQuery();
        const TwPropertyNameList names = MonthNames();
        const tools::DateTime now(kMonthStart);
        for (uint32_t q = 0; q < kQueries; ++q) {
            TwPropertySetUpdateList found;
            const auto t0 = Clock::now();
            view.query(found, UString(kMonthPath), uid, month, names);
            out.queries.push_back(Nanos(Clock::now()) - Nanos(t0));
            out.entries = found.Count();
            if (nulls) {
                const auto n0 = Clock::now();
                benchmark::DoNotOptimize(view.convertToTimeZone(UString(), now));
                out.nulls.push_back(Nanos(Clock::now()) - Nanos(n0));
            }
        }
    } catch (const binding::Exception& e) {
        out.error = "user " + std::to_string(user) + ": " + binding::Narrow(e.Message());
    } catch (const std::exception& e) {
        out.error = "user " + std::to_string(user) + ": " + e.what();
    }
}

// ---- the wire ----

bool Connect(bench::RemoteView& c, const std::string& url, uint32_t user, std::string& why) {
    return bench::Connect(c, url, Login(user), Password(user), why);
}

void WriteAll(int fd, const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        at += static_cast<size_t>(n);
    }
}

void AppendTimes(std::string& out, const char* name, const std::vector<int64_t>& times) {
    out += name;
    for (int64_t t : times) out += " " + std::to_string(t);
    out += "\n";
}

// argv: --tw-client URL USER EVENTS. Says "ready" on kResultFd once logged
// in, starts at a byte on stdin, then writes its result there.
int ClientMain(char** argv) {
    const std::string url = argv[2];
    const auto user = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const auto events = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
    (void)binding::RemoteConnection::RegisterService();
    ClientResult result;
    {
        bench::RemoteView c;
        std::string why;
        if (!Connect(c, url, user, why)) {
            WriteAll(kResultFd, "error " + why + "\n");
            return 1;
        }
        WriteAll(kResultFd, "ready\n");
        char go = 0;
        while (read(STDIN_FILENO, &go, 1) < 0 && errno == EINTR) {
        }
        RunClient(*c.view, user, events, true, result);
    }
    if (!result.error.empty()) {
        WriteAll(kResultFd, "error " + result.error + "\n");
        return 1;
    }
    std::string out = "result " + std::to_string(result.start) + " " + std::to_string(result.end) + " " +
                      std::to_string(result.entries) + "\n";
    AppendTimes(out, "inserts", result.inserts);
    AppendTimes(out, "queries", result.queries);
    AppendTimes(out, "nulls", result.nulls);
    WriteAll(kResultFd, out);
    return 0;
}

struct Child {
    pid_t pid = -1;
    int results = -1;  // its kResultFd
    int go = -1;       // its stdin
    std::string text;
};

bool SpawnClient(Child& child, const std::string& url, uint32_t user) {
    int results[2], go[2];
    if (pipe2(results, O_CLOEXEC) != 0) return false;
    if (pipe2(go, O_CLOEXEC) != 0) {
        close(results[0]);
        close(results[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, results[1], kResultFd);
    posix_spawn_file_actions_adddup2(&actions, go[0], STDIN_FILENO);
    const std::string exe = Cfg().exe.string();
    const std::string who = std::to_string(user);
    const std::string count = std::to_string(Cfg().events);
    std::vector<char*> args = {const_cast<char*>(exe.c_str()), const_cast<char*>("--tw-client"),
                               const_cast<char*>(url.c_str()), const_cast<char*>(who.c_str()),
                               const_cast<char*>(count.c_str()), nullptr};
    const int rc = posix_spawn(&child.pid, exe.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(results[1]);
    close(go[0]);
    child.results = results[0];
    child.go = go[1];
    if (rc != 0) child.pid = -1;
    return rc == 0;
}

// Reads from the child until its text holds a whole line starting with word
// (true), or it ends.
bool ReadUntil(Child& child, const std::string& word, bool toEnd) {
    char buffer[65536];
    for (;;) {
        if (!toEnd && child.text.find(word) != std::string::npos && child.text.back() == '\n') return true;
        const ssize_t n = read(child.results, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return child.text.find(word) != std::string::npos;
        child.text.append(buffer, static_cast<size_t>(n));
    }
}

std::vector<int64_t> ParseTimes(const std::string& text, const std::string& name) {
    std::vector<int64_t> out;
    const size_t at = text.find("\n" + name + " ");
    const size_t from = at == std::string::npos ? text.find(name + " ") : at + 1;
    if (from == std::string::npos) return out;
    std::istringstream line(text.substr(from + name.size(), text.find('\n', from) - from - name.size()));
    for (int64_t t; line >> t;) out.push_back(t);
    return out;
}

bool ParseResult(const std::string& text, ClientResult& out) {
    const size_t at = text.find("result ");
    if (at == std::string::npos) {
        const size_t error = text.find("error ");
        out.error = error == std::string::npos ? "no result: " + text : text.substr(error + 6);
        return false;
    }
    std::istringstream head(text.substr(at + 7));
    if (!(head >> out.start >> out.end >> out.entries)) return false;
    out.inserts = ParseTimes(text, "inserts");
    out.queries = ParseTimes(text, "queries");
    out.nulls = ParseTimes(text, "nulls");
    return true;
}

// ---- the two servers ----

class NoDefaultData final : public TwDefaultDataProvider {
public:
    void GetDefaultDataPath(UString& path) override { path = UString(); }
};

// Each run of each client count has users of its own.
uint32_t UserCount() {
    uint32_t n = 0;
    for (uint32_t c : Cfg().clients) n += c;
    return n * kRuns;
}

// The users into the "data" storage of a schedule file no server has open.
bool AddUsers(const fs::path& file, std::string& why) {
    std::vector<bench::BenchUser> users;
    for (uint32_t u = 0; u < UserCount(); ++u) users.push_back({UserUid(u), Login(u), Password(u)});
    return bench::AddUsers(file, users, why);
}

// The in-process side: the storage, class definitions and server twserver
// would open, in this process.
struct LocalServer {
    tools::Ref<tools::Storage> root;
    tools::Ref<tools::Storage> data;
    tools::Ref<TwScheduleServer> server;
    bool managed = false;

    bool Open(const fs::path& folder, std::string& why) {
        root = tools::Make<tools::Storage>();
        if (root->Open((folder / "schedule.cal").string(), tools::kStorageReadWrite) != tools::kStorageOk) {
            why = root->GetErrorText();
            return false;
        }
        data = root->OpenSubStorage("data");
        TwFormatManager* manager = CreateFormatManager(binding::Wide((folder / "format.cal").string()));
        managed = true;
        if (!data || !manager->IsUsable()) {
            why = "the in-process storage is not usable";
            return false;
        }
        server = tools::Make<TwScheduleServer>(data, std::make_unique<NoDefaultData>(), UString(u"7117"));
        return true;
    }
    void Close() {
        server.Clear();
        data.Clear();
        if (managed) DeleteFormatManager();
        managed = false;
        root.Clear();
    }
    ~LocalServer() { Close(); }
};

struct Sides {
    bench::TwServerChild wire;
    LocalServer local;
    uint32_t nextUser = 0;
    // Rows in the order they ran: side, clients, the merged result.
    struct Row {
        uint32_t clients;
        double eventsPerSecond;
        std::vector<int64_t> inserts, queries, nulls;
        uint32_t entries;
        std::vector<int64_t> loneNulls;  // the null calls alone, before and after (wire only)
    };
    std::map<std::pair<bool, uint32_t>, Row> rows;  // (wire, clients): all runs merged
    std::map<std::pair<bool, uint32_t>, std::vector<Row>> runs;  // each run
    // (clients, run) -> users, the same on both sides
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> users;
    std::string failure;
};

Sides& Both() {
    static Sides sides;
    return sides;
}

double Percentile(std::vector<int64_t> times, double p) {
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    const size_t at = std::min(times.size() - 1, static_cast<size_t>(static_cast<double>(times.size()) * p));
    return static_cast<double>(times[at]) * 1e-6;  // ms
}

Sides::Row Merge(uint32_t clients, const std::vector<ClientResult>& results) {
    Sides::Row row{clients, 0, {}, {}, {}, 0, {}};
    int64_t first = INT64_MAX, last = 0;
    for (const ClientResult& r : results) {
        first = std::min(first, r.start);
        last = std::max(last, r.end);
        row.inserts.insert(row.inserts.end(), r.inserts.begin(), r.inserts.end());
        row.queries.insert(row.queries.end(), r.queries.begin(), r.queries.end());
        row.nulls.insert(row.nulls.end(), r.nulls.begin(), r.nulls.end());
        row.entries = r.entries;
    }
    if (last > first) row.eventsPerSecond = static_cast<double>(row.inserts.size()) * 1e9 / static_cast<double>(last - first);
    return row;
}

// kLoneNulls null calls over the wire by one client of this process, logged
// in as user, with no other client running, into out; false, with why, when
// one failed.
bool LoneNulls(uint32_t user, std::vector<int64_t>& out, std::string& why) {
    bench::RemoteView c;
    if (!Connect(c, Both().wire.Url(), user, why)) return false;
    const tools::DateTime now(kMonthStart);
    try {
        for (uint32_t i = 0; i < kLoneNulls; ++i) {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(c.view->convertToTimeZone(UString(), now));
            out.push_back(Nanos(Clock::now()) - Nanos(t0));
        }
    } catch (const binding::Exception& e) {
        why = "the lone null call: " + binding::Narrow(e.Message());
        return false;
    }
    return true;
}

// One run of the clients over the wire; false, with why, when one failed.
bool WireRun(const std::vector<uint32_t>& users, Sides::Row& row, std::string& why) {
    Sides& s = Both();
    const auto clients = static_cast<uint32_t>(users.size());
    {
        std::vector<Child> children(clients);
        std::string failure;
        for (uint32_t k = 0; k < clients; ++k) {
            if (!SpawnClient(children[k], s.wire.Url(), users[k])) failure = "a client did not start";
        }
        for (Child& child : children) {
            if (child.pid > 0 && !ReadUntil(child, "ready", false)) failure = "a client failed: " + child.text;
        }
        for (Child& child : children) {
            if (child.go >= 0) WriteAll(child.go, failure.empty() ? "g" : "");
            if (child.go >= 0) close(child.go);
        }
        std::vector<ClientResult> results(clients);
        for (uint32_t k = 0; k < clients; ++k) {
            Child& child = children[k];
            if (child.pid <= 0) continue;
            ReadUntil(child, "", true);
            close(child.results);
            int status = 0;
            while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (failure.empty() && !ParseResult(child.text, results[k])) failure = results[k].error;
        }
        if (!failure.empty()) {
            why = failure;
            return false;
        }
        row = Merge(clients, results);
    }
    return true;
}

// A wire run between two lone measures of the null call.
bool WireRunMeasured(const std::vector<uint32_t>& users, Sides::Row& row, std::string& why) {
    std::vector<int64_t> lone;
    if (!LoneNulls(users.front(), lone, why) || !WireRun(users, row, why) || !LoneNulls(users.front(), lone, why))
        return false;
    row.loneNulls = std::move(lone);
    return true;
}

// One run of the clients in process; false, with why, when one failed.
bool LocalRun(const std::vector<uint32_t>& users, Sides::Row& row, std::string& why) {
    Sides& s = Both();
    const auto clients = static_cast<uint32_t>(users.size());
    {
        std::vector<tools::Ref<TwDataView>> views;
        std::string failure;
        for (uint32_t k = 0; k < clients; ++k) {
            // Made as the server makes one for each peer.
            tools::Ref<TwDataView> view = tools::Make<TwDataView>();
            view->MarkRemote();
            try {
                view->Attach(s.local.server.get());
                view->login(Login(users[k]), Password(users[k]));
            } catch (const binding::Exception& e) {
                failure = "in-process login: " + binding::Narrow(e.Message());
            }
            views.push_back(view);
        }
        std::vector<ClientResult> results(clients);
        if (failure.empty()) {
            std::mutex lock;
            std::condition_variable start;
            bool go = false;
            std::vector<std::thread> threads;
            for (uint32_t k = 0; k < clients; ++k) {
                threads.emplace_back([&, k] {
                    {
                        std::unique_lock hold(lock);
                        start.wait(hold, [&] { return go; });
                    }
                    RunClient(*views[k], users[k], Cfg().events, false, results[k]);
                });
            }
            {
                std::lock_guard hold(lock);
                go = true;
            }
            start.notify_all();
            for (std::thread& t : threads) t.join();
            for (const ClientResult& r : results) {
                if (!r.error.empty()) failure = r.error;
            }
        }
        views.clear();
        if (!failure.empty()) {
            why = failure;
            return false;
        }
        row = Merge(clients, results);
    }
    return true;
}

// Each calendar of the clients' users, read whole, holds the same events on
// both sides; the first difference, else empty.
std::string Compare(uint32_t clients) {
    Sides& s = Both();
    using Entry = std::tuple<std::string, std::string, std::string, std::string>;
    const auto collect = [](const TwPropertySetUpdateList& found) {
        std::vector<Entry> out;
        for (uint16_t i = 0; i < found.Count(); ++i) {
            const TwPropertySetUpdate& e = *found.At(i);
            std::string values[3];
            for (uint16_t v = 0; v < e.Values.Count() && v < 3; ++v) {
                UString text;
                TwValueHolder converted;
                GetUStringType()->Convert(converted, e.Values.At(v)->Value);
                (void)ExtractUString(converted, text);
                values[v] = binding::Narrow(text);
            }
            out.emplace_back(binding::Narrow(e.Uid), values[0], values[1], values[2]);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    std::string why;
    for (const auto& [key, users] : s.users) {
        if (key.first != clients) continue;
        for (uint32_t user : users) {
            bench::RemoteView c;
            if (!Connect(c, s.wire.Url(), user, why)) return why;
            TwPropertySetUpdateList wire, local;
            try {
                c.view->query(wire, UString(kEvents), UserUid(user), TwPropertySetQuery(), MonthNames());
                tools::Ref<TwDataView> view = tools::Make<TwDataView>();
                view->MarkRemote();
                view->Attach(s.local.server.get());
                view->login(Login(user), Password(user));
                view->query(local, UString(kEvents), UserUid(user), TwPropertySetQuery(), MonthNames());
            } catch (const binding::Exception& e) {
                return "reading user " + std::to_string(user) + ": " + binding::Narrow(e.Message());
            }
            const std::vector<Entry> a = collect(wire);
            std::vector<Entry> b = collect(local);
            if (bench::Broken() && !b.empty()) std::get<1>(b[b.size() / 2]) += "!";
            if (a.size() != Cfg().events || a != b) {
                std::string first;
                for (size_t i = 0; i < std::min(a.size(), b.size()) && first.empty(); ++i) {
                    if (a[i] != b[i])
                        first = ": " + std::get<0>(a[i]) + " \"" + std::get<1>(a[i]) + "\" over the wire, " +
                                std::get<0>(b[i]) + " \"" + std::get<1>(b[i]) + "\" in process";
                }
                return "user " + std::to_string(user) + ": " + std::to_string(a.size()) + " events over the wire, " +
                       std::to_string(b.size()) + " in process" + first;
            }
        }
    }
    return {};
}

void PrintSummary() {
    Sides& s = Both();
    std::printf("\nserver writes  clients  wire ev/s  in-process ev/s   wire insert p50/p99 ms   "
                "in-process p50/p99 ms\n");
    for (uint32_t clients : Cfg().clients) {
        auto w = s.rows.find({true, clients});
        auto l = s.rows.find({false, clients});
        if (w == s.rows.end() || l == s.rows.end()) continue;
        std::printf("%21u %10.0f %16.0f %12.2f / %-8.2f %12.2f / %.2f\n", clients, w->second.eventsPerSecond,
                    l->second.eventsPerSecond, Percentile(w->second.inserts, 0.5), Percentile(w->second.inserts, 0.99),
                    Percentile(l->second.inserts, 0.5), Percentile(l->second.inserts, 0.99));
    }
    auto sixteen = s.rows.find({true, 16});
    if (sixteen != s.rows.end()) {
        std::printf("16 clients over the wire: %.0f events/s (goal: at least 2000: %s)\n",
                    sixteen->second.eventsPerSecond, bench::Met(sixteen->second.eventsPerSecond >= 2000));
    }
    bool within = true;
    std::printf("\nmonth query    clients  entries  wire p50/p99 ms   in-process p50/p99 ms  null call p50 ms "
                "alone (among the clients)  wire / (2 x in-process + null alone)\n");
    for (uint32_t clients : Cfg().clients) {
        auto w = s.rows.find({true, clients});
        auto l = s.rows.find({false, clients});
        if (w == s.rows.end() || l == s.rows.end()) continue;
        const double wire = Percentile(w->second.queries, 0.5), local = Percentile(l->second.queries, 0.5);
        const double null = Percentile(w->second.loneNulls, 0.5);
        // No lone measure, no allowance: the goal cannot be judged.
        if (w->second.loneNulls.empty()) within = false;
        std::printf("%21u %8u %8.3f / %-8.3f %8.3f / %-8.3f %14.3f (%8.3f) %26.2f\n", clients, w->second.entries,
                    wire, Percentile(w->second.queries, 0.99), local, Percentile(l->second.queries, 0.99), null,
                    Percentile(w->second.nulls, 0.5), wire / (2 * local + null));
        within = within && wire <= 2 * local + null;
    }
    std::printf("(goal: the last column at most 1: %s)\n", bench::Met(within));
}

bool Prepare(std::string& why) {
    Config& cfg = Cfg();
    if (!bench::OwnPath(cfg.exe, why)) return false;
    std::error_code ec;
    cfg.folder = bench::WorkFolder(cfg.exe, "bench-server");
    const fs::path config = cfg.folder / "config", wire = cfg.folder / "wire", local = cfg.folder / "local";
    for (const fs::path& p : {config, wire, local}) fs::create_directories(p, ec);
    if (ec) {
        why = "cannot make " + cfg.folder.string();
        return false;
    }
    Sides& s = Both();
    s.wire.SetProgram(cfg.exe.parent_path() / "twserver");
    for (uint32_t clients : cfg.clients) {
        for (uint32_t run = 0; run < kRuns; ++run)
            for (uint32_t k = 0; k < clients; ++k) s.users[{clients, run}].push_back(s.nextUser++);
    }
    // twserver makes its storage once, then takes the users while stopped.
    if (!s.wire.Start(config, wire, why)) return false;
    if (s.wire.Stop() != 0) {
        why = "twserver did not stop cleanly: " + s.wire.Output();
        return false;
    }
    if (!AddUsers(wire / "schedule.cal", why)) return false;
    if (!s.wire.Start(config, wire, why)) return false;
    // The same for the server in this process.
    if (!s.local.Open(local, why)) return false;
    s.local.Close();
    if (!AddUsers(local / "schedule.cal", why)) return false;
    return s.local.Open(local, why);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--tw-client") == 0) return ClientMain(argv);
    Config& cfg = Cfg();
    if (!bench::InitializeBenchmarks(argc, argv, cfg.quick, false)) return 1;
    signal(SIGPIPE, SIG_IGN);
    cfg.clients = cfg.quick ? std::vector<uint32_t>{1, 4} : std::vector<uint32_t>{1, 4, 16};
    cfg.events = cfg.quick ? 200 : 1000;
    (void)binding::RemoteConnection::RegisterService();
    std::string why;
    int code = 0;
    if (!Prepare(why)) {
        std::printf("server bench: set-up failed: %s\n", why.c_str());
        code = 1;
    } else {
        bench::RatioTable table("bench_server", "in-process");
        Sides& sides = Both();
        for (uint32_t clients : cfg.clients) {
            bench::Timing inserts, months;
            std::string failure;
            for (uint32_t run = 0; run < kRuns && failure.empty(); ++run) {
                const std::vector<uint32_t>& users = sides.users[{clients, run}];
                Sides::Row wire, local;
                for (const bool wireFirst : {run % 2 == 0, run % 2 != 0}) {
                    if (!failure.empty()) break;
                    if (wireFirst ? !WireRunMeasured(users, wire, failure) : !LocalRun(users, local, failure)) break;
                }
                if (!failure.empty()) break;
                sides.runs[{true, clients}].push_back(wire);
                sides.runs[{false, clients}].push_back(local);
                const auto perEvent = [](const Sides::Row& r) {
                    return r.eventsPerSecond > 0 ? 1 / r.eventsPerSecond : 0.0;
                };
                inserts.ours.push_back(perEvent(wire));
                inserts.peer.push_back(perEvent(local));
                inserts.ratios.push_back(perEvent(local) > 0 ? perEvent(wire) / perEvent(local) : 0);
                const double w = Percentile(wire.queries, 0.5) * 1e-3, l = Percentile(local.queries, 0.5) * 1e-3;
                months.ours.push_back(w);
                months.peer.push_back(l);
                months.ratios.push_back(l > 0 ? w / l : 0);
            }
            const std::string n = std::to_string(clients);
            if (!failure.empty()) {
                sides.failure = failure;
                table.Fail(n + " clients: insert (per event)", failure);
                continue;
            }
            const std::string why = Compare(clients);
            table.Add(n + " clients: insert (per event)", inserts, why);
            table.Add(n + " clients: month query p50", months, why);
            for (const bool wire : {true, false}) {
                std::vector<double> rates;
                Sides::Row merged{clients, 0, {}, {}, {}, 0, {}};
                for (const Sides::Row& r : sides.runs[{wire, clients}]) {
                    rates.push_back(r.eventsPerSecond);
                    merged.inserts.insert(merged.inserts.end(), r.inserts.begin(), r.inserts.end());
                    merged.queries.insert(merged.queries.end(), r.queries.begin(), r.queries.end());
                    merged.nulls.insert(merged.nulls.end(), r.nulls.begin(), r.nulls.end());
                    merged.loneNulls.insert(merged.loneNulls.end(), r.loneNulls.begin(), r.loneNulls.end());
                    merged.entries = r.entries;
                }
                merged.eventsPerSecond = bench::SpreadOf(rates).median;
                sides.rows[{wire, clients}] = merged;
            }
        }
        table.Print();
        if (!table.AllMatched()) code = 1;
        PrintSummary();
    }
    benchmark::Shutdown();
    Both().local.Close();
    Both().wire.Stop();
    std::error_code ignored;
    fs::remove_all(cfg.folder, ignored);
    return bench::ExitStatus(code == 0);
}

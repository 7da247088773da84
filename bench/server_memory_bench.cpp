// twserver's memory once it holds one user's calendar of 100,000 events,
// beside a process that loads the same rows with plain SQLite.
//
// Set-up, offline: the calendar is written as the storage benchmark writes
// it (the typical event, one insert per transaction, and the raw file with
// the very same blobs), into the data folder of a twserver that has made
// its storage once; the user is added while it is stopped.
//
// twserver row: the Release twserver starts on a free port of 127.0.0.1, a
// client logs in (the "base" figure: its resident memory then, its start,
// storage, users, time zones and the client's connection included) and asks
// for the day before the calendar's first event with its recurrences: the
// answer is empty, and the query loads every event of the user, so the
// figures are the load's, not an answer's. Then its VmHWM ("peak": the whole process since its start)
// and VmRSS ("after") are read from /proc/PID/status; the row's time is the
// query's. Raw row: a fresh raw_sqlite_load process (SQLite and the C++
// library only, so its start costs what a plain SQLite program's does) reads
// every row of the events with one SELECT into plain structs (name and blob)
// and reports its own VmHWM (its start included; "before" is its VmRSS
// before the load). Each row runs in fresh processes, several times.
//
// Both sides must hold the same events: every raw load must read exactly the
// raw file's rows (a digest of each name and blob), and the server's events,
// read back over the wire month by month with all their properties after
// the first run's figures are taken, are encoded as stored and digested by
// uid beside the raw file's blobs.
//
// The sides take turns, seven times (twserver first in even turns, the raw
// load in odd ones); the table gives the peaks, their growth over each
// side's start and the times, with the ratio's min, median and max.
// TW_BENCH_BREAK=1 spoils the digest of the server's events.
//
// TW_BENCH_QUICK=1 (or --quick) loads 10,000 events, three times;
// TW_BENCH_EVENTS=N loads N events (1,000 to 1,000,000), for the rows at
// other sizes. Files go to
// bench-server-memory-PID in TW_BENCH_DIR (default: the build folder that
// holds bin/) and are removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <linux/magic.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_support.h"
#include "bench/month_query.h"
#include "bench/storage_bench_event.h"
#include "bench/storage_bench_sides.h"
#include "bench/storage_digest.h"
#include "bench/twserver_child.h"
#include "core/dataview/TwFormatManager.h"
#include "core/items/TwEvent.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetQuery.h"
#include "platform/tools/memory_stream.h"

namespace fs = std::filesystem;
using binding::UString;
using namespace storage_bench;

namespace {

constexpr int kResultFd = 3;
constexpr const char16_t* kEventsPath = u"Client.Rights.Events";
constexpr const char16_t* kRecurringPath = u"Recurring.Client.Rights.Events";
// The typical events start in these months (storage_bench_event.cpp).
constexpr int kFirstYear = 2024;

struct Config {
    bool quick = false;
    uint32_t events = 100000;
    fs::path exe;
    fs::path folder;
    fs::path config, data, raw;
};

Config& Cfg() {
    static Config config;
    return config;
}

const UString& Login() {
    static const UString login(u"bench");
    return login;
}
const UString& Password() {
    static const UString password(u"bench-password");
    return password;
}

std::string Label(uint32_t n) { return n % 1000 == 0 ? std::to_string(n / 1000) + "k" : std::to_string(n); }

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Events whose StartDate lies in [from, to), with (names set) those values.
TwPropertySetQuery StartsIn(const tools::DateTime& from, const tools::DateTime& to) {
    TwPropertySetQuery query;
    query.Type = 2;
    const std::pair<uint16_t, tools::DateTime> terms[] = {{TwMatchOp::kGreaterOrEqual, from},
                                                          {TwMatchOp::kNot | TwMatchOp::kGreaterOrEqual, to}};
    for (const auto& [op, when] : terms) {
        TwPropertyQuery* entry = query.Query.Append();
        entry->PropertyName = UString(u"StartDate");
        entry->Operator = op;
        InsertDateTime(entry->Value, when);
    }
    return query;
}

// The day before the calendar's first event: occurrences ending after its
// start and starting before its end (none), asked as a view asks.
TwPropertySetQuery DayBefore() {
    TwPropertySetQuery query = bench::MonthQuery();
    const tools::DateTime from(tools::Date(kFirstYear - 1, 12, 31), tools::Time(0));
    const tools::DateTime to(tools::Date(kFirstYear, 1, 1), tools::Time(0));
    InsertDateTime(query.Query.At(0)->Value, from);
    InsertDateTime(query.Query.At(1)->Value, to);
    return query;
}

// (uid, stored bytes) of each event, digested in the order of the uids.
uint64_t DigestByUid(std::vector<std::pair<std::string, std::vector<uint8_t>>>& events) {
    std::sort(events.begin(), events.end());
    ContentDigest digest;
    for (const auto& [uid, bytes] : events) digest.Add(uid, bytes);
    return digest.Value();
}

// ---- one run of each side ----

struct Figures {
    double seconds = 0;
    long baseKb = 0;  // twserver: after the login; raw: before the load
    long peakKb = 0;  // VmHWM
    long nowKb = 0;   // VmRSS after the load
    uint64_t entries = 0;  // twserver: the query's occurrences
    std::string error;
};

// The raw file's rows as the raw load reads them: their count, the digest of
// each row's name and blob in id order, and the digest by the uid each blob
// holds (the server's events are read back in that form).
bool DigestRawFile(uint64_t& count, uint64_t& byName, uint64_t& byUid, std::string& why) {
    RawLoaded raw;
    if (!raw.Load(Cfg().raw / kRawFile, RawLoad::kOneSelect, Cfg().events, why)) return false;
    count = raw.rows.size();
    byName = DigestRows(raw.rows);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> events;
    for (RawRow& row : raw.rows) {
        TwEvent event;
        tools::MemoryStream stream(row.data.data(), static_cast<uint32_t>(row.data.size()));
        if (!TwObjectStream::ReadChanges(event, stream)) {
            why = "row " + row.name + " of the raw file does not read as an event";
            return false;
        }
        events.emplace_back(binding::Narrow(event.Uid), std::move(row.data));
    }
    byUid = DigestByUid(events);
    return true;
}

// One fresh child loads the raw file.
Figures RunRaw(uint64_t& count, uint64_t& digest) {
    Figures f;
    std::string text;
    const std::vector<std::string> args = {(Cfg().exe.parent_path() / "raw_sqlite_load").string(),
                                           (Cfg().raw / kRawFile).string(), kResourceUid,
                                           std::to_string(Cfg().events)};
    if (!bench::RunForResult(args, kResultFd, text, f.error)) f.error = "raw child: " + f.error;
    if (!f.error.empty()) return f;
    std::istringstream in(text);
    if (text.rfind("error ", 0) == 0) {
        f.error = "raw child: " + text.substr(6);
    } else if (!(in >> f.seconds >> f.baseKb >> f.peakKb >> f.nowKb >> count >> digest)) {
        f.error = "no result from the raw child: " + text;
    }
    return f;
}

// Reads the user's events back month by month with every property, and
// digests them as stored.
bool ReadBack(XRemoteScheduleDataView& view, uint64_t& count, uint64_t& digest, std::string& why) {
    TwObjectClass* cls = GetTwEventClass();
    TwPropertyNameList names;
    cls->GetPropertyNames(names);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> events;
    const TwEvent base;
    for (uint16_t month = 1; month <= 12; ++month) {
        const tools::DateTime from(tools::Date(kFirstYear, month, 1), tools::Time(0));
        const tools::DateTime to(month == 12 ? tools::Date(kFirstYear + 1, 1, 1) : tools::Date(kFirstYear, month + 1, 1),
                                 tools::Time(0));
        TwPropertySetUpdateList found;
        view.query(found, UString(kEventsPath), UString::FromBytes(kResourceUid, UString::kCharsetUtf8),
                   StartsIn(from, to), names);
        for (uint16_t i = 0; i < found.Count(); ++i) {
            TwPropertySetUpdate& entry = *found.At(i);
            for (uint16_t v = 0; v < entry.Values.Count(); ++v) {
                TwPropertyValue& value = *entry.Values.At(v);
                value.handle = static_cast<int16_t>(cls->FindProperty(value.PropertyName));
            }
            TwEvent event;
            event.SetPropertyValues(entry.Values);
            events.emplace_back(binding::Narrow(entry.Uid), EncodeOurs(event, base));
        }
    }
    count = events.size();
    digest = DigestByUid(events);
    if (count == 0) why = "no events came back";
    return count != 0;
}

struct Results {
    std::vector<Figures> server, raw;
    // The raw file's (DigestRawFile), and what came back from the server.
    uint64_t fileCount = 0, fileDigest = 0, fileUidDigest = 0;
    uint64_t serverCount = 0, serverDigest = 0;
    bool serverRead = false;
    std::string failure;
};

Results& Runs() {
    static Results results;
    return results;
}

Figures RunServer(bool readBack) {
    Figures f;
    bench::TwServerChild server(Cfg().exe.parent_path() / "twserver");
    if (!server.Start(Cfg().config, Cfg().data, f.error)) return f;
    {
        bench::RemoteView client;
        if (!bench::Connect(client, server.Url(), Login(), Password(), f.error)) return f;
        f.baseKb = bench::StatusKb(server.Pid(), "VmRSS");
        try {
            TwPropertySetUpdateList found;
            const auto t0 = std::chrono::steady_clock::now();
            client.view->query(found, UString(kRecurringPath),
                               UString::FromBytes(kResourceUid, UString::kCharsetUtf8), DayBefore(), bench::MonthNames());
            f.seconds = Seconds(std::chrono::steady_clock::now() - t0);
            f.entries = found.Count();
            f.peakKb = bench::StatusKb(server.Pid(), "VmHWM");
            f.nowKb = bench::StatusKb(server.Pid(), "VmRSS");
            if (readBack && ReadBack(*client.view, Runs().serverCount, Runs().serverDigest, f.error)) {
                Runs().serverRead = true;
            }
        } catch (const binding::Exception& e) {
            f.error = "query: " + binding::Narrow(e.Message());
        }
    }
    if (server.Stop() != 0 && f.error.empty()) f.error = "twserver did not stop cleanly: " + server.Output();
    if (f.peakKb <= 0 && f.error.empty()) f.error = "no memory figures for twserver";
    return f;
}

// The sides in turn, twserver first in even blocks and the raw load first
// in odd ones, each run in fresh processes; false after a failure.
bool RunBlocks(int blocks) {
    Results& r = Runs();
    for (int b = 0; b < blocks; ++b) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (b % 2 == 0)) {
                const Figures f = RunServer(!r.serverRead);
                if (!f.error.empty()) {
                    r.failure = f.error;
                    return false;
                }
                r.server.push_back(f);
            } else {
                uint64_t count = 0, digest = 0;
                const Figures f = RunRaw(count, digest);
                if (!f.error.empty()) {
                    r.failure = f.error;
                    return false;
                }
                if (count != r.fileCount || digest != r.fileDigest) {
                    r.failure = "the raw load read other rows than the raw file holds";
                    return false;
                }
                r.raw.push_back(f);
            }
        }
    }
    return true;
}

// The rows: the peaks (VmHWM), the growth over each side's figure before the
// load, and the query's time beside the raw load's, block by block.
void AddRows(bench::RatioTable& table) {
    Results& r = Runs();
    const std::string n = Label(Cfg().events);
    if (!r.failure.empty() || r.server.size() != r.raw.size()) {
        table.Fail("peak RSS, " + n + " events loaded", r.failure);
        return;
    }
    std::string difference;
    if (!r.serverRead || r.serverCount != r.fileCount || r.serverDigest != r.fileUidDigest) {
        difference = "twserver gave back " + std::to_string(r.serverCount) + " events, the raw file holds " +
                     std::to_string(r.fileCount) + (r.serverDigest != r.fileUidDigest ? ", other contents" : "");
    }
    bench::Timing peak, growth, time;
    peak.megabytes = growth.megabytes = true;
    for (size_t i = 0; i < r.server.size(); ++i) {
        const Figures& s = r.server[i];
        const Figures& raw = r.raw[i];
        peak.AddBlock(static_cast<double>(s.peakKb) / 1024, static_cast<double>(raw.peakKb) / 1024);
        growth.AddBlock(static_cast<double>(s.peakKb - s.baseKb) / 1024,
                        static_cast<double>(raw.peakKb - raw.baseKb) / 1024);
        time.AddBlock(s.seconds, raw.seconds);
    }
    table.Add("peak RSS, " + n + " events loaded", peak, difference);
    table.Add("peak RSS growth over the start", growth, difference);
    table.Add("time of the load", time, difference);
}

// The median run by its peak.
const Figures* Median(std::vector<Figures>& runs) {
    if (runs.empty()) return nullptr;
    std::sort(runs.begin(), runs.end(), [](const Figures& a, const Figures& b) { return a.peakKb < b.peakKb; });
    return &runs[runs.size() / 2];
}

std::string Mb(long kb) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(kb) / 1024);
    return text;
}

bool SameContents() {
    const Results& r = Runs();
    return r.serverRead && !r.raw.empty() && r.serverCount == Cfg().events && r.serverCount == r.fileCount &&
           r.serverDigest == r.fileUidDigest;
}

void PrintSummary() {
    Results& r = Runs();
    const std::string n = Label(Cfg().events);
    std::printf("\nserver memory, one user's calendar of %s events loaded (median of %zu / %zu runs by peak)\n",
                n.c_str(), r.server.size(), r.raw.size());
    const bool same = SameContents();
    if (r.serverRead && !r.raw.empty()) {
        std::printf("  contents: every raw load read the raw file's %llu rows (digest of names and blobs); twserver "
                    "gave back %llu events, digest by uid %s\n",
                    static_cast<unsigned long long>(r.fileCount), static_cast<unsigned long long>(r.serverCount),
                    same ? "equal to the raw file's: the same events" : "DIFFERS from the raw file's");
    }
    const Figures* s = Median(r.server);
    const Figures* raw = Median(r.raw);
    if (s == nullptr || raw == nullptr) {
        std::printf("  not measured%s%s\n", r.failure.empty() ? "" : ": ", r.failure.c_str());
        return;
    }
    std::printf("  twserver: before the load %s (its start, storage, users, time zones, one logged-in client); "
                "peak %s (VmHWM); after the load %s (VmRSS); the query %.0f ms, %llu occurrences\n",
                Mb(s->baseKb).c_str(), Mb(s->peakKb).c_str(), Mb(s->nowKb).c_str(), s->seconds * 1e3,
                static_cast<unsigned long long>(s->entries));
    std::printf("  raw SQLite into plain structs (a process of SQLite and the C++ library only): before the load %s (its start); peak %s (VmHWM); after %s; "
                "load %.0f ms\n",
                Mb(raw->baseKb).c_str(), Mb(raw->peakKb).c_str(), Mb(raw->nowKb).c_str(), raw->seconds * 1e3);
    const double peak = static_cast<double>(s->peakKb) / static_cast<double>(raw->peakKb);
    const double now = static_cast<double>(s->nowKb) / static_cast<double>(raw->peakKb);
    const double growth = static_cast<double>(s->peakKb - s->baseKb) / static_cast<double>(raw->peakKb - raw->baseKb);
    std::printf("  twserver / raw, peak to peak: x%.2f (goal <= x2: %s); twserver after the load / raw peak: x%.2f; "
                "growth over each side's figure before the load: %s / %s (x%.2f)\n",
                peak, bench::Met(peak <= 2), now, Mb(s->peakKb - s->baseKb).c_str(),
                Mb(raw->peakKb - raw->baseKb).c_str(), growth);
}

void CopyWithLog(const fs::path& from, const fs::path& to, const char* name) {
    for (const char* suffix : {"", "-wal"}) {
        const fs::path source = from / (std::string(name) + suffix);
        if (fs::exists(source)) fs::copy_file(source, to / source.filename(), fs::copy_options::overwrite_existing);
    }
}

bool Prepare(fs::path& scratch, std::string& why) {
    Config& cfg = Cfg();
    if (!bench::OwnPath(cfg.exe, why)) return false;
    std::error_code ec;
    cfg.folder = bench::WorkFolder(cfg.exe, "bench-server-memory");
    cfg.config = cfg.folder / "config";
    cfg.data = cfg.folder / "data";
    cfg.raw = cfg.folder / "raw";
    for (const fs::path& p : {cfg.config, cfg.data, cfg.raw}) fs::create_directories(p, ec);
    if (ec) {
        why = "cannot make " + cfg.folder.string();
        return false;
    }
    fs::permissions(cfg.data, fs::perms::owner_all, ec);
    // The files are filled on a RAM disk when there is one (each insert is a
    // transaction), then copied.
    scratch = fs::is_directory("/dev/shm") && bench::IsTmpfs("/dev/shm")
                  ? fs::path("/dev/shm") / ("tw-bench-server-memory-" + std::to_string(getpid()))
                  : cfg.folder / "build";
    const auto t0 = std::chrono::steady_clock::now();
    // The class definitions are the server's own, so it reads the events
    // as they were written.
    if (!StartFormatManager(cfg.data / kFormatFile, why)) return false;
    const bool built = BuildFiles(scratch, cfg.events, why);
    DeleteFormatManager();
    if (!built) return false;
    CopyWithLog(scratch, cfg.data, kStorageFile);
    CopyWithLog(scratch, cfg.raw, kRawFile);
    fs::remove_all(scratch, ec);
    // twserver makes the rest of its storage once, then takes the user while
    // stopped.
    bench::TwServerChild server(cfg.exe.parent_path() / "twserver");
    if (!server.Start(cfg.config, cfg.data, why)) return false;
    if (server.Stop() != 0) {
        why = "twserver did not stop cleanly: " + server.Output();
        return false;
    }
    const std::vector<bench::BenchUser> users = {
        {UString::FromBytes(kResourceUid, UString::kCharsetUtf8), Login(), Password()}};
    if (!bench::AddUsers(cfg.data / kStorageFile, users, why)) return false;
    Results& r = Runs();
    if (!DigestRawFile(r.fileCount, r.fileDigest, r.fileUidDigest, why)) return false;
    std::printf("calendar of %s events written in %.1f s\n", Label(cfg.events).c_str(),
                Seconds(std::chrono::steady_clock::now() - t0));
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Config& cfg = Cfg();
    if (!bench::InitializeBenchmarks(argc, argv, cfg.quick, true)) return 1;
    cfg.events = cfg.quick ? 10000 : 100000;
    if (const char* asked = std::getenv("TW_BENCH_EVENTS"); asked != nullptr && *asked != '\0') {
        char* end = nullptr;
        const unsigned long n = std::strtoul(asked, &end, 10);
        if (*end != '\0' || n < 1000 || n > 1000000) {
            std::printf("server memory bench: TW_BENCH_EVENTS must be a count from 1000 to 1000000\n");
            return 1;
        }
        cfg.events = static_cast<uint32_t>(n);
    }
    (void)binding::RemoteConnection::RegisterService();
    std::string why;
    fs::path scratch;
    int code = 0;
    if (!Prepare(scratch, why)) {
        std::printf("server memory bench: set-up failed: %s\n", why.c_str());
        code = 1;
    } else {
        (void)RunBlocks(cfg.quick ? 3 : 7);
        if (bench::Broken()) Runs().serverDigest ^= 1;
        bench::RatioTable table("bench_server_memory", "raw SQLite");
        AddRows(table);
        PrintSummary();
        table.Print();
        if (!Runs().failure.empty() || !table.AllMatched()) code = 1;
    }
    benchmark::Shutdown();
    std::error_code ignored;
    if (!scratch.empty()) fs::remove_all(scratch, ignored);
    fs::remove_all(cfg.folder, ignored);
    return bench::ExitStatus(code == 0);
}

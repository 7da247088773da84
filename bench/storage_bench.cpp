// Our calendar storage beside plain SQLite, on the same events, in one run
// (the two sides: storage_bench_sides.h; both store the same bytes per
// event). Rows: inserts and updates, one per transaction, on disk and in
// RAM (every update writes other bytes than its stream holds: each pass over
// the events switches between two titles of one length), through the
// container and through the storage layer alone; the open alone, and open +
// load of 1k / 10k / 100k events with the file cached, each load in a fresh
// process of its own as a server start makes it (its time and peak RSS);
// encode and decode beside a flat hand-written codec. The sides of each row
// take turns in blocks, and the table gives the ratio's min, median and max.
// Every side's contents are checked against the others': what each codec
// gives back, what each load read and what each write row left in its file
// (a digest of every event's name and bytes); the open alone has no goal,
// its ratio is for information, and each side's open is checked by the
// node of the events it found. Then, one run each, heap bytes and
// allocations per loaded event and the load of the largest file with its
// pages dropped from the cache. A summary with the goals (a ratio without
// one is for information) and the table close the run. TW_BENCH_BREAK=1
// spoils one field of the flat codec's event, the digests of plain SQLite's
// writes and one-SELECT loads, and what ours' open found.
//
// TW_BENCH_QUICK=1 (or --quick) stops at 10k events. The files on disk go to
// a folder bench-storage-PID in TW_BENCH_DIR (default: the build folder that
// holds bin/); TW_BENCH_KEEP=1 keeps them.
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"
#include "bench/bench_support.h"
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/proc_status.h"
#include "bench/storage_bench_event.h"
#include "bench/storage_bench_sides.h"
#include "core/dataview/TwFormatManager.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwEvent.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueType.h"
#include "platform/tools/memory_stream.h"
#include "platform/tools/storage.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace storage_bench;

namespace {

// ---- settings and names ----

// Events already in the files that the insert and update rows start from.
constexpr uint32_t kWriteBaseEvents = 1000;
// Event numbers of the insert rows start here, above every prepared one.
constexpr uint32_t kInsertIndexBase = 10'000'000;
constexpr int kChildResultFd = 3;
// Commits per run of a write row: on disk a checkpoint of the log or so.
constexpr int64_t kDiskCommits = 500;
constexpr int64_t kRamCommits = 20000;

struct Config {
    bool quick = false;
    bool keep = false;
    std::vector<uint32_t> sizes;
    fs::path exe;
    fs::path disk;  // scratch on the disk
    fs::path ram;   // scratch on a RAM disk; empty when there is none
};

Config& Cfg() {
    static Config config;
    return config;
}

std::string SizeLabel(uint32_t n) { return n % 1000 == 0 ? std::to_string(n / 1000) + "k" : std::to_string(n); }

fs::path LoadFolder(uint32_t n) { return Cfg().disk / ("load-" + SizeLabel(n)); }

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

uint16_t PropertyHandle(const char16_t* name) { return GetTwEventClass()->FindProperty(binding::UString(name)); }

uint64_t FileBytes(const fs::path& file) {
    std::error_code ec;
    const auto n = fs::file_size(file, ec);
    return ec ? 0 : n;
}

// ---- child processes: one load, its time and its peak RSS ----

struct ChildResult {
    double seconds = 0;
    long rss_before_kb = 0;
    long hwm_kb = 0;
    long count = 0;
    uint64_t digest = 0;  // of what the side loaded (ContentDigest)
    std::string error;
};

// argv: --tw-child SIDE FILE COUNT. Writes "seconds rss_before_kb hwm_kb
// count digest" (or "error TEXT") to descriptor 3; the digest is taken
// after the time and the peak are read.
int ChildMain(int argc, char** argv) {
    std::string out;
    std::string why;
    bool ok = false;
    if (argc == 5) {
        const std::string side = argv[2];
        const fs::path file = argv[3];
        const auto expected = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
        const fs::path fm = file.parent_path() / ("child-" + std::to_string(getpid()));
        fs::create_directories(fm);
        if (side != "ours" || StartFormatManager(fm / kFormatFile, why)) {
            // The peak from here on is the load's (clear_refs 5 resets VmHWM).
            std::ofstream("/proc/self/clear_refs") << "5";
            const long before = bench::StatusKb(0, "VmRSS");
            OursLoaded ours;
            RawLoaded raw;
            size_t count = 0;
            const auto t0 = std::chrono::steady_clock::now();
            if (side == "ours") {
                ok = ours.Load(file, expected, why);
                if (ok) count = static_cast<size_t>(ours.container->GetNextNumber() - kFirstNumber);
            } else {
                ok = raw.Load(file, side == "raw_per_name" ? RawLoad::kPerName : RawLoad::kOneSelect, expected, why);
                count = raw.rows.size();
            }
            const double seconds = Seconds(std::chrono::steady_clock::now() - t0);
            const long hwm = bench::StatusKb(0, "VmHWM");
            if (ok) {
                const uint64_t digest = side == "ours" ? DigestLoaded(*ours.container) : DigestRows(raw.rows);
                char line[160];
                std::snprintf(line, sizeof line, "%.9f %ld %ld %zu %llu\n", seconds, before, hwm, count,
                              static_cast<unsigned long long>(digest));
                out = line;
            }
        }
        DeleteFormatManager();
        std::error_code ignored;
        fs::remove_all(fm, ignored);
    } else {
        why = "bad child arguments";
    }
    if (!ok) out = "error " + why + "\n";
    if (write(kChildResultFd, out.data(), out.size()) < 0) return 2;
    return ok ? 0 : 1;
}

ChildResult RunChild(const std::string& side, const fs::path& file, uint32_t n) {
    ChildResult result;
    std::string text;
    (void)bench::RunForResult({Cfg().exe.string(), "--tw-child", side, file.string(), std::to_string(n)},
                              kChildResultFd, text, result.error);
    if (!result.error.empty()) return result;
    std::istringstream in(text);
    if (text.rfind("error ", 0) == 0) {
        result.error = text.substr(6);
    } else if (!(in >> result.seconds >> result.rss_before_kb >> result.hwm_kb >> result.count >> result.digest)) {
        result.error = "no result from the child: " + text;
    }
    return result;
}

// Writes the file's dirty pages out and asks the kernel to drop its pages
// from the cache (no privileges needed). Returns the share of its pages still
// resident afterwards (0 to 1), or -1 when that could not be seen.
double DropFromCache(const fs::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    double share = -1;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
            const size_t pages = (static_cast<size_t>(st.st_size) + page - 1) / page;
            std::vector<unsigned char> in(pages);
            if (mincore(map, static_cast<size_t>(st.st_size), in.data()) == 0) {
                size_t resident = 0;
                for (unsigned char b : in) resident += b & 1;
                share = static_cast<double>(resident) / static_cast<double>(pages);
            }
            munmap(map, static_cast<size_t>(st.st_size));
        }
    }
    close(fd);
    return share;
}

// ---- benchmarks: one insert / update per transaction ----

enum class Medium { kDisk, kRam };

const char* MediumName(Medium m) { return m == Medium::kDisk ? "disk" : "ram"; }

fs::path TemplateFolder() { return (Cfg().ram.empty() ? Cfg().disk : Cfg().ram) / "write-template"; }

// A fresh copy of the prepared files (kWriteBaseEvents events) to write in,
// one folder per side, so the sides may stay open side by side.
fs::path WriteFolder(Medium m, const std::string& side) {
    return (m == Medium::kDisk ? Cfg().disk : Cfg().ram) / ("write-" + side);
}

fs::path FreshWriteFolder(Medium m, const std::string& side) {
    const fs::path folder = WriteFolder(m, side);
    fs::remove_all(folder);
    CopyFiles(TemplateFolder(), folder);
    return folder;
}

// What each write row left in its events, by row name (op/medium/side): the
// summary holds the sides to one content.
std::map<std::string, uint64_t>& Digests() {
    static std::map<std::string, uint64_t> digests;
    return digests;
}

std::string RowKey(const char* op, Medium m, const char* side) {
    return std::string(op) + "/" + MediumName(m) + "/" + side;
}

// An insert stores the typical event kInsertIndexBase under the uid of
// kInsertIndexBase + k, in a new stream each time; an update rewrites the
// existing streams in turn, each with its own event under one title on even
// passes over them and another on odd ones, so no write leaves its stream
// as it was. Every side stores the very same bytes.
enum class Write { kInsert, kUpdate };

constexpr const char* kUpdateTitles[2] = {"Storage sync, week 2", "Storage sync, week 3"};
// The stamp the update values carry (the typical event's), so that no side
// stores the clock of its own run.
const tools::DateTime kUpdateStamp(tools::Date(2024, 5, 6), tools::Time(14, 30, 5));

// The k-th write's blob, as our container stores it.
std::vector<uint8_t> WriteBlob(Write w, uint32_t k) {
    TwEvent event;
    if (w == Write::kInsert) {
        FillTypicalEvent(event, kInsertIndexBase);
        event.Uid = Wide(TypicalUid(kInsertIndexBase + k));
    } else {
        FillTypicalEvent(event, k % kWriteBaseEvents);
        event.Title = Wide(kUpdateTitles[(k / kWriteBaseEvents) & 1]);
        event.LastModified = kUpdateStamp;
    }
    const TwEvent base;
    return EncodeOurs(event, base);
}

// The blobs of the first n writes; an update's repeat after two passes, so
// blob k is at k modulo their count.
std::vector<std::vector<uint8_t>> WriteBlobs(Write w, uint64_t n) {
    const uint64_t distinct = w == Write::kInsert ? n : std::min<uint64_t>(n, 2 * kWriteBaseEvents);
    std::vector<std::vector<uint8_t>> blobs;
    blobs.reserve(distinct);
    for (uint32_t k = 0; k < distinct; ++k) blobs.push_back(WriteBlob(w, k));
    return blobs;
}

// The stream name of the k-th write.
std::string WriteName(Write w, uint32_t k) {
    return std::to_string(w == Write::kInsert ? kFirstNumber + kWriteBaseEvents + k
                                               : kFirstNumber + k % kWriteBaseEvents);
}

// One side of a write row: opened on a fresh copy of the files before each
// run (outside the time), then commits writes, each in its own
// transaction; what its events hold after its last run is digested.
class WriteSide {
public:
    enum Kind { kOurs, kOursStorage, kRaw };
    WriteSide(Medium m, Write w, Kind kind, int64_t commits) : medium_(m), write_(w), kind_(kind), commits_(commits) {
        blobs_ = WriteBlobs(w, static_cast<uint64_t>(commits));
    }

    bench::Side AsSide() {
        return {[this] { Run(); }, [this] { Prepare(); }};
    }
    const std::string& Error() const { return why_; }

    // What the events hold now; false, with Error(), when not read.
    bool Digest(uint64_t& digest) {
        if (!why_.empty()) return false;
        if (kind_ == kRaw) {
            stmt_.reset();
            return DigestRawEvents(*raw_, digest, why_);
        }
        return DigestStreams(kind_ == kOurs ? *loaded_->open.events : *open_->events, digest, why_);
    }

    void Close() {
        stmt_.reset();
        raw_.reset();
        loaded_.reset();
        open_.reset();
        std::error_code ignored;
        fs::remove_all(WriteFolder(medium_, Name()), ignored);
    }

private:
    std::string Name() const { return kind_ == kOurs ? "ours" : kind_ == kOursStorage ? "ours_storage" : "raw"; }

    void Prepare() {
        stmt_.reset();
        raw_.reset();
        loaded_.reset();
        open_.reset();
        if (!why_.empty()) return;
        const fs::path folder = FreshWriteFolder(medium_, Name());
        if (kind_ == kOurs) {
            loaded_ = std::make_unique<OursLoaded>();
            if (!loaded_->Load(folder / kStorageFile, kWriteBaseEvents, why_)) return;
            objects_ = Objects(*loaded_->container);
        } else if (kind_ == kOursStorage) {
            open_ = std::make_unique<OursOpen>();
            (void)open_->Open(folder / kStorageFile, why_);
        } else {
            raw_ = std::make_unique<RawDb>();
            if (raw_->Open(folder / kRawFile, false, why_) && raw_->FindEvents(events_, why_))
                stmt_ = raw_->Prepare(write_ == Write::kInsert ? kRawInsert : kRawUpdate, why_);
        }
    }

    void Run() {
        if (!why_.empty()) return;
        if (kind_ == kOurs)
            RunOurs();
        else if (kind_ == kOursStorage)
            RunStorage();
        else
            RunRaw();
    }

    // Through the container, as the server writes: an insert of values as a
    // new object, or a changed title (two of one length, each pass over
    // the events the other one) rewriting the whole object.
    void RunOurs() {
        TwStoredContainer& container = *loaded_->container;
        TwPropertyValueList values;
        const binding::UString titles[2] = {Wide(kUpdateTitles[0]), Wide(kUpdateTitles[1])};
        if (write_ == Write::kInsert) {
            TwEvent event;
            FillTypicalEvent(event, kInsertIndexBase);
            event.GetPropertyValues(values);
        } else {
            TwValueHolder title;
            title.SetValue(&titles[0], GetUStringType());
            AppendPropertyValue(values, binding::UString(u"Title"), title);
            TwValueHolder stamp;
            stamp.SetValue(&kUpdateStamp, GetDateTimeType());
            AppendPropertyValue(values, binding::UString(u"LastModified"), stamp);
            container.ResolveValueHandles(values);
        }
        TwValueHolder* changing =
            FindPropertyValueByHandle(values, PropertyHandle(write_ == Write::kInsert ? u"Uid" : u"Title"));
        for (int64_t k = 0; k < commits_; ++k) {
            if (write_ == Write::kInsert) {
                const binding::UString uid = Wide(TypicalUid(kInsertIndexBase + static_cast<uint32_t>(k)));
                changing->SetValue(&uid, GetUStringType());
                if (container.InsertObject(values) == nullptr || container.HasStorageFailures()) {
                    why_ = "insert failed";
                    return;
                }
            } else {
                const size_t n = objects_.size();
                changing->SetValue(&titles[(static_cast<size_t>(k) / n) & 1], GetUStringType());
                if (!container.UpdateObject(objects_[static_cast<size_t>(k) % n], values)) {
                    why_ = "update failed";
                    return;
                }
            }
        }
    }

    // The storage layer alone: the blob written as a stream.
    void RunStorage() {
        for (int64_t k = 0; k < commits_; ++k) {
            const auto at = static_cast<uint32_t>(k);
            if (!WriteStream(*open_->events, WriteName(write_, at), blobs_[at % blobs_.size()], why_)) return;
        }
    }

    // Plain SQLite; autocommit, so each statement is its own transaction.
    void RunRaw() {
        for (int64_t k = 0; k < commits_; ++k) {
            const auto at = static_cast<uint32_t>(k);
            const std::vector<uint8_t>& blob = blobs_[at % blobs_.size()];
            const std::string name = WriteName(write_, at);
            if (write_ == Write::kInsert) {
                int64_t id = 0;
                if (!raw_->Insert(stmt_, events_, name, false, &blob, id, why_)) return;
            } else {
                sqlite3_bind_int64(stmt_.get(), 1, events_);
                sqlite3_bind_text(stmt_.get(), 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
                sqlite3_bind_blob(stmt_.get(), 3, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
                const int rc = sqlite3_step(stmt_.get());
                sqlite3_reset(stmt_.get());
                if (rc != SQLITE_DONE || sqlite3_changes(raw_->get()) != 1) {
                    why_ = "update failed";
                    return;
                }
            }
        }
    }

    Medium medium_;
    Write write_;
    Kind kind_;
    int64_t commits_;
    std::vector<std::vector<uint8_t>> blobs_;
    std::unique_ptr<OursLoaded> loaded_;
    std::vector<TwObject*> objects_;
    std::unique_ptr<OursOpen> open_;
    std::unique_ptr<RawDb> raw_;
    Stmt stmt_;
    int64_t events_ = 0;
    std::string why_;
};

// ---- benchmarks: open and load ----

// Reads the file once so that its pages are cached: the cold row may have
// dropped them just before.
void WarmCache(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
}

// One counted load: heap per event, and what stays live while loaded.
void HeapPerEvent(benchmark::State& state, uint32_t n, bool ours) {
    const fs::path folder = LoadFolder(n);
    WarmCache(folder / (ours ? kStorageFile : kRawFile));
    std::string why;
    bench::AllocCounts counts;
    for (auto _ : state) {
        auto loaded_ours = std::make_unique<OursLoaded>();
        auto loaded_raw = std::make_unique<RawLoaded>();
        bench::StartAllocCounting();
        const bool ok = ours ? loaded_ours->Load(folder / kStorageFile, n, why)
                             : loaded_raw->Load(folder / kRawFile, RawLoad::kOneSelect, n, why);
        counts = bench::StopAllocCounting();
        if (!ok) {
            state.SkipWithError(why.c_str());
            break;
        }
        state.PauseTiming();
        loaded_ours.reset();
        loaded_raw.reset();
        state.ResumeTiming();
    }
    state.counters["allocs_per_event"] = static_cast<double>(counts.allocations) / n;
    state.counters["bytes_per_event"] = static_cast<double>(counts.requested_bytes) / n;
    state.counters["live_bytes_per_event"] = static_cast<double>(counts.LiveBytes()) / n;
}

void ColdLoad(benchmark::State& state, uint32_t n, const std::string& side) {
    const fs::path file = LoadFolder(n) / (side == "ours" ? kStorageFile : kRawFile);
    double resident = -1;
    for (auto _ : state) {
        resident = DropFromCache(file);
        const ChildResult r = RunChild(side, file, n);
        if (!r.error.empty()) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        Digests()["cold/" + SizeLabel(n) + "/" + side] = r.digest;
        state.SetIterationTime(r.seconds);
    }
    state.counters["resident_after_drop_pct"] = resident < 0 ? -1 : resident * 100;
}

// ---- registration, results and the summary ----

void RegisterAll() {
    using benchmark::RegisterBenchmark;
    for (uint32_t n : Cfg().sizes) {
        const std::string at = SizeLabel(n);
        RegisterBenchmark(("heap/" + at + "/ours").c_str(), HeapPerEvent, n, true)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        RegisterBenchmark(("heap/" + at + "/raw_one_select").c_str(), HeapPerEvent, n, false)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    const uint32_t largest = Cfg().sizes.back();
    for (const char* side : {"ours", "raw_one_select", "raw_per_name"}) {
        RegisterBenchmark(("cold/" + SizeLabel(largest) + "/" + side).c_str(), ColdLoad, largest, std::string(side))
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

struct Result {
    double seconds = 0;  // real time per iteration
    std::map<std::string, double> counters;
};

// The console output as usual, and the runs kept for the summary: a row's
// "median" aggregate when it ran repeatedly, otherwise the median of its runs.
class Recorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            Result r;
            r.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto& [name, counter] : run.counters) r.counters[name] = counter.value;
            if (median) {
                medians_[run.run_name.function_name] = r;
            } else {
                runs_[run.run_name.function_name].push_back(r);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // A row's figures from the table's runs.
    void Put(const std::string& name, const Result& r) { medians_[name] = r; }
    const Result* Find(const std::string& name) const {
        if (auto m = medians_.find(name); m != medians_.end()) return &m->second;
        auto it = runs_.find(name);
        if (it == runs_.end() || it->second.empty()) return nullptr;
        std::vector<const Result*> sorted;
        for (const Result& r : it->second) sorted.push_back(&r);
        std::sort(sorted.begin(), sorted.end(),
                  [](const Result* a, const Result* b) { return a->seconds < b->seconds; });
        return sorted[(sorted.size() - 1) / 2];
    }

private:
    std::map<std::string, Result> medians_;
    std::map<std::string, std::vector<Result>> runs_;
};

std::string Fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// "ours / raw" as "x2.35"; "-" when either is missing.
std::string Ratio(const Result* ours, const Result* raw) {
    if (ours == nullptr || raw == nullptr || raw->seconds <= 0) return "-";
    return "x" + Fixed(ours->seconds / raw->seconds, 2);
}

std::string Time(const Result* r) {
    if (r == nullptr) return "not run";
    if (r->seconds >= 1) return Fixed(r->seconds, 2) + " s";
    if (r->seconds >= 1e-3) return Fixed(r->seconds * 1e3, 2) + " ms";
    return Fixed(r->seconds * 1e6, 1) + " us";
}

double Counter(const Result* r, const char* name) {
    if (r == nullptr) return -1;
    auto it = r->counters.find(name);
    return it == r->counters.end() ? -1 : it->second;
}

// Whether the rows of keys left the same contents: "same contents" when all
// were compared and agree.
std::string Contents(std::initializer_list<std::string> keys) {
    const std::map<std::string, uint64_t>& digests = Digests();
    std::string missing;
    const uint64_t* first = nullptr;
    for (const std::string& key : keys) {
        auto it = digests.find(key);
        if (it == digests.end()) {
            missing += missing.empty() ? key : ", " + key;
            continue;
        }
        if (first == nullptr) first = &it->second;
        if (it->second != *first) return "CONTENTS DIFFER";
    }
    if (!missing.empty()) return "contents not compared (" + missing + " not run)";
    return "same contents";
}

// "goal met" or "GOAL MISSED"; "-" without a figure.
const char* Goal(double value, double limit) {
    if (value < 0) return "-";
    const bool met = value <= limit;
    (void)bench::Met(met);
    return met ? "goal met" : "GOAL MISSED";
}

double TimeRatio(const Result* ours, const Result* raw) {
    return ours == nullptr || raw == nullptr || raw->seconds <= 0 ? -1 : ours->seconds / raw->seconds;
}

void PrintSummary(const Recorder& rec) {
    std::printf("\nSummary (ratios are ours / raw; raw is plain SQLite on the same blobs)\n");
    for (uint32_t n : Cfg().sizes) {
        const std::string at = SizeLabel(n);
        const Result* ours = rec.Find("load/" + at + "/ours");
        const Result* one = rec.Find("load/" + at + "/raw_one_select");
        const Result* per = rec.Find("load/" + at + "/raw_per_name");
        const std::string base = "load/" + at + "/";
        std::printf(
            "  load %s in a fresh process, file cached: ours %s, raw one-SELECT %s (%s), raw per-name %s (%s); times for "
            "information; %s\n",
            at.c_str(), Time(ours).c_str(), Time(one).c_str(), Ratio(ours, one).c_str(), Time(per).c_str(),
            Ratio(ours, per).c_str(),
            Contents({base + "ours", base + "raw_one_select", base + "raw_per_name"}).c_str());
    }
    for (uint32_t n : Cfg().sizes) {
        const std::string at = SizeLabel(n);
        const Result* ours = rec.Find("open/" + at + "/ours");
        const Result* raw = rec.Find("open/" + at + "/raw");
        std::printf("  open only %s: ours %s, raw %s (%s, for information; each opened the node of the events)\n",
                    at.c_str(), Time(ours).c_str(), Time(raw).c_str(), Ratio(ours, raw).c_str());
    }
    for (uint32_t n : Cfg().sizes) {
        const std::string at = SizeLabel(n);
        const Result* ours = rec.Find("load/" + at + "/ours");
        const Result* one = rec.Find("load/" + at + "/raw_one_select");
        const Result* per = rec.Find("load/" + at + "/raw_per_name");
        auto mb = [](const Result* r, const char* what) {
            const double v = Counter(r, what);
            return v < 0 ? std::string("-") : Fixed(v, 1) + " MB";
        };
        auto share = [](const Result* a, const Result* b) {
            const double x = Counter(a, "load_MB");
            const double y = Counter(b, "load_MB");
            return x < 0 || y <= 0 ? -1.0 : x / y;
        };
        auto ratio = [&](const Result* a, const Result* b) {
            const double x = share(a, b);
            return x < 0 ? std::string("-") : "x" + Fixed(x, 2);
        };
        std::printf(
            "  peak RSS %s (growth over the process before the load; peak): ours %s (%s), raw one-SELECT %s (%s) "
            "(%s, goal <= x2: %s), raw per-name %s (%s) (%s, for information)\n",
            at.c_str(), mb(ours, "load_MB").c_str(), mb(ours, "peak_MB").c_str(), mb(one, "load_MB").c_str(),
            mb(one, "peak_MB").c_str(), ratio(ours, one).c_str(), Goal(share(ours, one), 2),
            mb(per, "load_MB").c_str(), mb(per, "peak_MB").c_str(), ratio(ours, per).c_str());
    }
    // Past the load's own costs (the file's open, the container, chunks of
    // a few hundred streams), what one more event costs: the allocations
    // added from the second largest load to the largest, per added event.
    double marginal = -1;
    if (Cfg().sizes.size() >= 2) {
        const uint32_t small = Cfg().sizes[Cfg().sizes.size() - 2];
        const uint32_t large = Cfg().sizes.back();
        const double a = Counter(rec.Find("heap/" + SizeLabel(small) + "/ours"), "allocs_per_event");
        const double b = Counter(rec.Find("heap/" + SizeLabel(large) + "/ours"), "allocs_per_event");
        if (a >= 0 && b >= 0) marginal = (b * large - a * small) / (large - small);
    }
    for (uint32_t n : Cfg().sizes) {
        const std::string at = SizeLabel(n);
        auto heap = [](const Result* r) {
            if (r == nullptr) return std::string("not run");
            return Fixed(Counter(r, "bytes_per_event"), 0) + " bytes in " + Fixed(Counter(r, "allocs_per_event"), 2) +
                   " allocations (" + Fixed(Counter(r, "live_bytes_per_event"), 0) + " bytes live)";
        };
        std::printf("  heap per event %s: ours %s; raw one-SELECT %s\n", at.c_str(),
                    heap(rec.Find("heap/" + at + "/ours")).c_str(),
                    heap(rec.Find("heap/" + at + "/raw_one_select")).c_str());
    }
    if (marginal >= 0) {
        std::printf("  allocations per added event (from the load of %s to that of %s): ours %.3f (goal <= 3: %s)\n",
                    SizeLabel(Cfg().sizes[Cfg().sizes.size() - 2]).c_str(), SizeLabel(Cfg().sizes.back()).c_str(),
                    marginal, Goal(marginal, 3));
    }
    for (const char* op : {"decode", "encode"}) {
        const Result* ours = rec.Find(std::string("codec/") + op + "/ours");
        const Result* flat = rec.Find(std::string("codec/") + op + "/flat");
        auto rate = [](const Result* r) {
            if (r == nullptr || r->seconds <= 0) return std::string("not run");
            return Fixed(1.0 / r->seconds, 0) + " obj/s (" + Fixed(Counter(r, "bytes"), 0) + " bytes)";
        };
        std::printf("  %s: ours %s, flat %s (time %s, for information)\n", op, rate(ours).c_str(), rate(flat).c_str(),
                    Ratio(ours, flat).c_str());
    }
    for (const char* op : {"insert", "update"}) {
        for (const char* at : {"disk", "ram"}) {
            const std::string base = std::string(op) + "/" + at + "/";
            const Result* ours = rec.Find(base + "ours");
            const Result* storage = rec.Find(base + "ours_storage");
            const Result* raw = rec.Find(base + "raw");
            if (ours == nullptr && raw == nullptr) {
                std::printf("  %s %s: not measured%s\n", op, at,
                            std::strcmp(at, "ram") == 0 && Cfg().ram.empty() ? " (no RAM disk)" : "");
                continue;
            }
            // The goal holds where no disk is in the way: the code's own cost.
            const bool ram = std::strcmp(at, "ram") == 0 || bench::IsTmpfs(Cfg().disk);
            const std::string goal =
                ram ? std::string(", goal <= x2: ") + Goal(TimeRatio(ours, raw), 2) : std::string(", for information");
            std::printf("  %s %s: ours %s (%s%s), storage layer alone %s (%s, for information), raw %s; %s\n", op, at,
                        Time(ours).c_str(), Ratio(ours, raw).c_str(), goal.c_str(), Time(storage).c_str(),
                        Ratio(storage, raw).c_str(), Time(raw).c_str(),
                        Contents({base + "ours", base + "ours_storage", base + "raw"}).c_str());
        }
    }
    const std::string largest = SizeLabel(Cfg().sizes.back());
    const Result* ours = rec.Find("cold/" + largest + "/ours");
    const Result* one = rec.Find("cold/" + largest + "/raw_one_select");
    const Result* per = rec.Find("cold/" + largest + "/raw_per_name");
    const double left = std::max({Counter(ours, "resident_after_drop_pct"), Counter(one, "resident_after_drop_pct"),
                                  Counter(per, "resident_after_drop_pct")});
    if (ours == nullptr && one == nullptr && per == nullptr) {
        std::printf("  cold open + load %s: not run\n", largest.c_str());
    } else if (left < 0 || left > 5) {
        std::printf("  cold open + load %s: not measured (the file's pages could not be dropped from the cache)\n",
                    largest.c_str());
    } else {
        const std::string base = "cold/" + largest + "/";
        std::printf(
            "  cold open + load %s: ours %s, raw one-SELECT %s (%s), raw per-name %s (%s), for information; at "
            "most %.1f%% of a file stayed cached; %s\n",
            largest.c_str(), Time(ours).c_str(), Time(one).c_str(), Ratio(ours, one).c_str(), Time(per).c_str(),
            Ratio(ours, per).c_str(), left,
            Contents({base + "ours", base + "raw_one_select", base + "raw_per_name"}).c_str());
    }
}

// ---- the sides in turn ----

// Empty when the rows of keys left the same contents, else why not.
std::string ContentsDifference(std::initializer_list<std::string> keys) {
    const std::string verdict = Contents(keys);
    return verdict == "same contents" ? std::string() : verdict;
}

Result Figure(double seconds, std::map<std::string, double> counters = {}) { return {seconds, std::move(counters)}; }

// Encode and decode of the typical event, ours beside the flat codec; each
// side's last result must give the event back.
void CodecRows(bench::RatioTable& table, Recorder& rec, const bench::Plan& plan) {
    TwEvent event;
    FillTypicalEvent(event, 0);
    const TwEvent base;
    const FlatEvent flat = ToFlat(event);
    std::optional<tools::MemoryStream> ours;
    std::vector<uint8_t> flatOut;
    bool ok = true;
    const bench::Timing encode = bench::Interleave(
        {[&] {
             ours.emplace();
             ok = TwObjectStream::WriteChanges(event, base, *ours) && ok;
         },
         [&] { ours.reset(); }},
        {[&] {
             flatOut = std::vector<uint8_t>();
             flatOut.reserve(tools::MemoryStream::kInitialSize);  // as our memory stream starts
             EncodeFlat(flat, flatOut);
         },
         [&] { flatOut = std::vector<uint8_t>(); }},
        plan);
    std::string why = ok ? "" : "our encoder failed";
    const std::vector<uint8_t> oursBlob =
        ours ? std::vector<uint8_t>(ours->GetData(), ours->GetData() + ours->GetLength()) : std::vector<uint8_t>();
    const auto check = [&](const std::vector<uint8_t>& blob, const std::vector<uint8_t>& flatBlob) {
        TwEvent oursBack;
        tools::MemoryStream stream(blob.data(), static_cast<uint32_t>(blob.size()));
        if (!TwObjectStream::ReadChanges(oursBack, stream) || !oursBack.Equals(event)) return "ours does not give the event back";
        FlatEvent flatBack;
        if (!DecodeFlat(flatBlob.data(), flatBlob.size(), flatBack)) return "the flat bytes do not decode";
        if (bench::Broken()) flatBack.title += u"!";
        return flatBack == flat ? "" : "the flat bytes give another event back";
    };
    if (why.empty()) why = check(oursBlob, flatOut);
    table.Add("encode the typical event", encode, why);
    rec.Put("codec/encode/ours", Figure(bench::SpreadOf(encode.ours).median, {{"bytes", double(oursBlob.size())}}));
    rec.Put("codec/encode/flat", Figure(bench::SpreadOf(encode.peer).median, {{"bytes", double(flatOut.size())}}));

    std::optional<TwEvent> oursEvent;
    std::optional<FlatEvent> flatEvent;
    const bench::Timing decode = bench::Interleave(
        {[&] {
             oursEvent.emplace();
             tools::MemoryStream stream(oursBlob.data(), static_cast<uint32_t>(oursBlob.size()));
             ok = TwObjectStream::ReadChanges(*oursEvent, stream) && ok;
         },
         [&] { oursEvent.reset(); }},
        {[&] {
             flatEvent.emplace();
             ok = DecodeFlat(flatOut.data(), flatOut.size(), *flatEvent) && ok;
         },
         [&] { flatEvent.reset(); }},
        plan);
    if (flatEvent && bench::Broken()) flatEvent->title += u"!";
    why = !ok ? "a decode failed" : !oursEvent->Equals(event) ? "ours decoded another event"
                               : !(*flatEvent == flat)      ? "the flat codec decoded another event"
                                                            : "";
    table.Add("decode the typical event", decode, why);
    rec.Put("codec/decode/ours", Figure(bench::SpreadOf(decode.ours).median, {{"bytes", double(oursBlob.size())}}));
    rec.Put("codec/decode/flat", Figure(bench::SpreadOf(decode.peer).median, {{"bytes", double(flatOut.size())}}));
}

// Inserts and updates, each commit its own transaction, from the same files:
// ours through the container, and the storage layer alone, each beside
// plain SQLite; then what each side's events hold must agree.
void WriteRows(bench::RatioTable& table, Recorder& rec, bool quick) {
    std::vector<Medium> media = {Medium::kDisk};
    if (!Cfg().ram.empty()) media.push_back(Medium::kRam);
    for (const Medium m : media) {
        // Every run of every side makes the same number of commits from a
        // fresh copy: a commit's cost depends on the log's state.
        const int64_t commits = m == Medium::kDisk ? kDiskCommits : kRamCommits;
        const bench::Plan plan{quick, quick ? 3 : 5, 1};
        for (const Write w : {Write::kInsert, Write::kUpdate}) {
            const char* op = w == Write::kInsert ? "insert" : "update";
            WriteSide ours(m, w, WriteSide::kOurs, commits), storage(m, w, WriteSide::kOursStorage, commits),
                raw(m, w, WriteSide::kRaw, commits);
            const auto digest = [&](WriteSide& side, const char* name) {
                uint64_t d = 0;
                if (!side.Digest(d)) return;
                if (bench::Broken() && std::strcmp(name, "raw") == 0) d ^= 1;
                Digests()[RowKey(op, m, name)] = d;
            };
            char row[80];
            const bench::Timing t = bench::Interleave(ours.AsSide(), raw.AsSide(), plan);
            digest(ours, "ours");
            digest(raw, "raw");
            const std::string first = !ours.Error().empty() ? ours.Error() : raw.Error();
            std::snprintf(row, sizeof row, "%s, %s, %lld commits", op, MediumName(m), static_cast<long long>(commits));
            const bench::Timing u = bench::Interleave(storage.AsSide(), raw.AsSide(), plan);
            digest(storage, "ours_storage");
            const std::string base = std::string(op) + "/" + MediumName(m) + "/";
            table.Add(row, t, !first.empty() ? first : ContentsDifference({base + "ours", base + "raw"}));
            std::snprintf(row, sizeof row, "%s, %s, %lld commits, storage layer", op, MediumName(m),
                          static_cast<long long>(commits));
            table.Add(row, u,
                      !storage.Error().empty() ? storage.Error()
                                               : ContentsDifference({base + "ours_storage", base + "raw"}));
            const double per = static_cast<double>(commits);
            rec.Put(base + "ours", Figure(bench::SpreadOf(t.ours).median / per));
            rec.Put(base + "raw", Figure(bench::SpreadOf(t.peer).median / per));
            rec.Put(base + "ours_storage", Figure(bench::SpreadOf(u.ours).median / per));
            for (WriteSide* side : {&ours, &storage, &raw}) side->Close();
        }
    }
}

// Empty when an open of each side finds the storage of the n events: ours
// lists n elements in it, raw counts n rows under its node; else why not.
std::string OpenedDifference(const fs::path& ours, const fs::path& raw, uint32_t n) {
    std::string why;
    OursOpen open;
    std::vector<tools::StorageElement> elements;
    if (!open.Open(ours, why) || !open.events || open.events->GetElements(elements) != tools::kStorageOk)
        return "ours: the events' storage does not list" + (why.empty() ? std::string() : ": " + why);
    RawDb db;
    int64_t id = 0;
    if (!db.Open(raw, false, why) || !db.FindEvents(id, why)) return why;
    Stmt count = db.Prepare("SELECT count(*) FROM node WHERE parent=?1", why);
    if (!count) return why;
    sqlite3_bind_int64(count.get(), 1, id);
    const int64_t rows = sqlite3_step(count.get()) == SQLITE_ROW ? sqlite3_column_int64(count.get(), 0) : -1;
    if (bench::Broken() && !elements.empty()) elements.pop_back();
    if (elements.size() != n || rows != n)
        return "ours opened a storage of " + std::to_string(elements.size()) + " elements, raw a node of " +
               std::to_string(rows) + " rows, for " + std::to_string(n) + " events";
    return {};
}

// Opening alone (the file and the events' sub-storage, no object read), and
// open + load in a fresh process as a server start makes it: each child
// times the load alone and reports its memory; the three sides take turns,
// and every load of every side must read the same events.
void LoadRows(bench::RatioTable& table, Recorder& rec, bool quick) {
    for (const uint32_t n : Cfg().sizes) {
        const std::string at = SizeLabel(n);
        const fs::path ours = LoadFolder(n) / kStorageFile, raw = LoadFolder(n) / kRawFile;
        WarmCache(ours);
        WarmCache(raw);
        std::string why;
        std::unique_ptr<OursOpen> open;
        std::unique_ptr<RawDb> db;
        int64_t eventsId = 0;
        const bench::Timing t = bench::Interleave({[&] {
                                                       open = std::make_unique<OursOpen>();
                                                       if (!open->Open(ours, why)) open.reset();
                                                   },
                                                   [&] { open.reset(); }},
                                                  {[&] {
                                                       db = std::make_unique<RawDb>();
                                                       if (!db->Open(raw, false, why) || !db->FindEvents(eventsId, why))
                                                           db.reset();
                                                   },
                                                   [&] { db.reset(); }},
                                                  {quick, 0, 0});
        open.reset();
        db.reset();
        // The ratio has no goal (a fixed cost of milliseconds); what each
        // side opened is checked: the node of the n events.
        if (why.empty()) why = OpenedDifference(ours, raw, n);
        table.Add("open only " + at + " (ratio for information)", t, why);
        rec.Put("open/" + at + "/ours", Figure(bench::SpreadOf(t.ours).median));
        rec.Put("open/" + at + "/raw", Figure(bench::SpreadOf(t.peer).median));

        const char* const sides[] = {"ours", "raw_one_select", "raw_per_name"};
        std::map<std::string, std::vector<ChildResult>> runs;
        const int blocks = quick ? 3 : n >= 100000 ? 5 : 7;
        std::string failure;
        for (int b = 0; b < blocks && failure.empty(); ++b) {
            for (int i = 0; i < 3 && failure.empty(); ++i) {
                const char* side = sides[b % 2 == 0 ? i : 2 - i];
                ChildResult r = RunChild(side, std::strcmp(side, "ours") == 0 ? ours : raw, n);
                if (!r.error.empty()) failure = std::string(side) + ": " + r.error;
                if (bench::Broken() && std::strcmp(side, "raw_one_select") == 0) r.digest ^= 1;
                runs[side].push_back(r);
            }
        }
        std::string difference = failure;
        for (const char* side : sides) {
            for (const ChildResult& r : runs[side])
                if (difference.empty() && r.digest != runs["ours"].front().digest)
                    difference = std::string(side) + " read other events than ours";
            if (difference.empty()) Digests()["load/" + at + "/" + side] = runs[side].front().digest;
        }
        bench::Timing one, per, growth;
        growth.megabytes = true;
        for (size_t b = 0; failure.empty() && b < runs["ours"].size(); ++b) {
            const ChildResult& o = runs["ours"][b];
            const ChildResult& s = runs["raw_one_select"][b];
            one.AddBlock(o.seconds, s.seconds);
            per.AddBlock(o.seconds, runs["raw_per_name"][b].seconds);
            growth.AddBlock((o.hwm_kb - o.rss_before_kb) / 1024.0, (s.hwm_kb - s.rss_before_kb) / 1024.0);
        }
        table.Add("load " + at + " in a fresh process", one, difference);
        table.Add("load " + at + ", beside a select per name", per, difference);
        table.Add("load " + at + ", peak RSS growth", growth, difference);
        if (!failure.empty()) continue;
        for (const char* side : sides) {
            // The run of the median time, with its memory.
            std::vector<ChildResult> sorted = runs[side];
            std::sort(sorted.begin(), sorted.end(),
                      [](const ChildResult& a, const ChildResult& b) { return a.seconds < b.seconds; });
            const ChildResult& r = sorted[(sorted.size() - 1) / 2];
            rec.Put("load/" + at + "/" + side,
                    Figure(r.seconds, {{"peak_MB", r.hwm_kb / 1024.0},
                                       {"load_MB", (r.hwm_kb - r.rss_before_kb) / 1024.0},
                                       {"start_MB", r.rss_before_kb / 1024.0}}));
        }
    }
}

// ---- set-up ----

bool Prepare(std::string& why) {
    Config& cfg = Cfg();
    if (!bench::OwnPath(cfg.exe, why)) return false;
    std::error_code ec;
    cfg.disk = bench::WorkFolder(cfg.exe, "bench-storage");
    fs::remove_all(cfg.disk);
    fs::create_directories(cfg.disk);
    if (fs::is_directory("/dev/shm") && bench::IsTmpfs("/dev/shm")) {
        // A run that was killed leaves its files in RAM: those of dead runs go.
        const std::string prefix = "tw-bench-storage-";
        for (const auto& entry : fs::directory_iterator("/dev/shm", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) != 0) continue;
            const long pid = std::atol(name.c_str() + prefix.size());
            if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
        }
        cfg.ram = fs::path("/dev/shm") / ("tw-bench-storage-" + std::to_string(getpid()));
        fs::remove_all(cfg.ram);
        fs::create_directories(cfg.ram);
    }
    std::printf("storage bench: SQLite %s; disk folder %s%s; RAM folder %s\n", sqlite3_libversion(), cfg.disk.c_str(),
                bench::IsTmpfs(cfg.disk) ? " (tmpfs: the disk rows measure RAM)" : "",
                cfg.ram.empty() ? "none (RAM rows not measured)" : cfg.ram.c_str());

    if (!StartFormatManager(cfg.disk / kFormatFile, why)) return false;

    // Both codecs must give the event back before they are timed.
    TwEvent event;
    FillTypicalEvent(event, 0);
    std::vector<uint8_t> flat;
    EncodeFlat(ToFlat(event), flat);
    FlatEvent flat_back;
    TwEvent ours_back;
    tools::MemoryStream ours_bytes;
    if (!TwObjectStream::WriteChanges(event, ours_bytes)) {
        why = "our encoder failed";
        return false;
    }
    ours_bytes.Seek(0);
    if (!TwObjectStream::ReadChanges(ours_back, ours_bytes) || !ours_back.Equals(event)) {
        why = "our codec does not give the event back";
        return false;
    }
    if (!DecodeFlat(flat.data(), flat.size(), flat_back) || !(flat_back == ToFlat(event))) {
        why = "the flat codec does not give the event back";
        return false;
    }
    std::printf("typical event: %zu bytes in our object stream, %zu in the flat codec\n", OurBlob(0).size(),
                flat.size());

    // Files are filled on the RAM disk (each insert is a transaction) and
    // copied to the disk folder.
    const fs::path build = cfg.ram.empty() ? cfg.disk / "build" : cfg.ram / "build";
    auto t0 = std::chrono::steady_clock::now();
    if (!BuildFiles(TemplateFolder(), kWriteBaseEvents, why)) return false;
    for (uint32_t n : cfg.sizes) {
        const auto t = std::chrono::steady_clock::now();
        fs::remove_all(build);
        if (!BuildFiles(build, n, why)) return false;
        CopyFiles(build, LoadFolder(n));
        fs::remove_all(build);
        std::printf("files of %s events: ours %.1f MB, raw %.1f MB (made in %.1f s)\n", SizeLabel(n).c_str(),
                    FileBytes(LoadFolder(n) / kStorageFile) / 1e6, FileBytes(LoadFolder(n) / kRawFile) / 1e6,
                    Seconds(std::chrono::steady_clock::now() - t));
    }
    std::printf("set-up took %.1f s\n\n", Seconds(std::chrono::steady_clock::now() - t0));
    std::fflush(stdout);
    return true;
}

void CleanUp() {
    DeleteFormatManager();
    std::error_code ignored;
    if (!Cfg().ram.empty()) fs::remove_all(Cfg().ram, ignored);
    if (!Cfg().keep) fs::remove_all(Cfg().disk, ignored);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--tw-child") == 0) return ChildMain(argc, argv);

    Config& cfg = Cfg();
    cfg.keep = bench::EnvFlag("TW_BENCH_KEEP");
    if (!bench::InitializeBenchmarks(argc, argv, cfg.quick, true)) return 1;

    cfg.sizes = cfg.quick ? std::vector<uint32_t>{1000, 10000} : std::vector<uint32_t>{1000, 10000, 100000};
    std::string why;
    if (!Prepare(why)) {
        std::printf("storage bench: set-up failed: %s\n", why.c_str());
        CleanUp();
        return 1;
    }
    Recorder recorder;
    bench::RatioTable table("bench_storage", "plain SQLite");
    table.SetNote("peers: plain SQLite on the same blobs (one SELECT for a load), a flat hand-written codec for "
                  "the codec rows); the goals are in the summary above, a ratio without one is for information, and every "
                  "row's results are compared");
    CodecRows(table, recorder, {cfg.quick, 0, 0});
    WriteRows(table, recorder, cfg.quick);
    LoadRows(table, recorder, cfg.quick);
    // Heap counts and the cold load: one counted or uncached run each.
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks(&recorder);
    PrintSummary(recorder);
    table.Print();
    benchmark::Shutdown();
    CleanUp();
    return bench::ExitStatus(table.AllMatched());
}

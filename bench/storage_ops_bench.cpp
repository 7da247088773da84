// The storage and clock paths a calendar load and write go through:
// (a) one object write as the stored container makes it (open for writing,
// cut, 470 bytes, close: one transaction), over a stream that exists and a
// new one, each beside plain SQLite writing the same blobs under the same
// names (an UPSERT over a row that exists, an INSERT of a new one); (b) the
// open of a file that holds 100k small streams, warm and cold (its pages
// dropped from the page cache first); (c) the local clock read. Every write,
// ours and the floor's, stores bytes its row does not hold yet (a counter
// leads each blob), on the disk of the temp folder, so every commit writes
// and syncs what it changed; the open runs there too, where pages can be
// dropped. The rows run interleaved, each several times, every write row
// the same count of writes; a summary gives each write's ratio (ours / raw)
// and whether both sides' files ended with the same contents.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_support.h"
#include "bench/storage_digest.h"
#include "platform/tools/date_time.h"
#include "platform/tools/ref.h"
#include "platform/tools/storage.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kObjectBytes = 470;
constexpr int kLargeCount = 100000;
constexpr size_t kSmallBytes = 120;
constexpr char kSubName[] = "uidEvents";

// A folder made for this run and removed with everything in it at exit.
class Folder {
public:
    explicit Folder(const fs::path& parent) {
        std::string pattern = (parent / "tw-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

fs::path FastParent() {
    std::error_code e;
    return fs::is_directory("/dev/shm", e) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

Folder& FastFolder() {
    static Folder folder(FastParent());
    return folder;
}

Folder& DiskFolder() {
    static Folder folder(fs::temp_directory_path());
    return folder;
}

std::vector<uint8_t> Bytes(size_t n, unsigned seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((seed * 131u + i * 7u) & 0xFF);
    return out;
}

// Makes bytes differ from every earlier write of the run: the count leads.
void Stamp(std::vector<uint8_t>& bytes, uint64_t count) {
    std::memcpy(bytes.data(), &count, std::min(sizeof count, bytes.size()));
}

// The stored container's sequence for one object.
bool WriteObject(tools::Storage& storage, const std::string& name, const std::vector<uint8_t>& bytes) {
    tools::Ref<tools::StorageStream> stream;
    if (storage.OpenStream(name, tools::kStorageWrite, stream) != tools::kStorageOk) return false;
    if (!stream->SetSize(0)) return false;
    stream->WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return stream->Close();
}

tools::Ref<tools::Storage> OpenRoot(const fs::path& path) {
    tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
    root->Open(path.string());
    return root;
}

// ---- (a) object writes

// Writes per run of a write row, the same on every side, so that their
// files end alike; the rewrite rows go round the streams that exist.
constexpr int64_t kWrites = 2000;
constexpr int kNames = 1000;

// What each write row's file held once it ran.
std::map<std::string, uint64_t>& Digests() {
    static std::map<std::string, uint64_t> digests;
    return digests;
}

// The k-th write (from 1) of a row: its stream and its bytes.
std::string WriteName(bool rewrite, uint64_t k) {
    return std::to_string(rewrite ? (k - 1) % kNames + 5 : k + 4);
}

void KeepOurs(benchmark::State& state, const char* row, const tools::Storage& sub) {
    storage_bench::ContentDigest digest;
    const uint32_t code = sub.ReadStreams(
        [&](std::string_view name, uint32_t, std::span<const uint8_t> bytes) { digest.Add(name, bytes); });
    if (code != tools::kStorageOk) return state.SkipWithError("cannot read the streams back");
    Digests()[row] = digest.Value();
}

void WriteOurs(benchmark::State& state, bool rewrite) {
    const fs::path file = DiskFolder().Path() / (rewrite ? "rewrite.cal" : "new.cal");
    fs::remove(file);
    tools::Ref<tools::Storage> root = OpenRoot(file);
    tools::Ref<tools::Storage> sub = root->IsOpen() ? root->OpenSubStorage(kSubName) : tools::Ref<tools::Storage>();
    if (!sub) return state.SkipWithError("cannot open the storage");
    std::vector<uint8_t> bytes = Bytes(kObjectBytes, 1);
    for (int i = 0; rewrite && i < kNames; ++i) {
        if (!WriteObject(*sub, std::to_string(i + 5), bytes)) return state.SkipWithError("setup write failed");
    }
    uint64_t k = 0;
    for (auto _ : state) {
        Stamp(bytes, ++k);
        if (!WriteObject(*sub, WriteName(rewrite, k), bytes)) return state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations());
    KeepOurs(state, rewrite ? "rewrite/ours" : "new/ours", *sub);
}

void BM_WriteExisting(benchmark::State& state) { WriteOurs(state, true); }
void BM_WriteNew(benchmark::State& state) { WriteOurs(state, false); }
BENCHMARK(BM_WriteExisting)->UseRealTime()->Iterations(kWrites);
BENCHMARK(BM_WriteNew)->UseRealTime()->Iterations(kWrites);

// The floor: SQLite with the same journal, locking and sync settings, one
// autocommit statement per object: an UPSERT over the rows that exist, as
// the existing streams of BM_WriteExisting, or an INSERT of a new row.
void PlainWrite(benchmark::State& state, bool rewrite) {
    const fs::path file = DiskFolder().Path() / (rewrite ? "plain.db" : "plain-new.db");
    fs::remove(file);
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return state.SkipWithError("cannot open SQLite");
    }
    const char* setup =
        "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
        "CREATE TABLE node(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL, "
        "is_storage INTEGER NOT NULL, data BLOB, UNIQUE(parent, name));"
        "INSERT INTO node(parent, name, is_storage) VALUES(0, 'uidEvents', 1);";
    sqlite3_stmt* stmt = nullptr;
    sqlite3_stmt* all = nullptr;
    if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           rewrite ? "INSERT INTO node(parent, name, is_storage, data) VALUES(1, ?1, 0, ?2) "
                                     "ON CONFLICT(parent, name) DO UPDATE SET data=excluded.data"
                                   : "INSERT INTO node(parent, name, is_storage, data) VALUES(1, ?1, 0, ?2)",
                           -1, &stmt, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT name, data FROM node WHERE parent=1 ORDER BY name", -1, &all, nullptr) !=
            SQLITE_OK) {
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return state.SkipWithError("cannot set up SQLite");
    }
    std::vector<uint8_t> bytes = Bytes(kObjectBytes, 1);
    auto write = [&](const std::string& name) {
        sqlite3_bind_text(stmt, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        sqlite3_bind_blob(stmt, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE;
    };
    bool ready = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (int i = 0; rewrite && i < kNames && ready; ++i) ready = write(std::to_string(i + 5));
    if (!ready || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        sqlite3_finalize(all);
        sqlite3_close(db);
        return state.SkipWithError("cannot fill SQLite");
    }
    uint64_t k = 0;
    bool failed = false;
    for (auto _ : state) {
        Stamp(bytes, ++k);
        if (!write(WriteName(rewrite, k))) {
            state.SkipWithError("SQLite write failed");
            failed = true;
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (!failed) {
        storage_bench::ContentDigest digest;
        int rc;
        while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(all, 0));
            const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(all, 1));
            digest.Add(std::string_view(name, static_cast<size_t>(sqlite3_column_bytes(all, 0))),
                       std::span<const uint8_t>(blob, static_cast<size_t>(sqlite3_column_bytes(all, 1))));
        }
        if (rc == SQLITE_DONE) {
            Digests()[rewrite ? "rewrite/raw" : "new/raw"] = digest.Value();
        } else {
            state.SkipWithError("cannot read SQLite back");
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_finalize(all);
    sqlite3_close(db);
}

void BM_PlainSqliteWrite(benchmark::State& state) { PlainWrite(state, true); }
void BM_PlainSqliteInsert(benchmark::State& state) { PlainWrite(state, false); }
BENCHMARK(BM_PlainSqliteWrite)->UseRealTime()->Iterations(kWrites);
BENCHMARK(BM_PlainSqliteInsert)->UseRealTime()->Iterations(kWrites);

// ---- (b) opening a large file

// Built once on the fast folder (one transaction per stream, as the
// container writes) and copied to the disk folder.
const std::optional<fs::path>& LargeFile() {
    static const std::optional<fs::path> path = []() -> std::optional<fs::path> {
        const fs::path built = FastFolder().Path() / "large.cal";
        {
            tools::Ref<tools::Storage> root = OpenRoot(built);
            tools::Ref<tools::Storage> sub =
                root->IsOpen() ? root->OpenSubStorage(kSubName) : tools::Ref<tools::Storage>();
            if (!sub) return std::nullopt;
            for (int i = 0; i < kLargeCount; ++i) {
                if (!WriteObject(*sub, std::to_string(i + 5), Bytes(kSmallBytes, static_cast<unsigned>(i))))
                    return std::nullopt;
            }
        }
        const fs::path target = DiskFolder().Path() / "large.cal";
        std::error_code e;
        fs::copy_file(built, target, fs::copy_options::overwrite_existing, e);
        fs::remove(built);
        if (e) return std::nullopt;
        return target;
    }();
    return path;
}

// Writes the file's pages out and drops them from the page cache.
bool DropCache(const fs::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    close(fd);
    return ok;
}

void OpenLarge(benchmark::State& state, bool cold) {
    const auto& file = LargeFile();
    if (!file) return state.SkipWithError("cannot build the large file");
    state.counters["bytes"] = static_cast<double>(fs::file_size(*file));
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            const bool dropped = DropCache(*file);
            state.ResumeTiming();
            if (!dropped) return state.SkipWithError("cannot drop the page cache");
        }
        tools::Ref<tools::Storage> root = OpenRoot(*file);
        if (!root->IsOpen()) return state.SkipWithError(root->GetErrorText().c_str());
        // The release closes it: part of the cost of an open.
    }
}

void BM_OpenLargeWarm(benchmark::State& state) { OpenLarge(state, false); }
void BM_OpenLargeCold(benchmark::State& state) { OpenLarge(state, true); }
BENCHMARK(BM_OpenLargeWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLargeCold)->Unit(benchmark::kMillisecond);

// ---- (c) the clock

// Sets TZ for one benchmark and restores what was there.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz) {
        if (const char* old = getenv("TZ")) old_ = old;
        if (tz) setenv("TZ", tz, 1);
        else unsetenv("TZ");
    }
    ~ScopedTz() {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
    }

private:
    std::optional<std::string> old_;
};

void ClockNow(benchmark::State& state, const char* tz) {
    ScopedTz scoped(tz);
    for (auto _ : state) benchmark::DoNotOptimize(tools::DateTime::Now());
    state.SetItemsProcessed(state.iterations());
}

void BM_NowSystemZone(benchmark::State& state) { ClockNow(state, nullptr); }
void BM_NowTzSet(benchmark::State& state) { ClockNow(state, "Europe/Berlin"); }
void BM_NowUtc(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tools::DateTime::NowUtc());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NowSystemZone);
BENCHMARK(BM_NowTzSet);
BENCHMARK(BM_NowUtc);

// The write rows beside each other.
void PrintSummary(const std::map<std::string, double>& times) {
    struct statfs st {};
    const bool ram = statfs(DiskFolder().Path().c_str(), &st) == 0 && st.f_type == TMPFS_MAGIC;
    std::printf("\nSummary (ratios are ours / raw SQLite; files in %s%s)\n", DiskFolder().Path().c_str(),
                ram ? ", a RAM disk" : "");
    const struct {
        const char* what;
        const char* ours;
        const char* raw;
        const char* digest;
    } rows[] = {
        {"rewrite of a stream", "BM_WriteExisting", "BM_PlainSqliteWrite", "rewrite"},
        {"new stream", "BM_WriteNew", "BM_PlainSqliteInsert", "new"},
    };
    for (const auto& row : rows) {
        const auto ours = times.find(row.ours);
        const auto raw = times.find(row.raw);
        if (ours == times.end() || raw == times.end() || raw->second <= 0) {
            std::printf("  %s: not run\n", row.what);
            continue;
        }
        const double ratio = ours->second / raw->second;
        const auto a = Digests().find(std::string(row.digest) + "/ours");
        const auto b = Digests().find(std::string(row.digest) + "/raw");
        const char* contents = a == Digests().end() || b == Digests().end() ? "contents not compared"
                               : a->second == b->second                    ? "same contents"
                                                                           : "CONTENTS DIFFER";
        std::printf("  %s: ours %.1f us, raw %.1f us (x%.2f%s); %s\n", row.what, ours->second * 1e6,
                    raw->second * 1e6, ratio,
                    ram ? (ratio <= 2 ? ", goal <= x2: goal met" : ", goal <= x2: GOAL MISSED") : "", contents);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    if (!bench::InitializeBenchmarks(argc, argv, quick, true)) return 1;
    bench::MedianRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    PrintSummary(recorder.times);
    benchmark::Shutdown();
    return 0;
}

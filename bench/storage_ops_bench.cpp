// The storage and clock paths a calendar load and write go through:
// (a) one object write as the stored container makes it (open for writing,
// cut, 470 bytes, close: one transaction), over a stream that exists and a
// new one, beside plain SQLite writing the same blob with one UPSERT over a
// row that exists; (b) the open of a file that holds 100k small streams,
// warm and cold (its pages dropped from the page cache first); (c) the local
// clock read. Every write, ours and the floor's, stores bytes its row does
// not hold yet (a counter leads each blob), on the disk of the temp folder,
// so every commit writes and syncs what it changed; the open runs there too,
// where pages can be dropped.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

void BM_WriteExisting(benchmark::State& state) {
    const fs::path file = DiskFolder().Path() / "rewrite.cal";
    fs::remove(file);
    tools::Ref<tools::Storage> root = OpenRoot(file);
    tools::Ref<tools::Storage> sub = root->IsOpen() ? root->OpenSubStorage(kSubName) : tools::Ref<tools::Storage>();
    if (!sub) return state.SkipWithError("cannot open the storage");
    constexpr int kNames = 1000;
    std::vector<uint8_t> bytes = Bytes(kObjectBytes, 1);
    for (int i = 0; i < kNames; ++i) {
        if (!WriteObject(*sub, std::to_string(i + 5), bytes)) return state.SkipWithError("setup write failed");
    }
    int next = 0;
    uint64_t count = 0;
    for (auto _ : state) {
        Stamp(bytes, ++count);
        if (!WriteObject(*sub, std::to_string(next + 5), bytes)) return state.SkipWithError("write failed");
        next = (next + 1) % kNames;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteExisting)->UseRealTime();

void BM_WriteNew(benchmark::State& state) {
    const fs::path file = DiskFolder().Path() / "new.cal";
    fs::remove(file);
    tools::Ref<tools::Storage> root = OpenRoot(file);
    tools::Ref<tools::Storage> sub = root->IsOpen() ? root->OpenSubStorage(kSubName) : tools::Ref<tools::Storage>();
    if (!sub) return state.SkipWithError("cannot open the storage");
    std::vector<uint8_t> bytes = Bytes(kObjectBytes, 2);
    int next = 5;
    for (auto _ : state) {
        Stamp(bytes, static_cast<uint64_t>(next));
        if (!WriteObject(*sub, std::to_string(next++), bytes)) return state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteNew)->UseRealTime();

// The floor: SQLite with the same journal, locking and sync settings, one
// autocommit UPSERT per object over rows that exist, as the existing streams
// of BM_WriteExisting.
void BM_PlainSqliteWrite(benchmark::State& state) {
    const fs::path file = DiskFolder().Path() / "plain.db";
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
    if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "INSERT INTO node(parent, name, is_storage, data) VALUES(1, ?1, 0, ?2) "
                           "ON CONFLICT(parent, name) DO UPDATE SET data=excluded.data",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return state.SkipWithError("cannot set up SQLite");
    }
    std::vector<uint8_t> bytes = Bytes(kObjectBytes, 3);
    constexpr int kNames = 1000;
    auto write = [&](int at) {
        const std::string name = std::to_string(at + 5);
        sqlite3_bind_text(stmt, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        sqlite3_bind_blob(stmt, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE;
    };
    bool ready = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (int i = 0; i < kNames && ready; ++i) ready = write(i);
    if (!ready || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return state.SkipWithError("cannot fill SQLite");
    }
    int next = 0;
    uint64_t count = 0;
    for (auto _ : state) {
        Stamp(bytes, ++count);
        if (!write(next)) {
            state.SkipWithError("SQLite write failed");
            break;
        }
        next = (next + 1) % kNames;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainSqliteWrite)->UseRealTime();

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

}  // namespace

BENCHMARK_MAIN();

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
// dropped. The write sides run in turn in blocks of 100 writes, the same
// count on each side, and both files must end with the same contents
// (TW_BENCH_BREAK=1 spoils one of the floor's blobs as read back).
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

// The streams that exist; the rewrite rows go round them.
constexpr int kNames = 1000;

// The k-th write (from 1) of a row: its stream and its bytes.
std::string WriteName(bool rewrite, uint64_t k) {
    return std::to_string(rewrite ? (k - 1) % kNames + 5 : k + 4);
}

// Our side of a write row: the stored container's writes into a storage
// file, one object per run; Digest reads every stream back.
class OurWrites {
public:
    explicit OurWrites(bool rewrite) : rewrite_(rewrite) {
        const fs::path file = DiskFolder().Path() / (rewrite ? "rewrite.cal" : "new.cal");
        fs::remove(file);
        root_ = OpenRoot(file);
        sub_ = root_->IsOpen() ? root_->OpenSubStorage(kSubName) : tools::Ref<tools::Storage>();
        if (!sub_) {
            error_ = "cannot open the storage";
            return;
        }
        for (int i = 0; rewrite && i < kNames; ++i)
            if (!WriteObject(*sub_, std::to_string(i + 5), bytes_)) error_ = "setup write failed";
    }
    void Write() {
        if (!error_.empty()) return;
        Stamp(bytes_, ++k_);
        if (!WriteObject(*sub_, WriteName(rewrite_, k_), bytes_)) error_ = "write failed";
    }
    std::optional<uint64_t> Digest() {
        if (!error_.empty()) return std::nullopt;
        storage_bench::ContentDigest digest;
        const uint32_t code = sub_->ReadStreams(
            [&](std::string_view name, uint32_t, std::span<const uint8_t> bytes) { digest.Add(name, bytes); });
        if (code != tools::kStorageOk) return std::nullopt;
        return digest.Value();
    }
    const std::string& Error() const { return error_; }

private:
    bool rewrite_;
    tools::Ref<tools::Storage> root_, sub_;
    std::vector<uint8_t> bytes_ = Bytes(kObjectBytes, 1);
    uint64_t k_ = 0;
    std::string error_;
};

// The floor: SQLite with the same journal, locking and sync settings, one
// autocommit statement per object: an UPSERT over the rows that exist, as
// the existing streams of our rewrite, or an INSERT of a new row.
class PlainWrites {
public:
    explicit PlainWrites(bool rewrite) : rewrite_(rewrite) {
        const fs::path file = DiskFolder().Path() / (rewrite ? "plain.db" : "plain-new.db");
        fs::remove(file);
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
            error_ = "cannot open SQLite";
            return;
        }
        const char* setup =
            "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
            "CREATE TABLE node(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL, "
            "is_storage INTEGER NOT NULL, data BLOB, UNIQUE(parent, name));"
            "INSERT INTO node(parent, name, is_storage) VALUES(0, 'uidEvents', 1);";
        if (sqlite3_exec(db_, setup, nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db_,
                               rewrite ? "INSERT INTO node(parent, name, is_storage, data) VALUES(1, ?1, 0, ?2) "
                                         "ON CONFLICT(parent, name) DO UPDATE SET data=excluded.data"
                                       : "INSERT INTO node(parent, name, is_storage, data) VALUES(1, ?1, 0, ?2)",
                               -1, &stmt_, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db_, "SELECT name, data FROM node WHERE parent=1 ORDER BY name", -1, &all_,
                               nullptr) != SQLITE_OK) {
            error_ = "cannot set up SQLite";
            return;
        }
        bool ready = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        for (int i = 0; rewrite && i < kNames && ready; ++i) ready = Put(std::to_string(i + 5));
        if (!ready || sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) error_ = "cannot fill SQLite";
    }
    ~PlainWrites() {
        sqlite3_finalize(stmt_);
        sqlite3_finalize(all_);
        sqlite3_close(db_);
    }
    PlainWrites(const PlainWrites&) = delete;
    PlainWrites& operator=(const PlainWrites&) = delete;

    void Write() {
        if (!error_.empty()) return;
        Stamp(bytes_, ++k_);
        if (!Put(WriteName(rewrite_, k_))) error_ = "SQLite write failed";
    }
    std::optional<uint64_t> Digest() {
        if (!error_.empty()) return std::nullopt;
        storage_bench::ContentDigest digest;
        int rc;
        while ((rc = sqlite3_step(all_)) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(all_, 0));
            const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(all_, 1));
            std::vector<uint8_t> data(blob, blob + sqlite3_column_bytes(all_, 1));
            if (bench::Broken() && name != nullptr && std::string_view(name) == "500") data.back() ^= 1;
            digest.Add(std::string_view(name, static_cast<size_t>(sqlite3_column_bytes(all_, 0))), data);
        }
        sqlite3_reset(all_);
        if (rc != SQLITE_DONE) return std::nullopt;
        return digest.Value();
    }
    const std::string& Error() const { return error_; }

private:
    bool Put(const std::string& name) {
        sqlite3_bind_text(stmt_, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        sqlite3_bind_blob(stmt_, 2, bytes_.data(), static_cast<int>(bytes_.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(stmt_);
        sqlite3_reset(stmt_);
        return rc == SQLITE_DONE;
    }

    bool rewrite_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    sqlite3_stmt* all_ = nullptr;
    std::vector<uint8_t> bytes_ = Bytes(kObjectBytes, 1);
    uint64_t k_ = 0;
    std::string error_;
};

// One write row: both sides make the same writes in turn (blocks of 100,
// the same count on each side), then their files' contents are compared.
void WriteRow(bool rewrite, bool quick, bench::RatioTable& table) {
    const std::string label = rewrite ? "rewrite of a stream" : "new stream";
    OurWrites ours(rewrite);
    PlainWrites raw(rewrite);
    const bench::Timing t =
        bench::Interleave({[&] { ours.Write(); }, {}}, {[&] { raw.Write(); }, {}}, {quick, quick ? 5 : 10, 100});
    std::string why = !ours.Error().empty() ? ours.Error() : raw.Error();
    if (why.empty()) {
        const std::optional<uint64_t> a = ours.Digest(), b = raw.Digest();
        why = !a || !b ? "cannot read the contents back" : *a != *b ? "the files' contents differ" : "";
    }
    table.Add(label, t, why);
}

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

// The open of the large file, warm or cold, alone.
void OpenRow(bool cold, bool quick, bench::RatioTable& table) {
    const std::string label = cold ? "open 100k streams, cold" : "open 100k streams, warm";
    const auto& file = LargeFile();
    if (!file) return table.Fail(label, "cannot build the large file");
    std::string why = "-";
    bench::Side open{[&] {
                         tools::Ref<tools::Storage> root = OpenRoot(*file);
                         if (!root->IsOpen()) why = root->GetErrorText();
                         // The release closes it: part of the cost of an open.
                     },
                     {}};
    if (cold) {
        open.prepare = [&] {
            if (!DropCache(*file)) why = "cannot drop the page cache";
        };
    }
    const bench::Timing t = bench::Interleave(open, nullptr, {quick, quick ? 3 : 5, cold ? 1 : 0});
    table.Add(label, t, why);
}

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

// Clock reads alone, a million per run.
void ClockRow(const char* label, const char* tz, bool utc, bool quick, bench::RatioTable& table) {
    ScopedTz scoped(tz);
    const bench::Side read{[&] {
                               for (int i = 0; i < 1000; ++i)
                                   benchmark::DoNotOptimize(utc ? tools::DateTime::NowUtc() : tools::DateTime::Now());
                           },
                           {}};
    bench::Timing t = bench::Interleave(read, nullptr, {quick, 0, 0});
    for (double& seconds : t.ours) seconds /= 1000;  // per read
    table.Add(label, t, "-");
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    if (!bench::InitializeBenchmarks(argc, argv, quick, true)) return 1;
    std::printf("files in %s%s\n", DiskFolder().Path().c_str(),
                bench::IsTmpfs(DiskFolder().Path()) ? ", a RAM disk (the write goal, at most 2x, holds there)" : "");
    bench::RatioTable table("bench_storage_ops", "raw SQLite");
    WriteRow(true, quick, table);
    WriteRow(false, quick, table);
    OpenRow(false, quick, table);
    OpenRow(true, quick, table);
    ClockRow("clock: now, system zone (per read)", nullptr, false, quick, table);
    ClockRow("clock: now, TZ set (per read)", "Europe/Berlin", false, quick, table);
    ClockRow("clock: now, UTC (per read)", nullptr, true, quick, table);
    table.Print();
    benchmark::Shutdown();
    return table.AllMatched() ? 0 : 1;
}

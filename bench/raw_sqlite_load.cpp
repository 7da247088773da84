// The raw side of bench_server_memory in a process of its own that carries
// nothing but SQLite and the C++ library, so its memory is what plain SQLite
// costs: opens the file with the pragmas of our storage, reads every row
// under data/<uid>Events with one SELECT into plain structs (name and
// blob), as the storage benchmark's raw load does, then reports its memory.
//
// argv: FILE UID COUNT. Writes "seconds rss_before_kb hwm_kb rss_kb count
// digest" (the digest of each row's name and blob in id order, as
// ContentDigest takes it) or "error TEXT" to descriptor 3.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "bench/proc_status.h"
#include "bench/storage_digest.h"

namespace {

constexpr int kResultFd = 3;
constexpr const char* kPragmas[] = {"PRAGMA locking_mode=EXCLUSIVE", "PRAGMA journal_mode=WAL",
                                    "PRAGMA synchronous=FULL"};
constexpr char kFindStorage[] = "SELECT id FROM node WHERE parent=?1 AND name=?2 AND is_storage=1";
constexpr char kSelectAll[] = "SELECT name, data FROM node WHERE parent=?1 ORDER BY id";

struct Row {
    std::string name;
    std::vector<uint8_t> data;
};

class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return s_; }

private:
    sqlite3_stmt* s_ = nullptr;
};

bool Load(sqlite3* db, const std::string& uid, std::vector<Row>& rows, std::string& why) {
    for (const char* pragma : kPragmas) {
        if (sqlite3_exec(db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) {
            why = std::string(pragma) + ": " + sqlite3_errmsg(db);
            return false;
        }
    }
    int64_t id = 0;
    {
        Statement find(db, kFindStorage);
        for (const std::string& name : {std::string("data"), uid + "Events"}) {
            sqlite3_bind_int64(find.get(), 1, id);
            sqlite3_bind_text(find.get(), 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
            if (sqlite3_step(find.get()) != SQLITE_ROW) {
                why = "no storage " + name;
                return false;
            }
            id = sqlite3_column_int64(find.get(), 0);
            sqlite3_reset(find.get());
        }
    }
    Statement all(db, kSelectAll);
    sqlite3_bind_int64(all.get(), 1, id);
    int rc;
    while ((rc = sqlite3_step(all.get())) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(all.get(), 0));
        const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(all.get(), 1));
        const auto size = static_cast<size_t>(sqlite3_column_bytes(all.get(), 1));
        rows.push_back(Row{name != nullptr ? std::string(name) : std::string(), std::vector<uint8_t>(blob, blob + size)});
    }
    if (rc != SQLITE_DONE) {
        why = std::string("select: ") + sqlite3_errstr(rc);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, why;
    if (argc != 4) {
        why = "usage: raw_sqlite_load FILE UID COUNT";
    } else {
        const long before = bench::StatusKb(0, "VmRSS");
        const auto expected = std::strtoul(argv[3], nullptr, 10);
        std::vector<Row> rows;
        sqlite3* db = nullptr;
        const auto t0 = std::chrono::steady_clock::now();
        bool ok = sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK;
        if (!ok) why = std::string("open: ") + (db != nullptr ? sqlite3_errmsg(db) : "no memory");
        ok = ok && Load(db, argv[2], rows, why);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const long hwm = bench::StatusKb(0, "VmHWM");
        const long rss = bench::StatusKb(0, "VmRSS");
        if (ok && rows.size() != expected) {
            why = std::to_string(rows.size()) + " rows, not " + std::to_string(expected);
            ok = false;
        }
        if (ok) {
            storage_bench::ContentDigest digest;
            for (const Row& row : rows) digest.Add(row.name, row.data);
            std::ostringstream line;
            line.precision(9);
            line << seconds << ' ' << before << ' ' << hwm << ' ' << rss << ' ' << rows.size() << ' ' << digest.Value()
                 << '\n';
            out = line.str();
        }
        sqlite3_close_v2(db);
    }
    if (out.empty()) out = "error " + why + "\n";
    if (write(kResultFd, out.data(), out.size()) < 0) return 2;
    return out.rfind("error", 0) == 0 ? 1 : 0;
}

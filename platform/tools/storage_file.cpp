// Invariant: objects are kept in memory; each stream write replaces one blob
// with one statement inside a transaction, so a crash leaves each stream old
// or new, never torn. The statement checks the kind of the element it
// replaces itself: an UPDATE of the row the stream was opened over, whose
// parent is alive (a removal takes a sub-storage's rows with it), or else an
// insert that checks the parent.
// Writes share transactions (commit groups, see storage_file.h). A group is
// reported stored only once its commit is in the log and the log is synced:
// the connection commits without syncing (synchronous=NORMAL, under which
// SQLite keeps the file consistent) and the committer syncs the log file
// itself, outside the lock, so the next group fills meanwhile. A writer that
// waits for its outcome, alone in its group with nothing before it in
// flight, commits and syncs the group itself: there is nobody to share the
// commit with, and the round trip through the committer would double the
// cost of a write on a fast disk. While that sync runs the committer waits,
// so groups are still settled in order. A group that
// fails, at a statement that takes the transaction back or at its commit,
// fails for every member; nothing is reported stored that a crash can take.
// A file reaches SQLite only when it is empty or its first page carries the
// SQLite header and our application id: any other file is never written,
// journaled or given a -wal file beside it, so the caller's repair can copy it
// as it was. The open checks the header, the schema and the root pages of
// the table and its index, not every page: damage deeper in the file is
// found by the read that meets it (kErrorDamaged), or by VerifyIntegrity.
// A log is replayed only onto the file it was written on. The first write
// of each open folds the log into the file, gives the file a new random
// token (a row no walk reaches) and names it in the stamp file beside the
// log; the stamp goes when a clean close has removed the log. An open that
// only reads changes nothing. A log found at the open while the
// stamp names another token than the file holds (read from the file alone,
// before SQLite may replay anything) belongs to a file that was replaced,
// and the open is refused (kErrorForeignLog) with both left as they are.
// The close folds the log into the file only for an open that wrote: a
// refused open, or one that only read, leaves file and log as it found them.
// Every commit, before and after its sync, every checkpoint and, while no
// write comes, a timer (SetPlaceCheckPeriod) check that the path still
// names the file and the log this open has: the same inodes, and the file
// as this process last wrote it (its size and modification time: a copy,
// dd, rsync or tar writing into it in place changes them). Once one was
// replaced, removed or written over the file takes no write
// (kErrorFileLost), the group in flight is taken back, and what was
// acknowledged is kept: folded into the file while that is still in place,
// else copied beside the path (the file now at the path is never written:
// storage_guard.h). A commit already synced when the loss is found is
// answered stored only once it is kept so.
// Every statement is a constant with bound parameters.
#include "platform/tools/storage_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

#include "platform/tools/commit_scope.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/storage_guard.h"
#include "platform/tools/system_error_text.h"

namespace tools {

namespace {

// Called once a group's log is synced, before its place is checked (tests).
std::atomic<void (*)(const std::string&)> g_after_sync_hook{nullptr};

// Bytes 68..71 of the header, big-endian; kSetApplicationId must say the same.
constexpr uint32_t kApplicationId = 0x54574C53;  // "TWLS"
constexpr char kSetApplicationId[] = "PRAGMA application_id=1415007315";
static_assert(kApplicationId == 1415007315u);
constexpr int kSchemaVersion = 1;
constexpr char kSetSchemaVersion[] = "PRAGMA user_version=1";

constexpr char kCreateNode[] =
    "CREATE TABLE node(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL, "
    "is_storage INTEGER NOT NULL, data BLOB, UNIQUE(parent, name))";
constexpr char kNodeIndex[] = "sqlite_autoindex_node_1";

constexpr unsigned char kSqliteMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                            'o', 'r', 'm', 'a', 't', ' ', '3', 0};
constexpr size_t kHeaderSize = 100;
constexpr size_t kApplicationIdOffset = 68;

// Names, the row header and the blob must fit the per-value limit together.
constexpr int kValueLimit = static_cast<int>(kMaxStreamSize + kMaxElementName + 1024);

constexpr char kBegin[] = "BEGIN IMMEDIATE";
constexpr char kCommit[] = "COMMIT";
constexpr char kRollback[] = "ROLLBACK";
constexpr char kFindChild[] = "SELECT id, is_storage FROM node WHERE parent=?1 AND name=?2";
constexpr char kIsStorage[] = "SELECT is_storage FROM node WHERE id=?1";
constexpr char kReadChild[] = "SELECT is_storage, data FROM node WHERE parent=?1 AND name=?2";
// The kind of the element (NULL when absent) and whether the parent is a storage.
constexpr char kProbeChild[] =
    "SELECT (SELECT is_storage FROM node WHERE parent=?1 AND name=?2), "
    "?1=0 OR EXISTS(SELECT 1 FROM node WHERE id=?1 AND is_storage<>0)";
constexpr char kInsertNode[] = "INSERT INTO node(parent, name, is_storage, data) VALUES(?1, ?2, ?3, ?4)";
// Inserts or replaces a stream's blob; a replaced row keeps its id, so the
// walk order stays the creation order. When the parent is not a storage the
// parent value is NULL, which NOT NULL refuses; over a sub-storage of the
// name nothing changes. (A VALUES row, unlike a SELECT that reads node,
// needs no temporary copy of what it inserts.)
constexpr char kWriteChild[] =
    "INSERT INTO node(parent, name, is_storage, data) "
    "VALUES((SELECT ?1 WHERE ?1=0 OR EXISTS(SELECT 1 FROM node WHERE id=?1 AND is_storage<>0)), ?2, 0, ?3) "
    "ON CONFLICT(parent, name) DO UPDATE SET data=excluded.data WHERE node.is_storage=0";
constexpr char kRewriteChild[] = "UPDATE node SET data=?3 WHERE parent=?1 AND name=?2 AND is_storage=0";
// Elements in the order of the unique index, so a chunk is one range of it.
constexpr char kFirstStreams[] =
    "SELECT name, data, is_storage FROM node WHERE parent=?1 ORDER BY name LIMIT ?3";
constexpr char kNextStreams[] =
    "SELECT name, data, is_storage FROM node WHERE parent=?1 AND name>?2 ORDER BY name LIMIT ?3";
// Rows per chunk: few statements per load, and a chunk's bytes stay small
// beside what the objects read from them hold.
constexpr int64_t kChunkRows = 1024;
// A chunk ends early once it holds this many bytes.
constexpr size_t kChunkBytes = 1u << 20;
constexpr char kQuickCheck[] = "PRAGMA quick_check(1)";
constexpr char kFirstRow[] = "SELECT id FROM node NOT INDEXED LIMIT 1";
constexpr char kFirstKey[] = "SELECT parent FROM node INDEXED BY sqlite_autoindex_node_1 LIMIT 1";
static_assert(std::string_view(kFirstKey).find(kNodeIndex) != std::string_view::npos);
constexpr char kDeleteNode[] = "DELETE FROM node WHERE id=?1";
constexpr char kDeleteTree[] =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION SELECT node.id FROM node JOIN tree ON "
    "node.parent=tree.id) DELETE FROM node WHERE id IN tree";
constexpr char kListChildren[] = "SELECT name, is_storage FROM node WHERE parent=?1 ORDER BY id";
// The file's token, under a parent no element has (ids start at 0).
constexpr char kReadToken[] = "SELECT data FROM node WHERE parent=-1 AND name='log-owner'";
constexpr char kWriteToken[] =
    "INSERT INTO node(parent, name, is_storage, data) VALUES(-1, 'log-owner', 0, ?1) "
    "ON CONFLICT(parent, name) DO UPDATE SET data=excluded.data";
constexpr char kFoldLog[] = "PRAGMA wal_checkpoint(TRUNCATE)";
constexpr char kLogSuffix[] = "-wal";
constexpr char kStampSuffix[] = "-stamp";
constexpr char kStampTemporarySuffix[] = "-stamp.new";
// A stamp holds a token or two (hex, one a line); anything longer is no stamp.
constexpr size_t kMaxStampSize = 256;
constexpr char kNoToken[] = "none";
// Where what a replaced file held is kept, beside the file now at its path.
constexpr char kKeptSuffix[] = ".before-replace";
constexpr int kMostKeptNames = 100;

struct Registry {
    struct Entry {
        std::weak_ptr<StorageFile> file;
        const StorageFile* raw;
        pid_t pid;
    };
    std::mutex mutex;
    std::condition_variable closed;      // a file left the map
    // Keyed by device and inode, so that every path of one file (links
    // included) shares its database: a second connection would open and
    // close its own descriptor, and closing any descriptor of a file drops
    // every POSIX lock the process holds on it.
    using FileId = std::pair<uint64_t, uint64_t>;
    std::map<FileId, Entry> files;  // guarded by mutex
};

// Sets id when the file exists; stat opens no descriptor.
bool StatId(const std::string& path, Registry::FileId& id) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

Registry& GetRegistry() {
    // Never destroyed: a storage may still be released by a static destructor.
    static union Holder {
        Registry r;
        Holder() : r() {}
        ~Holder() {}
    } holder;
    return holder.r;
}

uint32_t ErrnoCode(int e) {
    switch (e) {
        case ENOENT:
        case ENOTDIR: return kErrorNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return kErrorAccessDenied;
        case ENOSPC:
        case EDQUOT: return kErrorDiskFull;
        case ENAMETOOLONG:
        case ELOOP: return kErrorInvalidName;
        default: return kErrorIo;
    }
}

// The system's reason for a failure at path; a full disk is named as such.
std::string ReasonText(int e, const std::string& path) { return FileErrorText(e, path) + ": " + path; }

uint32_t SqliteCode(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE: return kStorageOk;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return kErrorInUse;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT: return kErrorNotStorage;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_AUTH: return kErrorAccessDenied;
        case SQLITE_FULL: return kErrorDiskFull;
        case SQLITE_TOOBIG: return kErrorTooLarge;
        default: return kErrorIo;
    }
}

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

// The canonical path of the file, which need not exist yet (its folder must).
uint32_t ResolvePath(std::string_view path, std::string& out, std::string& text) {
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        text = "the path is empty or holds a NUL byte";
        return kErrorInvalidName;
    }
    const std::string given(path);
    std::unique_ptr<char, FreeDeleter> real(realpath(given.c_str(), nullptr));
    if (real) {
        out = real.get();
        return kStorageOk;
    }
    const int e = errno;
    if (e != ENOENT) {
        text = std::string(std::strerror(e)) + ": " + given;
        return ErrnoCode(e);
    }
    const size_t slash = given.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : given.substr(0, slash);
    const std::string base = slash == std::string::npos ? given : given.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") {
        text = "the path names no file: " + given;
        return kErrorNotFound;
    }
    real.reset(realpath(dir.c_str(), nullptr));
    if (!real) {
        const int de = errno;
        text = std::string(std::strerror(de)) + ": " + dir;
        return ErrnoCode(de);
    }
    out = real.get();
    if (out.back() != '/') out += '/';
    out += base;
    return kStorageOk;
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Looks at the file before SQLite may: fresh when it is missing or empty.
uint32_t CheckFile(const std::string& path, bool writable, bool& fresh, std::string& text) {
    fresh = false;
    // Non-blocking, so a FIFO at the path cannot stall the open.
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        const int e = errno;
        if (e == ENOENT && writable) {
            fresh = true;
            return kStorageOk;
        }
        text = std::string(std::strerror(e)) + ": " + path;
        return ErrnoCode(e);
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) {
        text = std::string(std::strerror(errno)) + ": " + path;
        return kErrorIo;
    }
    if (!S_ISREG(st.st_mode)) {
        text = "not a regular file: " + path;
        return kErrorNotAFile;
    }
    if (writable && access(path.c_str(), R_OK | W_OK) != 0) {
        const int e = errno;
        text = std::string(std::strerror(e)) + ": " + path;
        return ErrnoCode(e);
    }
    if (st.st_size == 0) {
        // Set up even by a read-only open: an empty file holds nothing to lose.
        fresh = true;
        return kStorageOk;
    }
    unsigned char header[kHeaderSize];
    size_t got = 0;
    while (got < kHeaderSize) {
        const ssize_t n = pread(fd.get(), header + got, kHeaderSize - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            text = std::string(std::strerror(errno)) + ": " + path;
            return kErrorIo;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    const uint32_t app_id = got < kHeaderSize ? 0
                                              : (uint32_t{header[kApplicationIdOffset]} << 24) |
                                                    (uint32_t{header[kApplicationIdOffset + 1]} << 16) |
                                                    (uint32_t{header[kApplicationIdOffset + 2]} << 8) |
                                                    uint32_t{header[kApplicationIdOffset + 3]};
    if (got < kHeaderSize || std::memcmp(header, kSqliteMagic, sizeof kSqliteMagic) != 0 ||
        app_id != kApplicationId) {
        text = "not a storage file: " + path;
        return kErrorNotStorage;
    }
    return kStorageOk;
}

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtHandle = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Runs sql to its end; the first column of its first row lands in first_row.
int Run(sqlite3* db, const char* sql, std::string* first_row = nullptr) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    StmtHandle stmt(raw);
    if (rc != SQLITE_OK) return rc;
    bool first = true;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        if (first && first_row) {
            const auto* p = sqlite3_column_text(stmt.get(), 0);
            first_row->assign(p ? reinterpret_cast<const char*>(p) : "",
                              static_cast<size_t>(sqlite3_column_bytes(stmt.get(), 0)));
        }
        first = false;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string ColumnText(sqlite3_stmt* s, int col) {
    const auto* p = sqlite3_column_text(s, col);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s, col)))
             : std::string();
}

// Whether the schema is ours exactly: the node table and its unique index,
// nothing else (no trigger or view of a crafted file runs on our writes).
// empty is set for a database without any schema.
int CheckSchema(sqlite3* db, bool& ours, bool& empty) {
    ours = false;
    empty = false;
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_master", -1, &raw, nullptr);
    StmtHandle stmt(raw);
    if (rc != SQLITE_OK) return rc;
    int rows = 0;
    bool table = false;
    bool index = false;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        ++rows;
        const std::string type = ColumnText(stmt.get(), 0);
        const std::string name = ColumnText(stmt.get(), 1);
        const std::string tbl = ColumnText(stmt.get(), 2);
        if (type == "table" && name == "node" && tbl == "node" && ColumnText(stmt.get(), 3) == kCreateNode)
            table = true;
        else if (type == "index" && name == kNodeIndex && tbl == "node" &&
                 sqlite3_column_type(stmt.get(), 3) == SQLITE_NULL)
            index = true;
    }
    if (rc != SQLITE_DONE) return rc;
    empty = rows == 0;
    if (rows != 2 || !table || !index) return SQLITE_OK;
    std::string version;
    rc = Run(db, "PRAGMA user_version", &version);
    if (rc != SQLITE_OK) return rc;
    ours = version == std::to_string(kSchemaVersion);
    return SQLITE_OK;
}

// Reads the first path of the table and of its index: a damaged root page
// is refused at the open, as the page every later operation starts from.
// The rest of the file is left to the reads (a full check reads every page).
int ProbeRoots(sqlite3* db) {
    for (const char* sql : {kFirstRow, kFirstKey}) {
        if (const int rc = Run(db, sql); rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void SyncFolder(const std::string& path) {
    if (const int dir = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)fsync(dir);
        close(dir);
    }
}

std::string NewToken(std::string& text) {
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            text = std::string("no random token: ") + std::strerror(errno);
            return {};
        }
        got += static_cast<size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char b : bytes) {
        token.push_back(kHex[b >> 4]);
        token.push_back(kHex[b & 15]);
    }
    return token;
}

// The tokens the stamp beside path names; present is false when there is none.
uint32_t ReadStamp(const std::string& path, bool& present, std::vector<std::string>& tokens, std::string& text) {
    present = false;
    tokens.clear();
    const std::string stamp = path + kStampSuffix;
    Fd fd(open(stamp.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (fd.get() < 0) {
        if (errno == ENOENT) return kStorageOk;
        text = std::string(std::strerror(errno)) + ": " + stamp;
        return ErrnoCode(errno);
    }
    char buffer[kMaxStampSize + 1];
    size_t got = 0;
    for (;;) {
        const ssize_t n = read(fd.get(), buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            text = std::string(std::strerror(errno)) + ": " + stamp;
            return kErrorIo;
        }
        if (n == 0 || (got += static_cast<size_t>(n)) == sizeof buffer) break;
    }
    present = true;
    if (got > kMaxStampSize) return kStorageOk;  // names nothing this file can hold
    std::string_view rest(buffer, got);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if (!line.empty()) tokens.emplace_back(line);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return kStorageOk;
}

// Replaces the stamp beside path, durably, with the given tokens.
uint32_t WriteStamp(const std::string& path, const std::vector<std::string>& tokens, std::string& text) {
    const std::string stamp = path + kStampSuffix;
    const std::string temporary = path + kStampTemporarySuffix;
    std::string body;
    for (const std::string& token : tokens) body += (token.empty() ? kNoToken : token) + "\n";
    Fd fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600));
    auto fail = [&](const char* what) {
        const int e = errno;
        text = std::string("cannot ") + what + " the stamp of the storage file: " + ReasonText(e, temporary);
        unlink(temporary.c_str());
        return ErrnoCode(e);
    };
    if (fd.get() < 0) return fail("make");
    size_t put = 0;
    while (put < body.size()) {
        const ssize_t n = write(fd.get(), body.data() + put, body.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("write");
        put += static_cast<size_t>(n);
    }
    if (fsync(fd.get()) != 0) return fail("sync");
    if (rename(temporary.c_str(), stamp.c_str()) != 0) return fail("place");
    SyncFolder(path);
    return kStorageOk;
}

// Percent-encodes path for a file: URI.
std::string UriPath(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
    }
    return out;
}

// The token of the file at path as its own bytes hold it, never a log's;
// false when the file cannot be read so (the open then says why).
bool ReadFileToken(const std::string& path, std::string& token) {
    token.clear();
    sqlite3* raw = nullptr;
    // Immutable: no lock, no side file, and the log beside it is not read.
    const std::string uri = "file:" + UriPath(path) + "?immutable=1";
    const int rc = sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK) return false;
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    bool ours = false;
    bool empty = false;
    if (CheckSchema(db.get(), ours, empty) != SQLITE_OK || !ours) return false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.get(), kReadToken, -1, &stmt, nullptr) != SQLITE_OK) return false;
    StmtHandle held(stmt);
    const int step = sqlite3_step(stmt);
    if (step == SQLITE_ROW) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, 0));
        token.assign(p ? p : "", static_cast<size_t>(std::max(0, sqlite3_column_bytes(stmt, 0))));
    }
    return step == SQLITE_ROW || step == SQLITE_DONE;
}

// Before SQLite opens the file: a log beside it is replayed only when the
// stamp shows it was written on this file. unstamped is set for a log
// without a stamp, which is replayed.
uint32_t CheckLogOwner(const std::string& path, bool& unstamped, std::string& text) {
    unstamped = false;
    const std::string log = path + kLogSuffix;
    struct stat st {};
    if (stat(log.c_str(), &st) != 0 || st.st_size == 0) return kStorageOk;  // nothing to replay
    bool present = false;
    std::vector<std::string> tokens;
    if (const uint32_t code = ReadStamp(path, present, tokens, text); code != kStorageOk) return code;
    std::string token;
    // A file that cannot be read this way is refused by the open itself;
    // a log without a stamp was left by a version that kept none (any
    // refusal then names it, and the open leaves both as they are).
    unstamped = !present;
    if (!present || !ReadFileToken(path, token)) return kStorageOk;
    if (token.empty()) token = kNoToken;
    if (std::find(tokens.begin(), tokens.end(), token) != tokens.end()) return kStorageOk;
    text = "the write-ahead log " + log + " was written on another file than " + path +
           " (the file was replaced, e.g. restored, while a program had it open); both are left as they are: "
           "to use the file as it is, move " + log + " and " + path + kStampSuffix +
           " away; to keep what the log holds, put back the file it was written on";
    return kErrorForeignLog;
}

// Folds the log into the file and gives the file a new token, named in the
// stamp. The stamp names the old token too until the file holds the new
// one, so a crash in between leaves a log the next open accepts.
int TakeOwnership(sqlite3* db, const std::string& path, std::string& text, uint32_t& code, std::string& taken) {
    code = kStorageOk;
    std::string busy;
    int rc = Run(db, kFoldLog, &busy);
    if (rc != SQLITE_OK) return rc;
    std::string old_token;
    {
        sqlite3_stmt* raw = nullptr;
        if ((rc = sqlite3_prepare_v2(db, kReadToken, -1, &raw, nullptr)) != SQLITE_OK) return rc;
        StmtHandle stmt(raw);
        rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_ROW) {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt.get(), 0));
            old_token.assign(p ? p : "", static_cast<size_t>(std::max(0, sqlite3_column_bytes(stmt.get(), 0))));
        } else if (rc != SQLITE_DONE) {
            return rc;
        }
    }
    const std::string token = NewToken(text);
    if (token.empty()) {
        code = kErrorIo;
        return SQLITE_OK;
    }
    if ((code = WriteStamp(path, {old_token, token}, text)) != kStorageOk) return SQLITE_OK;
    {
        sqlite3_stmt* raw = nullptr;
        if ((rc = sqlite3_prepare_v2(db, kWriteToken, -1, &raw, nullptr)) != SQLITE_OK) return rc;
        StmtHandle stmt(raw);
        sqlite3_bind_blob(stmt.get(), 1, token.data(), static_cast<int>(token.size()), SQLITE_STATIC);
        if ((rc = sqlite3_step(stmt.get())) != SQLITE_DONE) return rc;
    }
    if ((rc = Run(db, kFoldLog, &busy)) != SQLITE_OK) return rc;
    if (busy != "0") {
        text = "the write-ahead log could not be folded into the storage file: " + path;
        code = kErrorIo;
        return SQLITE_OK;
    }
    code = WriteStamp(path, {token}, text);
    if (code == kStorageOk) taken = token;
    return SQLITE_OK;
}

// What a refusal of a file adds when a log without a stamp was read with it.
std::string UnstampedLogNote(const std::string& path) {
    return " (read with the write-ahead log " + path + kLogSuffix + " beside it, which has no " + path + kStampSuffix +
           " naming the file it was written on: if it came from another file, move it away and the file opens "
           "without it)";
}

// Removes the log beside path when it is empty and no program has it open
// here: SQLite makes one at the first read, and a close that folds nothing
// leaves it.
void RemoveEmptyLog(const std::string& path) {
    const std::string log = path + kLogSuffix;
    struct stat st {};
    if (stat(log.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) unlink(log.c_str());
}

// Opens and checks the database, holding its lock from here on. Until the
// first write the close folds nothing into the file: a refused open, and
// one that only reads, leave the file and its log as they were.
uint32_t OpenCheckedDatabase(const std::string& path, bool fresh, DbHandle& out, int& wal_fd, bool& unstamped,
                             std::string& text) {
    unstamped = false;
    if (!fresh) {
        if (const uint32_t code = CheckLogOwner(path, unstamped, text); code != kStorageOk) return code;
    }
    sqlite3* raw = nullptr;
    // No create flag for a file seen to exist: if it vanished meanwhile, fail.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (fresh ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, GuardedFileSystem());
    DbHandle db(raw);
    if (db) sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const std::string note = unstamped ? UnstampedLogNote(path) : std::string();
    auto fail = [&](int code, const char* what) {
        const int e = db ? sqlite3_system_errno(db.get()) : 0;
        // A file that cannot be made may be told as missing: the disk's state says why.
        if (!FullDiskText(e, path).empty()) {
            text = std::string(what) + ": " + ReasonText(e, path);
            return kErrorDiskFull;
        }
        // Only where a file could not be made or written: a file found
        // damaged on a full disk is still told as damaged.
        const int primary = code & 0xFF;
        const bool may_be_space = primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_FULL;
        if (const std::string used_up = may_be_space ? UsedUpText(path) : std::string(); !used_up.empty()) {
            text = std::string(what) + ": " + used_up + ": " + path;
            return kErrorDiskFull;
        }
        text = std::string(what) + ": " + (db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(code)) +
               (e != 0 ? std::string(" (") + std::strerror(e) + ")" : std::string()) + ": " + path + note;
        return SqliteCode(code);
    };
    if (rc != SQLITE_OK) return fail(rc, "cannot open the storage file");
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, kValueLimit);
    sqlite3_busy_timeout(db.get(), 0);

    // Exclusive locking before the first read: the lock taken by the
    // transaction below is kept until close, so another process fails at
    // once, and WAL needs no shared-memory file.
    if ((rc = Run(db.get(), "PRAGMA locking_mode=EXCLUSIVE")) != SQLITE_OK)
        return fail(rc, "cannot set the locking mode");
    if ((rc = Run(db.get(), "BEGIN EXCLUSIVE")) != SQLITE_OK) {
        if (SqliteCode(rc) == kErrorInUse) {
            text = "the storage file is in use by another process: " + path;
            return kErrorInUse;
        }
        return fail(rc, "cannot lock the storage file");
    }
    bool ours = false;
    bool empty = false;
    rc = CheckSchema(db.get(), ours, empty);
    if (rc != SQLITE_OK) return fail(rc, "cannot read the storage file");
    if (empty) {
        // A new (or empty) database: nothing in it can be lost.
        for (const char* sql : {kSetApplicationId, kSetSchemaVersion, kCreateNode}) {
            if ((rc = Run(db.get(), sql)) != SQLITE_OK) return fail(rc, "cannot set up the storage file");
        }
    } else if (!ours) {
        Run(db.get(), kRollback);
        text = "the storage file has an unknown layout (its tables or their version are not this program's): " +
               path + note;
        return kErrorNotStorage;
    } else if ((rc = ProbeRoots(db.get())) != SQLITE_OK) {
        Run(db.get(), kRollback);
        if (SqliteCode(rc) != kErrorNotStorage) return fail(rc, "cannot read the storage file");
        text = std::string("the storage file is damaged (") + sqlite3_errstr(rc) + "): " + path + note;
        return kErrorNotStorage;
    }
    if ((rc = Run(db.get(), kCommit)) != SQLITE_OK) return fail(rc, "cannot set up the storage file");
    std::string mode;
    rc = Run(db.get(), "PRAGMA journal_mode=WAL", &mode);
    if (rc != SQLITE_OK) return fail(rc, "cannot set the journal mode");
    if (mode != "wal") {
        text = "the storage file cannot use a write-ahead log: " + path;
        return kErrorIo;
    }
    // Commits reach the log unsynced; the committer syncs the log once per
    // group (WAL keeps the file consistent either way).
    if ((rc = Run(db.get(), "PRAGMA synchronous=NORMAL")) != SQLITE_OK) return fail(rc, "cannot set synchronous");
    // A read makes the log file, which the committer syncs through its own
    // descriptor; its folder entry is made durable once, here.
    if ((rc = Run(db.get(), "PRAGMA user_version")) != SQLITE_OK) return fail(rc, "cannot read the storage file");
    const std::string log = path + kLogSuffix;
    const int fd = open(log.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        text = "cannot open the write-ahead log: " + ReasonText(e, log);
        return ErrnoCode(e);
    }
    SyncFolder(path);
    wal_fd = fd;
    out = std::move(db);
    return kStorageOk;
}

uint32_t OpenDatabase(const std::string& path, bool fresh, DbHandle& out, int& wal_fd, bool& unstamped,
                      std::string& text) {
    struct stat st {};
    const bool had_log = stat((path + kLogSuffix).c_str(), &st) == 0;
    const bool had_file = stat(path.c_str(), &st) == 0;
    const uint32_t code = OpenCheckedDatabase(path, fresh, out, wal_fd, unstamped, text);
    if (code == kStorageOk || code == kErrorInUse) return code;
    // The refused open is closed by now: an empty log, or an empty file,
    // it made goes with it.
    if (!had_log) RemoveEmptyLog(path);
    if (!had_file && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) unlink(path.c_str());
    return code;
}

}  // namespace

// Binds and steps one cached statement; resets it when the scope ends.
class StorageFile::Statement {
public:
    // counted: an operation's own statement (not the group's begin or commit).
    Statement(StorageFile& file, const char* sql, std::string& text, bool counted = true)
        : s_(file.Prepare(sql, text)) {
        if (!s_) rc_ = sqlite3_errcode(file.db_);
        if (counted) ++file.statements_;
    }
    ~Statement() {
        if (s_) {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Bind(int i, int64_t v) { Keep(s_ ? sqlite3_bind_int64(s_, i, v) : SQLITE_OK); }
    // The bytes must outlive the statement.
    void Bind(int i, std::string_view t) {
        static const char kEmpty = 0;
        Keep(s_ ? sqlite3_bind_text(s_, i, t.empty() ? &kEmpty : t.data(), static_cast<int>(t.size()),
                                    SQLITE_STATIC)
                : SQLITE_OK);
    }
    void BindBlob(int i, std::span<const uint8_t> b) {
        static const uint8_t kEmpty = 0;  // a null pointer would bind NULL, not an empty blob
        Keep(s_ ? sqlite3_bind_blob(s_, i, b.empty() ? &kEmpty : b.data(), static_cast<int>(b.size()),
                                    SQLITE_STATIC)
                : SQLITE_OK);
    }
    // SQLITE_ROW, SQLITE_DONE or the first error (of prepare, bind or step).
    int Step() { return rc_ != SQLITE_OK ? rc_ : sqlite3_step(s_); }
    sqlite3_stmt* get() const { return s_; }

private:
    void Keep(int rc) {
        if (rc_ == SQLITE_OK) rc_ = rc;
    }
    sqlite3_stmt* s_;
    int rc_ = SQLITE_OK;
};

StorageFile::StorageFile(Key, std::string path, sqlite3* db, int wal_fd)
    : path_(std::move(path)), db_(db), owner_pid_(static_cast<int>(getpid())), wal_fd_(wal_fd) {
    // In place of the checkpoint a commit would run, with its syncs, while
    // every writer waits for the lock: see CheckpointIfDueLocked.
    sqlite3_wal_hook(db_, &StorageFile::NoteLogFrames, this);
}

int StorageFile::NoteLogFrames(void* file, sqlite3* db, const char*, int frames) {
    auto* self = static_cast<StorageFile*>(file);
    self->log_frames_ = frames;  // after a commit, under mutex_
    // Writers that keep a group open at every commit leave no other chance:
    // the log is copied here, within the commit, so it stays bounded; never
    // into a file that is no longer the one at the path (the commit's own
    // check after its sync tells that).
    std::string why;
    if (frames >= kForcedCheckpointFrames && self->lost_.empty() && self->CheckPlaceLocked(why) == Loss::kNone) {
        const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        self->MarkOwnWriteLocked();
        if (rc == SQLITE_OK) self->log_frames_ = 0;
    }
    return SQLITE_OK;
}

void StorageFile::CheckpointIfDueLocked() {
    // Not inside a group's transaction: the next commit tries again.
    if (log_frames_ < kCheckpointFrames || open_ || !lost_.empty()) return;
    std::string why;
    if (const Loss loss = CheckPlaceLocked(why); loss != Loss::kNone) {
        (void)NoteLostLocked(loss, why);
        return;
    }
    int logged = 0;
    int copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
    MarkOwnWriteLocked();
    // A failed checkpoint loses nothing: the frames stay in the log.
    if (rc != SQLITE_OK || copied != logged) return;
    log_frames_ = 0;
    // The next commit starts the log afresh and syncs its header: a write
    // of what is stored already does that here, so no group waits for it.
    std::string ignored;
    (void)ExecControl(kSetSchemaVersion, ignored);
}

StorageFile::~StorageFile() {
    const bool owner = owner_pid_ == static_cast<int>(getpid());
    if (owner && committer_) {
        // The committer settles what is left before it ends.
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        committer_->join();
    } else if (committer_) {
        // A forked child has no such thread; its copy must not be joined.
        (void)committer_.release();
    }
    Registry& reg = GetRegistry();
    std::lock_guard lock(reg.mutex);
    // A forked child leaves its parent's connection alone: closing it there
    // could checkpoint and delete the parent's log.
    if (owner) {
        for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
        // A lost file's log and stamp were dealt with when the loss was found.
        const bool in_place = loss_ == Loss::kNone || loss_ == Loss::kLogGone;
        struct stat held {};
        struct stat named {};
        const std::string log = path_ + kLogSuffix;
        // Before the close: an open that wrote nothing leaves its log, which
        // goes below when it is this open's and empty.
        const bool own_log = fstat(wal_fd_, &held) == 0 && stat(log.c_str(), &named) == 0 &&
                             named.st_dev == held.st_dev && named.st_ino == held.st_ino;
        if (sqlite3_close(db_) != SQLITE_OK) {
            // The data stays in the log and is replayed at the next open.
            try {
                Diagnose(DiagnosticLevel::kError, "storage", "closing " + path_ + " failed: " + sqlite3_errmsg(db_));
            } catch (...) {
                Diagnose(DiagnosticLevel::kError, "storage", "closing a storage file failed");
            }
            sqlite3_close_v2(db_);
        } else if (in_place && !owned_ && own_log) {
            RemoveEmptyLog(path_);
        } else if (struct stat st {}; in_place && stat(log.c_str(), &st) != 0 && errno == ENOENT) {
            // The log is folded in and gone: the stamp has nothing left to vouch for.
            unlink((path_ + kStampSuffix).c_str());
        }
        close(wal_fd_);
    }
    auto it = reg.files.find(id_);
    if (it != reg.files.end() && it->second.raw == this) reg.files.erase(it);
    reg.closed.notify_all();
}

std::shared_ptr<StorageFile> StorageFile::Open(std::string_view path, bool writable, uint32_t& code,
                                               std::string& text) {
    text.clear();
    std::string resolved;
    code = ResolvePath(path, resolved, text);
    if (code != kStorageOk) return nullptr;

    Registry& reg = GetRegistry();
    std::unique_lock lock(reg.mutex);
    Registry::FileId id{};
    for (;;) {
        if (!StatId(resolved, id)) break;  // missing: nobody here has it open
        auto it = reg.files.find(id);
        if (it == reg.files.end()) break;
        if (it->second.pid != getpid()) {  // inherited over fork
            reg.files.erase(it);
            break;
        }
        if (auto shared = it->second.file.lock()) return shared;
        // Its last holder is closing it; the lock must be gone before we open.
        reg.closed.wait(lock);
    }
    bool fresh = false;
    code = CheckFile(resolved, writable, fresh, text);
    if (code != kStorageOk) return nullptr;
    if (fresh) {
        // A log with no file (or an empty one) holds changes of a file that
        // was removed or never restored: a new storage would bury them.
        const std::string log = resolved + kLogSuffix;
        struct stat st {};
        if (stat(log.c_str(), &st) == 0 && st.st_size > 0) {
            text = "the storage file " + resolved + (StatId(resolved, id) ? " is empty" : " is missing") +
                   " while its write-ahead log " + log +
                   " holds changes of it (the file was removed, or not restored with it); both are left as they "
                   "are: put the file back (" + resolved + kKeptSuffix + ", where there is one, holds what a "
                   "program kept of it), or move " + log + " and " + resolved + kStampSuffix +
                   " away to start a new storage";
            code = kErrorForeignLog;
            return nullptr;
        }
    }
    DbHandle db;
    int wal_fd = -1;
    bool unstamped = false;
    code = OpenDatabase(resolved, fresh, db, wal_fd, unstamped, text);
    if (code != kStorageOk) return nullptr;
    auto file = std::make_shared<StorageFile>(Key{}, resolved, db.release(), wal_fd);
    file->unstamped_log_ = unstamped;
    if (StatId(resolved, id)) {
        file->id_ = id;
        reg.files[id] = Registry::Entry{file, file.get(), getpid()};
    }
    {
        std::lock_guard file_lock(file->mutex_);
        file->MarkOwnWriteLocked();
    }
    return file;
}

sqlite3_stmt* StorageFile::Prepare(const char* sql, std::string& text) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        text = sqlite3_errmsg(db_);
        return nullptr;
    }
    cache_.emplace(sql, stmt);
    return stmt;
}

uint32_t StorageFile::Error(int rc, std::string& text) const {
    // A file shut once it was lost fails what still reaches it with why.
    if (!lost_.empty() && (rc & 0xFF) == SQLITE_IOERR) {
        text = lost_;
        return kErrorFileLost;
    }
    // Damage found after a good open fails the operation that met it; it is
    // not a reason to rebuild the file under its open objects.
    if (SqliteCode(rc) == kErrorNotStorage) {
        text = std::string("the storage file is damaged (") + sqlite3_errmsg(db_) + "): " + path_;
        return kErrorDamaged;
    }
    text = std::string(sqlite3_errstr(rc)) + " (" + sqlite3_errmsg(db_) + "): " + path_;
    return SqliteCode(rc);
}

int StorageFile::ExecControl(const char* sql, std::string& text) {
    Statement stmt(*this, sql, text, false);
    const int rc = stmt.Step();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

uint32_t StorageFile::FindLocked(int64_t parent, std::string_view name, Node& out, std::string& text) {
    Statement stmt(*this, kFindChild, text);
    stmt.Bind(1, parent);
    stmt.Bind(2, name);
    const int rc = stmt.Step();
    if (rc == SQLITE_DONE) {
        text = "no element named " + std::string(name);
        return kErrorNotFound;
    }
    if (rc != SQLITE_ROW) return Error(rc, text);
    out.id = sqlite3_column_int64(stmt.get(), 0);
    out.is_storage = sqlite3_column_int64(stmt.get(), 1) != 0;
    return kStorageOk;
}

uint64_t StorageFile::GetStatementCount() {
    std::lock_guard lock(mutex_);
    return statements_;
}

uint64_t StorageFile::GetCommitCount() {
    std::lock_guard lock(mutex_);
    return commits_;
}

uint32_t StorageFile::CheckStorage(int64_t id, std::string& text) {
    std::lock_guard lock(mutex_);
    return CheckParentLocked(id, text);
}

uint32_t StorageFile::CheckParentLocked(int64_t parent, std::string& text) {
    if (parent == 0) return kStorageOk;
    Statement stmt(*this, kIsStorage, text);
    stmt.Bind(1, parent);
    const int rc = stmt.Step();
    if (rc == SQLITE_ROW && sqlite3_column_int64(stmt.get(), 0) != 0) return kStorageOk;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Error(rc, text);
    text = "the sub-storage was removed";
    return kErrorNotFound;
}

uint32_t StorageFile::ProbeStream(int64_t parent, std::string_view name, bool& exists, std::string& text) {
    std::lock_guard lock(mutex_);
    return ProbeLocked(parent, name, exists, text);
}

uint32_t StorageFile::ProbeLocked(int64_t parent, std::string_view name, bool& exists, std::string& text) {
    exists = false;
    Statement stmt(*this, kProbeChild, text);
    stmt.Bind(1, parent);
    stmt.Bind(2, name);
    const int rc = stmt.Step();
    if (rc != SQLITE_ROW) return Error(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc, text);
    if (sqlite3_column_int64(stmt.get(), 1) == 0) {
        text = "the sub-storage was removed";
        return kErrorNotFound;
    }
    if (sqlite3_column_type(stmt.get(), 0) == SQLITE_NULL) return kStorageOk;
    if (sqlite3_column_int64(stmt.get(), 0) != 0) {
        text = "a sub-storage, not a stream: " + std::string(name);
        return kErrorWrongKind;
    }
    exists = true;
    return kStorageOk;
}

uint32_t StorageFile::OpenStorage(int64_t parent, std::string_view name, bool create, int64_t& id,
                                  std::string& text) {
    std::unique_lock lock(mutex_);
    uint32_t code = CheckParentLocked(parent, text);
    if (code != kStorageOk) return code;
    Node node;
    code = FindLocked(parent, name, node, text);
    if (code == kStorageOk) {
        if (!node.is_storage) {
            text = "a stream, not a sub-storage: " + std::string(name);
            return kErrorWrongKind;
        }
        id = node.id;
        return kStorageOk;
    }
    if (code != kErrorNotFound || !create) return code;
    if ((code = JoinGroupLocked(lock, text)) != kStorageOk) return code;
    {
        Statement stmt(*this, kInsertNode, text);
        stmt.Bind(1, parent);
        stmt.Bind(2, name);
        stmt.Bind(3, int64_t{1});
        const int rc = stmt.Step();
        if (rc != SQLITE_DONE) {
            code = Error(rc, text);
            CheckGroupLocked(code, text);
            return code;
        }
    }
    const int64_t created = sqlite3_last_insert_rowid(db_);
    if ((code = SettleWriteLocked(lock, true, text)) != kStorageOk) return code;
    id = created;
    return kStorageOk;
}

uint32_t StorageFile::ReadStream(int64_t parent, std::string_view name, std::vector<uint8_t>& out,
                                 std::string& text) {
    std::lock_guard lock(mutex_);
    Statement stmt(*this, kReadChild, text);
    stmt.Bind(1, parent);
    stmt.Bind(2, name);
    const int rc = stmt.Step();
    if (rc == SQLITE_DONE) {
        text = "no element named " + std::string(name);
        return kErrorNotFound;
    }
    if (rc != SQLITE_ROW) return Error(rc, text);
    if (sqlite3_column_int64(stmt.get(), 0) != 0) {
        text = "a sub-storage, not a stream: " + std::string(name);
        return kErrorWrongKind;
    }
    // Whatever type a damaged file stored here, it is read as bytes.
    const void* bytes = sqlite3_column_blob(stmt.get(), 1);
    const int n = sqlite3_column_bytes(stmt.get(), 1);
    if (n < 0 || static_cast<uint64_t>(n) > kMaxStreamSize) {
        text = "the stream is too large: " + std::string(name);
        return kErrorTooLarge;
    }
    if (n == 0 && sqlite3_errcode(db_) == SQLITE_NOMEM) return Error(SQLITE_NOMEM, text);
    const auto* p = static_cast<const uint8_t*>(bytes);
    try {
        out.assign(p, p + (p ? n : 0));
    } catch (const std::bad_alloc&) {
        text = "out of memory reading " + std::string(name);
        return kErrorTooLarge;
    }
    return kStorageOk;
}

uint32_t StorageFile::ReadStreamChunk(int64_t parent, StreamChunk& chunk, std::string& text) {
    chunk.bytes.clear();
    chunk.entries.clear();
    if (chunk.done) return kStorageOk;
    std::lock_guard lock(mutex_);
    if (const uint32_t code = CheckParentLocked(parent, text); code != kStorageOk) return code;
    Statement stmt(*this, chunk.started ? kNextStreams : kFirstStreams, text);
    stmt.Bind(1, parent);
    stmt.Bind(3, kChunkRows);
    if (chunk.started) {
        // Bound as it is stored: a name stored as bytes sorts after every text.
        if (chunk.last_is_blob)
            stmt.BindBlob(2, std::span(reinterpret_cast<const uint8_t*>(chunk.last.data()), chunk.last.size()));
        else
            stmt.Bind(2, chunk.last);
    }
    auto append = [&](const void* p, size_t n) {
        const size_t at = chunk.bytes.size();
        if (n > 0) chunk.bytes.insert(chunk.bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        return at;
    };
    int64_t rows = 0;
    int rc;
    while ((rc = stmt.Step()) == SQLITE_ROW) {
        ++rows;
        sqlite3_stmt* s = stmt.get();
        const bool blob_name = sqlite3_column_type(s, 0) == SQLITE_BLOB;
        const void* name = blob_name ? sqlite3_column_blob(s, 0) : sqlite3_column_text(s, 0);
        const auto name_size = static_cast<size_t>(sqlite3_column_bytes(s, 0));
        const bool storage = sqlite3_column_int64(s, 2) != 0;
        if (storage && !chunk.with_storages) {
            // Skipped, but the walk moves past it.
            chunk.last.assign(static_cast<const char*>(name), name_size);
            chunk.last_is_blob = blob_name;
            chunk.started = true;
            continue;
        }
        const void* data = storage ? nullptr : sqlite3_column_blob(s, 1);
        const int n = storage ? 0 : sqlite3_column_bytes(s, 1);
        if ((name == nullptr && name_size > 0) || (data == nullptr && n > 0) ||
            (n == 0 && sqlite3_errcode(db_) == SQLITE_NOMEM))
            return Error(SQLITE_NOMEM, text);
        StreamChunk::Entry e{};
        try {
            e.name_at = append(name, name_size);
            e.name_size = name_size;
            if (storage) {
                e.code = kErrorWrongKind;
            } else if (n < 0 || static_cast<uint64_t>(n) > kMaxStreamSize) {
                e.code = kErrorTooLarge;
            } else {
                e.data_at = append(data, static_cast<size_t>(n));
                e.data_size = static_cast<size_t>(n);
            }
            chunk.entries.push_back(e);
            chunk.last.assign(static_cast<const char*>(name), name_size);
        } catch (const std::bad_alloc&) {
            text = "out of memory reading the streams";
            return kErrorTooLarge;
        }
        chunk.last_is_blob = blob_name;
        chunk.started = true;
        if (chunk.bytes.size() >= kChunkBytes) return kStorageOk;  // the rest in the next chunk
    }
    if (rc != SQLITE_DONE) return Error(rc, text);
    chunk.done = rows < kChunkRows;
    return kStorageOk;
}

uint32_t StorageFile::WriteStream(int64_t parent, std::string_view name, std::span<const uint8_t> data,
                                  bool existed, std::string& text) {
    if (data.size() > kMaxStreamSize) {
        text = "the stream is too large: " + std::string(name);
        return kErrorTooLarge;
    }
    std::unique_lock lock(mutex_);
    if (const uint32_t code = JoinGroupLocked(lock, text); code != kStorageOk) return code;
    // The update of a row gone since changes nothing; the insert follows.
    const char* const attempts[] = {kRewriteChild, kWriteChild};
    for (size_t i = existed ? 0 : 1; i < std::size(attempts); ++i) {
        bool written = false;
        {
            // Reset before the lock may go while the write settles: the
            // cached statement is another thread's next.
            Statement stmt(*this, attempts[i], text);
            stmt.Bind(1, parent);
            stmt.Bind(2, name);
            stmt.BindBlob(3, data);
            const int rc = stmt.Step();
            written = rc == SQLITE_DONE && sqlite3_changes(db_) == 1;
            if (!written && rc != SQLITE_DONE && (rc & 0xFF) != SQLITE_CONSTRAINT) {
                const uint32_t code = Error(rc, text);
                CheckGroupLocked(code, text);
                return code;
            }
        }
        if (written) {
            text.clear();
            return SettleWriteLocked(lock, false, text);
        }
    }
    // Nothing was written: the parent is gone or the name is a sub-storage.
    bool exists = false;
    const uint32_t code = ProbeLocked(parent, name, exists, text);
    if (code != kStorageOk) return code;
    text = "the stream was not written: " + std::string(name);
    return kErrorIo;
}

uint32_t StorageFile::VerifyIntegrity(std::string& text) {
    std::lock_guard lock(mutex_);
    Statement stmt(*this, kQuickCheck, text);
    const int rc = stmt.Step();
    if (rc != SQLITE_ROW) {
        const uint32_t code = Error(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc, text);
        if (code != kErrorDamaged) return code;
        if (unstamped_log_) text += UnstampedLogNote(path_);
        return kErrorNotStorage;
    }
    const std::string verdict = ColumnText(stmt.get(), 0);
    if (verdict == "ok") {
        text.clear();
        return kStorageOk;
    }
    text = "the storage file is damaged (" + verdict + "): " + path_ + (unstamped_log_ ? UnstampedLogNote(path_) : "");
    return kErrorNotStorage;
}

uint32_t StorageFile::Remove(int64_t parent, std::string_view name, std::string& text) {
    std::unique_lock lock(mutex_);
    Node node;
    uint32_t code = FindLocked(parent, name, node, text);
    if (code != kStorageOk) return code;
    if ((code = JoinGroupLocked(lock, text)) != kStorageOk) return code;
    {
        Statement stmt(*this, node.is_storage ? kDeleteTree : kDeleteNode, text);
        stmt.Bind(1, node.id);
        const int rc = stmt.Step();
        if (rc != SQLITE_DONE) {
            code = Error(rc, text);
            CheckGroupLocked(code, text);
            return code;
        }
    }
    return SettleWriteLocked(lock, false, text);
}

uint32_t StorageFile::List(int64_t parent, std::vector<StorageElement>& out, std::string& text) {
    std::lock_guard lock(mutex_);
    if (const uint32_t code = CheckParentLocked(parent, text); code != kStorageOk) return code;
    Statement stmt(*this, kListChildren, text);
    stmt.Bind(1, parent);
    int rc;
    while ((rc = stmt.Step()) == SQLITE_ROW) {
        out.push_back(StorageElement{ColumnText(stmt.get(), 0), sqlite3_column_int64(stmt.get(), 1) != 0});
    }
    if (rc != SQLITE_DONE) return Error(rc, text);
    return kStorageOk;
}

// ---- commit groups ----

uint32_t StorageFile::JoinGroupLocked(std::unique_lock<std::mutex>& lock, std::string& text) {
    // A full group takes nobody else: the committer takes it at once. A held
    // one takes everybody: it is not committed before its holders let go,
    // and a writer waiting for room may hold what a holder needs.
    settled_cv_.wait(lock, [&] { return !open_ || open_writes_ < max_writes_ || open_holds_ > 0; });
    if (!lost_.empty()) {
        text = lost_;
        return kErrorFileLost;
    }
    if (open_) return kStorageOk;
    if (!owned_) {
        // Before the first write of this open: an open that only reads
        // leaves the file as it found it. Taking it folds the log into the
        // file, so the file must still be the one at the path.
        if (const Loss loss = CheckPlaceLocked(text); loss != Loss::kNone) {
            (void)NoteLostLocked(loss, text);
            text = lost_;
            return kErrorFileLost;
        }
        uint32_t code = kStorageOk;
        const int rc = TakeOwnership(db_, path_, text, code, token_);
        MarkOwnWriteLocked();
        if (rc != SQLITE_OK) {
            code = Error(rc, text);
            text = "the storage file could not be stamped: " + text;
            return code;
        }
        if (code != kStorageOk) return code;
        owned_ = true;
        // From now on the close folds the log in, as this open wrote it.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    }
    if (const uint32_t code = StartCommitterLocked(text); code != kStorageOk) return code;
    if (const int rc = ExecControl(kBegin, text); rc != SQLITE_OK) return Error(rc, text);
    open_ = true;
    open_writes_ = 0;
    open_scopes_ = 0;
    open_holds_ = 0;
    open_waiters_ = 0;
    return kStorageOk;
}

void StorageFile::CheckGroupLocked(uint32_t code, const std::string& text) {
    if (!open_ || !sqlite3_get_autocommit(db_)) return;
    // SQLite took the whole transaction back: the members so far lose theirs.
    failed_.push_back({open_seq_, code, "the commit group was taken back: " + text, std::move(open_members_)});
    open_members_.clear();
    open_ = false;
    ++open_seq_;
    settled_cv_.notify_all();
    work_.notify_one();
}

uint32_t StorageFile::SettleWriteLocked(std::unique_lock<std::mutex>& lock, bool wait, std::string& text) {
    const uint64_t seq = open_seq_;
    if (open_writes_++ == 0) open_since_ = std::chrono::steady_clock::now();
    CommitScope* scope = CommitScope::Current();
    // A write that waits for its group cannot hold it as well.
    if (wait && scope != nullptr && scope->DropHold(*this, seq) && open_holds_ > 0) --open_holds_;
    if (wait) scope = nullptr;
    if (scope != nullptr) {
        if (CommitDone member = scope->Join(*this, seq)) {
            open_members_.push_back(std::move(member));
            ++open_scopes_;
        }
        if (scope->TakeHold(*this, seq)) ++open_holds_;
        work_.notify_one();
        return kStorageOk;
    }
    if (open_writes_ == 1 && open_members_.empty() && open_scopes_ == 0 && settled_ + 1 == seq) {
        return CommitAloneLocked(lock, text);
    }
    // Read once settled_ passes seq: the committer writes it before that.
    struct Outcome {
        uint32_t code = kStorageOk;
        std::string text;
    };
    const auto outcome = std::make_shared<Outcome>();
    open_members_.push_back([outcome](uint32_t code, const std::string& why) {
        outcome->code = code;
        outcome->text = why;
    });
    ++open_waiters_;
    work_.notify_one();
    settled_cv_.wait(lock, [&] { return settled_ >= seq; });
    text = outcome->text;
    return outcome->code;
}

uint32_t StorageFile::StartCommitterLocked(std::string& text) {
    if (committer_) return kStorageOk;
    try {
        committer_ = std::make_unique<std::thread>([this] { CommitLoop(); });
    } catch (const std::exception& e) {
        text = std::string("the committer of ") + path_ + " could not start: " + e.what();
        return kErrorIo;
    }
    return kStorageOk;
}

uint32_t StorageFile::CommitOpenGroupLocked(std::string& text) {
    uint32_t code = kStorageOk;
    const Loss loss = lost_.empty() ? CheckPlaceLocked(text) : Loss::kNone;
    if (!lost_.empty() || loss != Loss::kNone) {
        // Nothing of the group is in the log: it is taken back, stored nowhere.
        std::string ignored;
        (void)ExecControl(kRollback, ignored);
        open_ = false;
        ++open_seq_;
        settled_cv_.notify_all();
        if (loss != Loss::kNone) (void)NoteLostLocked(loss, text);
        text = lost_;
        return kErrorFileLost;
    }
    if (const int rc = ExecControl(kCommit, text); rc != SQLITE_OK) {
        code = Error(rc, text);
        text = "the commit failed: " + text;
        std::string ignored;
        if (!sqlite3_get_autocommit(db_)) (void)ExecControl(kRollback, ignored);
    } else {
        ++commits_;
    }
    open_ = false;
    ++open_seq_;
    settled_cv_.notify_all();  // writers waiting for room
    return code;
}

uint32_t StorageFile::CommitAloneLocked(std::unique_lock<std::mutex>& lock, std::string& text) {
    const uint64_t seq = open_seq_;
    uint32_t code = CommitOpenGroupLocked(text);
    if (code == kStorageOk) {
        syncing_ = true;
        lock.unlock();
        code = SyncLog(text);
        if (const auto hook = g_after_sync_hook.load(); code == kStorageOk && hook != nullptr) hook(path_);
        lock.lock();
        syncing_ = false;
        if (code == kStorageOk) code = CheckSyncedPlaceLocked(text);
        // The committer waited out the sync: it is woken only for what came
        // meanwhile, not for every lone write.
        if (stopping_ || !failed_.empty() || (open_ && open_writes_ > 0)) work_.notify_one();
    }
    MarkSettledLocked(seq);
    if (code == kStorageOk) text.clear();
    return code;
}

void StorageFile::ReleaseHold(uint64_t seq) {
    {
        std::lock_guard lock(mutex_);
        if (!open_ || open_seq_ != seq || open_holds_ == 0) return;
        --open_holds_;
    }
    work_.notify_one();
}

void StorageFile::NoteWaiter(uint64_t seq) {
    {
        std::lock_guard lock(mutex_);
        if (!open_ || open_seq_ != seq) return;
        ++open_waiters_;
    }
    work_.notify_one();
}

void StorageFile::LeaveGroup(uint64_t seq) {
    {
        std::lock_guard lock(mutex_);
        if (!open_ || open_seq_ != seq || open_scopes_ == 0) return;
        --open_scopes_;
    }
    work_.notify_one();
}

void StorageFile::SetCommitLimits(uint32_t max_writes, std::chrono::microseconds max_delay) {
    {
        std::lock_guard lock(mutex_);
        max_writes_ = std::max<uint32_t>(1, max_writes);
        max_delay_ = std::max(std::chrono::microseconds(0), max_delay);
    }
    work_.notify_one();
    settled_cv_.notify_all();
}

void StorageFile::WaitForCommits() {
    std::unique_lock lock(mutex_);
    const uint64_t last = open_ && open_writes_ > 0 ? open_seq_ : open_seq_ - 1;
    work_.notify_one();
    settled_cv_.wait(lock, [&] { return settled_ >= last; });
}

void StorageFile::MarkSettledLocked(uint64_t seq) {
    if (seq > settled_) settled_ = seq;
    // Groups that opened and failed in between are settled too, once told.
    settled_cv_.notify_all();
}

StorageFile::Loss StorageFile::CheckPlaceLocked(std::string& why) const {
    struct stat file {};
    if (stat(path_.c_str(), &file) != 0) {
        why = "the storage file was removed while open: " + path_;
        return Loss::kFileGone;
    }
    if (id_ != Registry::FileId{} && (static_cast<uint64_t>(file.st_dev) != id_.first ||
                                     static_cast<uint64_t>(file.st_ino) != id_.second)) {
        why = "the storage file was replaced while open (restored into a running server?): " + path_;
        return Loss::kFileReplaced;
    }
    if (marked_size_ >= 0 && (static_cast<int64_t>(file.st_size) != marked_size_ ||
                              static_cast<int64_t>(file.st_mtim.tv_sec) * 1000000000 + file.st_mtim.tv_nsec !=
                                  marked_time_)) {
        why = "the storage file was written over while open (copied, unpacked or synced into a running "
              "server's folder?): " + path_;
        return Loss::kFileWrittenOver;
    }
    const std::string log = path_ + kLogSuffix;
    struct stat named {};
    struct stat held {};
    if (stat(log.c_str(), &named) != 0 || fstat(wal_fd_, &held) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino) {
        why = "the write-ahead log was removed or replaced while the storage file was open: " + log;
        return Loss::kLogGone;
    }
    return Loss::kNone;
}

void StorageFile::MarkOwnWriteLocked() {
    struct stat file {};
    // A file no longer at the path keeps its old mark, which the check then meets.
    if (stat(path_.c_str(), &file) != 0 ||
        (id_ != Registry::FileId{} && (static_cast<uint64_t>(file.st_dev) != id_.first ||
                                      static_cast<uint64_t>(file.st_ino) != id_.second))) {
        return;
    }
    marked_size_ = static_cast<int64_t>(file.st_size);
    marked_time_ = static_cast<int64_t>(file.st_mtim.tv_sec) * 1000000000 + file.st_mtim.tv_nsec;
}

uint32_t StorageFile::CheckSyncedPlaceLocked(std::string& text) {
    std::string why;
    const Loss loss = CheckPlaceLocked(why);
    if (loss == Loss::kNone) {
        CheckpointIfDueLocked();
        return kStorageOk;
    }
    // The commit is in the log already: stored, if what the log holds is
    // kept now; the writes after it are refused.
    if (NoteLostLocked(loss, why)) return kStorageOk;
    text = "the commit may not be stored: " + lost_;
    return kErrorFileLost;
}

void StorageFile::AbandonGroupLocked() {
    if (!open_) return;
    std::string ignored;
    (void)ExecControl(kRollback, ignored);
    failed_.push_back({open_seq_, kErrorFileLost, lost_, std::move(open_members_)});
    open_members_.clear();
    open_ = false;
    ++open_seq_;
    settled_cv_.notify_all();
    work_.notify_one();
}

bool StorageFile::NoteLostLocked(Loss loss, const std::string& why) {
    if (!lost_.empty()) return lost_kept_;
    lost_ = why + "; the storage takes no more writes until it is opened again";
    loss_ = loss;
    // Whatever follows, the close puts nothing into the file.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Writes of the open group are in no log yet: they fail.
    AbandonGroupLocked();
    std::string said;
    if (loss == Loss::kLogGone) {
        // What was acknowledged may live only in a log no path names any
        // more: it goes into the file, which is still the one at the path.
        const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
        lost_kept_ = rc == SQLITE_OK;
        said = lost_kept_ ? "; what was stored before is kept in the file"
                          : std::string("; folding the log into the file failed (") + sqlite3_errmsg(db_) +
                                "): what was stored since its last checkpoint is lost when this program ends";
    } else {
        // The file at the path is not the one written here: nothing goes
        // into it any more, and what was stored is copied beside it.
        (void)ShutMainFile(db_, loss == Loss::kFileWrittenOver);
        std::string failure;
        kept_ = KeepCopyLocked(failure);
        lost_kept_ = !kept_.empty();
        if (lost_kept_) {
            said = "; everything the file held, with what was stored since the open, is kept in " + kept_;
            // The copy holds what the log did.
            RemoveOwnLogLocked();
        } else {
            // The log stays, the one record of what was stored since the
            // last checkpoint: the next open refuses it beside another file.
            said = "; what the file held could not be kept: " + failure + "; its write-ahead log " + path_ +
                   kLogSuffix + " is left as it is";
        }
    }
    Diagnose(DiagnosticLevel::kError, "storage", lost_ + said);
    return lost_kept_;
}

std::string StorageFile::KeepCopyLocked(std::string& why) {
    for (int n = 0; n < kMostKeptNames; ++n) {
        const std::string name = path_ + kKeptSuffix + (n == 0 ? std::string() : "." + std::to_string(n));
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            why = ReasonText(errno, name);
            return {};
        }
        close(fd);
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        DbHandle copy(raw);
        if (rc == SQLITE_OK) {
            sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", db_, "main");
            if (backup == nullptr) {
                rc = sqlite3_errcode(copy.get());
            } else {
                rc = sqlite3_backup_step(backup, -1);
                const int finished = sqlite3_backup_finish(backup);
                rc = rc == SQLITE_DONE ? finished : rc;
            }
        }
        if (rc != SQLITE_OK) {
            const std::string full = FullDiskText(copy ? sqlite3_system_errno(copy.get()) : 0, name);
            if (!full.empty()) {
                why = full + ": " + name;
            } else if (loss_ == Loss::kFileWrittenOver && (rc & 0xFF) == SQLITE_IOERR) {
                // A page that had to come from the file was refused (storage_guard.h).
                why = "part of it was no longer held in memory or in the log, and the file itself was written over";
            } else {
                why = std::string(copy ? sqlite3_errmsg(copy.get()) : sqlite3_errstr(rc)) + ": " + name;
            }
            copy.reset();
            for (const char* suffix : {"", "-journal", "-wal"}) unlink((name + suffix).c_str());
            return {};
        }
        copy.reset();
        SyncFolder(name);
        return name;
    }
    why = "no free name beside " + path_;
    return {};
}

void StorageFile::RemoveOwnLogLocked() {
    const std::string log = path_ + kLogSuffix;
    struct stat named {};
    struct stat held {};
    const bool own_log = stat(log.c_str(), &named) == 0 && fstat(wal_fd_, &held) == 0 &&
                         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
    bool present = false;
    std::vector<std::string> tokens;
    std::string ignored;
    // The stamp beside this open's log vouches for it; any other only when
    // it names this open's token.
    const bool own_stamp =
        ReadStamp(path_, present, tokens, ignored) == kStorageOk && present &&
        (own_log || (!token_.empty() && std::find(tokens.begin(), tokens.end(), token_) != tokens.end()));
    if (own_log) unlink(log.c_str());
    if (own_stamp) unlink((path_ + kStampSuffix).c_str());
    SyncFolder(path_);
}

void StorageFile::SetPlaceCheckPeriod(std::chrono::milliseconds period) {
    {
        std::lock_guard lock(mutex_);
        check_period_ = std::max(std::chrono::milliseconds(0), period);
        next_check_ = std::chrono::steady_clock::now() + check_period_;
        std::string ignored;
        if (check_period_.count() > 0) (void)StartCommitterLocked(ignored);
    }
    work_.notify_one();
}

void StorageFile::SetAfterSyncHookForTests(void (*hook)(const std::string& path)) { g_after_sync_hook = hook; }

uint32_t StorageFile::SyncLog(std::string& text) {
    for (;;) {
        if (fdatasync(wal_fd_) == 0) return kStorageOk;
        if (errno == EINTR) continue;
        const int e = errno;
        text = std::string("the log could not be synced: ") + std::strerror(e) + ": " + path_;
        return ErrnoCode(e) == kErrorDiskFull ? kErrorDiskFull : kErrorIo;
    }
}

void StorageFile::CommitLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto ready = [&] {
            return !syncing_ && (stopping_ || !failed_.empty() || (open_ && open_writes_ > 0));
        };
        if (!ready()) {
            // The period is read afresh at each wake (SetPlaceCheckPeriod wakes it).
            const auto now = std::chrono::steady_clock::now();
            if (check_period_.count() == 0 || !lost_.empty()) {
                work_.wait(lock);
            } else if (now < next_check_) {
                work_.wait_until(lock, next_check_);
            } else {
                // No write for a while: a file or log lost now is noticed,
                // and what was acknowledged kept, before anything can take it.
                next_check_ = now + check_period_;
                std::string why;
                if (!open_) {
                    if (const Loss loss = CheckPlaceLocked(why); loss != Loss::kNone) (void)NoteLostLocked(loss, why);
                }
            }
            continue;
        }
        if (!failed_.empty()) {
            FailedGroup group = std::move(failed_.front());
            failed_.pop_front();
            lock.unlock();
            for (const CommitDone& member : group.members) member(group.code, group.text);
            lock.lock();
            MarkSettledLocked(group.seq);
            continue;
        }
        if (!open_) {
            if (stopping_) return;
            continue;
        }
        if (open_writes_ == 0) {
            // Only a stop gets here: a group that holds nothing ends quietly.
            std::string ignored;
            (void)ExecControl(kRollback, ignored);
            open_ = false;
            return;
        }
        // Writers still at work may add to the group, up to the limits.
        const auto deadline = open_since_ + max_delay_;
        work_.wait_until(lock, deadline, [&] {
            return stopping_ || open_scopes_ == 0 || open_writes_ >= max_writes_ || !open_;
        });
        // A held group waits for its holders whatever the limits say; once
        // a writer waits for it too, perhaps holding what a holder needs,
        // only a moment more.
        std::optional<std::chrono::steady_clock::time_point> until;
        bool early = false;  // committed while still held: told once unlocked
        while (open_ && open_holds_ > 0 && !stopping_) {
            if (open_waiters_ > 0 && !until) until = std::chrono::steady_clock::now() + kHeldGroupGrace;
            if (!until) {
                work_.wait(lock);
            } else if (work_.wait_until(lock, *until) == std::cv_status::timeout) {
                early = true;
                break;
            }
        }
        if (!open_) continue;  // taken back meanwhile
        const uint64_t seq = open_seq_;
        std::vector<CommitDone> members = std::move(open_members_);
        open_members_.clear();
        std::string text;
        uint32_t code = CommitOpenGroupLocked(text);
        lock.unlock();
        if (early) {
            // What a holder still had to put beside the group (its queue
            // files) comes after it: a crash meanwhile would lose that.
            Diagnose(DiagnosticLevel::kWarning, "storage",
                     "a held commit group of " + path_ + " was committed before its holders let go: a writer waited for it");
        }
        // The next group fills while the log is synced.
        if (code == kStorageOk) code = SyncLog(text);
        if (const auto hook = g_after_sync_hook.load(); code == kStorageOk && hook != nullptr) hook(path_);
        if (code == kStorageOk) {
            // Before the members hear: a writer that waits for them finds
            // the lock free when it writes again.
            lock.lock();
            code = CheckSyncedPlaceLocked(text);
            lock.unlock();
        }
        for (const CommitDone& member : members) member(code, text);
        lock.lock();
        MarkSettledLocked(seq);
    }
}

}  // namespace tools

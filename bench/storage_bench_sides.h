// The two sides of the storage benchmark. Ours: TwEvent objects in a
// TwStoredContainer on the sub-storage "<uid>Events" of the sub-storage
// "data" of a file opened with OpenStorageFile, as the server keeps a user's
// events. Raw: the sqlite3 C API on a file of the same table, with the
// pragmas our storage sets, holding the very blobs our container stores.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/storage_digest.h"
#include "core/dataview/TwStoredContainer.h"
#include "platform/tools/ref.h"
#include "platform/tools/storage.h"

namespace storage_bench {

inline constexpr const char* kResourceUid = "bench-user";
inline constexpr const char* kDataStorage = "data";  // as the server names it
inline constexpr const char* kStorageFile = "schedule.cal";
inline constexpr const char* kRawFile = "raw.db";
inline constexpr const char* kFormatFile = "format.cal";
inline constexpr int32_t kFirstNumber = TwStoredContainer::kFirstObjectNumber;

binding::UString Wide(const std::string& text);
// The name of the user's events sub-storage.
std::string EventsStorageName();

// Makes the process's format manager on file. A manager reads its own store
// when it starts: a fresh store counts as one of another format and would
// make every container rewrite what it loads, so a new store is made, closed
// and opened again, as on a server's second start.
bool StartFormatManager(const std::filesystem::path& file, std::string& why);

// The blob our container stores for the typical event number index.
std::vector<uint8_t> OurBlob(uint32_t index);

// ---- ours ----

struct OursOpen {
    tools::Ref<tools::Storage> root;
    tools::Ref<tools::Storage> data;
    tools::Ref<tools::Storage> events;

    // Opens the file (created when missing) and the events sub-storage.
    bool Open(const std::filesystem::path& file, std::string& why);
};

struct OursLoaded {
    OursOpen open;
    std::unique_ptr<TwStoredContainer> container;

    // Opens and loads every event; with expected set, fails unless exactly
    // that many were loaded.
    bool Load(const std::filesystem::path& file, uint32_t expected, std::string& why);
};

// Replaces (or creates) the stream name of storage with blob, as the
// container writes an object: cut to zero, written, closed.
bool WriteStream(tools::Storage& storage, const std::string& name, const std::vector<uint8_t>& blob, std::string& why);

// The container's objects in query order.
std::vector<TwObject*> Objects(TwStoredContainer& container);

// ---- raw ----

struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

inline constexpr char kRawInsert[] = "INSERT INTO node(parent, name, is_storage, data) VALUES(?1, ?2, ?3, ?4)";
inline constexpr char kRawUpdate[] = "UPDATE node SET data=?3 WHERE parent=?1 AND name=?2";

class RawDb {
public:
    RawDb() = default;
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    ~RawDb() { Close(); }

    // Opens with the pragmas of our storage (its page size is SQLite's
    // default too); create makes the file and the node table.
    bool Open(const std::filesystem::path& file, bool create, std::string& why);
    void Close();

    Stmt Prepare(const char* sql, std::string& why);
    // Runs sql to its end.
    bool Exec(const char* sql, std::string& why);
    // The id of data/<uid>Events, found step by step as our storage finds it.
    bool FindEvents(int64_t& id, std::string& why);
    // Runs kRawInsert; the new row's id lands in id. A null blob stores NULL.
    bool Insert(Stmt& insert, int64_t parent, const std::string& name, bool storage, const std::vector<uint8_t>* blob,
                int64_t& id, std::string& why);
    sqlite3* get() const { return db_; }

private:
    bool Fail(const std::string& what, std::string& why);
    sqlite3* db_ = nullptr;
};

struct RawRow {
    std::string name;
    std::vector<uint8_t> data;
};

enum class RawLoad {
    kOneSelect,  // every blob in one SELECT
    kPerName,    // the names, then one SELECT per name (as our container walks and reads)
};

struct RawLoaded {
    RawDb db;
    std::vector<RawRow> rows;

    bool Load(const std::filesystem::path& file, RawLoad how, uint32_t expected, std::string& why);
};

// ---- what each side holds ----

// Digests (ContentDigest) of what each side holds.
// The loaded events as our container would store them now, in number order
// (the order of the raw file's ids).
uint64_t DigestLoaded(TwStoredContainer& container);
// The loaded rows, in their order.
uint64_t DigestRows(const std::vector<RawRow>& rows);
// The streams of a storage or the rows under the raw file's events, in the
// byte order of their names; false when they could not be read.
bool DigestStreams(const tools::Storage& storage, uint64_t& out, std::string& why);
bool DigestRawEvents(RawDb& db, uint64_t& out, std::string& why);

// ---- the files ----

// Our file through the container as the server fills it (one insert, one
// transaction per event), and the raw file with the same blobs in one
// transaction. The first and last stream of ours are checked to hold exactly
// the bytes given to the raw file.
bool BuildFiles(const std::filesystem::path& folder, uint32_t n, std::string& why);
// Both files of from (and any log beside them) into to.
void CopyFiles(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace storage_bench

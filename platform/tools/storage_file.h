// The database behind one storage file: one SQLite connection per file and
// process, shared by every storage and stream object of that file and closed
// when the last of them lets go. Elements are rows of one table; the root
// storage has the id 0. Every operation takes the file's lock itself.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/tools/storage.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tools {

class StorageFile {
    struct Key {};  // only Open constructs

public:
    StorageFile(Key, std::string path, sqlite3* db);
    ~StorageFile();
    StorageFile(const StorageFile&) = delete;
    StorageFile& operator=(const StorageFile&) = delete;

    // Opens the file at path, or shares the database this process has open
    // for it already. Null with code and text on failure.
    [[nodiscard]] static std::shared_ptr<StorageFile> Open(std::string_view path, bool writable, uint32_t& code,
                                                           std::string& text);

    const std::string& GetPath() const { return path_; }

    // kErrorNotFound when the sub-storage id was removed (0, the root, always exists).
    [[nodiscard]] uint32_t CheckStorage(int64_t id, std::string& text);
    // The sub-storage name of parent, created when absent and create is set.
    [[nodiscard]] uint32_t OpenStorage(int64_t parent, std::string_view name, bool create, int64_t& id,
                                       std::string& text);
    // The whole content of the stream name of parent.
    [[nodiscard]] uint32_t ReadStream(int64_t parent, std::string_view name, std::vector<uint8_t>& out,
                                      std::string& text);
    // The streams of parent whose names follow a cursor, read as one chunk of
    // at most a few hundred streams or a few megabytes.
    struct StreamChunk {
        struct Entry {
            size_t name_at, name_size, data_at, data_size;
            uint32_t code;  // kStorageOk, or kErrorTooLarge with no data
        };
        std::vector<uint8_t> bytes;  // names and data of every entry
        std::vector<Entry> entries;
        // The cursor: the last name read (as text or as bytes, as stored).
        std::string last;
        bool last_is_blob = false;
        bool with_storages = false;  // sub-storages are entries too (kErrorWrongKind)
        bool started = false;
        bool done = false;  // no stream follows the last one
    };
    // Reads the chunk after chunk.last into chunk (its earlier entries are
    // dropped) and moves the cursor. On a failure the entries read before it
    // are kept.
    [[nodiscard]] uint32_t ReadStreamChunk(int64_t parent, StreamChunk& chunk, std::string& text);
    // Whether the stream name of parent exists, without reading it:
    // kErrorWrongKind for a sub-storage, kErrorNotFound when parent was removed.
    [[nodiscard]] uint32_t ProbeStream(int64_t parent, std::string_view name, bool& exists, std::string& text);
    // Replaces (or creates) the stream's content in one transaction. existed
    // says the stream was there when it was opened or last written, so an
    // update is tried first (a hint: a stream gone since is created again).
    [[nodiscard]] uint32_t WriteStream(int64_t parent, std::string_view name, std::span<const uint8_t> data,
                                       bool existed, std::string& text);
    // Removes a stream, or a sub-storage and everything below it.
    [[nodiscard]] uint32_t Remove(int64_t parent, std::string_view name, std::string& text);
    // kErrorNotFound when the sub-storage parent was removed.
    [[nodiscard]] uint32_t List(int64_t parent, std::vector<StorageElement>& out, std::string& text);

    // Reads every page: kErrorNotStorage with the first finding when the
    // file is damaged.
    [[nodiscard]] uint32_t VerifyIntegrity(std::string& text);

    // Statements the operations above have run so far (the open's own are
    // not counted); tests hold the cost of an object write with it.
    uint64_t GetStatementCount();

private:
    struct Node {
        int64_t id = 0;
        bool is_storage = false;
    };
    class Statement;
    class Transaction;
    // The ...Locked functions and these must be called with mutex_ held.
    sqlite3_stmt* Prepare(const char* sql, std::string& text);
    int Exec(const char* sql, std::string& text);
    uint32_t Error(int rc, std::string& text) const;
    // kErrorNotFound when parent has no element of that name.
    [[nodiscard]] uint32_t FindLocked(int64_t parent, std::string_view name, Node& out, std::string& text);
    // kErrorNotFound when the sub-storage parent was removed meanwhile.
    [[nodiscard]] uint32_t CheckParentLocked(int64_t parent, std::string& text);
    [[nodiscard]] uint32_t ProbeLocked(int64_t parent, std::string_view name, bool& exists, std::string& text);

    const std::string path_;
    std::mutex mutex_;
    sqlite3* db_;                                   // guarded by mutex_
    std::map<const char*, sqlite3_stmt*> cache_;    // guarded by mutex_; keyed by the SQL constant
    uint64_t statements_ = 0;                       // guarded by mutex_
    const int owner_pid_;                           // a forked child must not close the parent's connection
    std::pair<uint64_t, uint64_t> id_{};            // device and inode, the key of the process's registry
};

}  // namespace tools

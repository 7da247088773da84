// The database behind one storage file: one SQLite connection per file and
// process, shared by every storage and stream object of that file and closed
// when the last of them lets go. Elements are rows of one table; the root
// storage has the id 0. Every operation takes the file's lock itself.
//
// Writes share commits (group commit): a write joins the open group, one
// transaction that gathers the writes arriving while the previous group is
// being made durable. The file's committer thread commits a group and then
// syncs the log once, outside the lock, so writers go on meanwhile; each
// member then hears the group's outcome. A writer with a CommitScope on its
// thread returns as soon as its write is in the group (the scope hears the
// outcome); any other writer returns once the group is settled, as a
// durable single write would, and commits the group itself when it is alone
// in it with nothing before it in flight. A group a scope holds
// (CommitScope::Hold) is not committed until every holder lets it go, or a
// moment after somebody starts waiting for it (kHeldGroupGrace); while held
// it takes every writer, whatever its size.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/tools/storage.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tools {

class CommitScope;

class StorageFile : public std::enable_shared_from_this<StorageFile> {
    struct Key {};  // only Open constructs

public:
    // What the members of a commit group hear once it is settled: kStorageOk
    // when its commit is durable, else the code and why nothing of it is
    // stored (or, after a failed sync, may not be).
    using CommitDone = std::function<void(uint32_t code, const std::string& text)>;

    static constexpr uint32_t kDefaultGroupWrites = 64;
    static constexpr std::chrono::microseconds kDefaultGroupDelay{2000};
    // The log is copied into the file once it holds this many pages, after
    // a group's sync while no group is open; at the latest within the commit
    // that brings it to kForcedCheckpointFrames.
    static constexpr int kCheckpointFrames = 1000;
    static constexpr int kForcedCheckpointFrames = 4 * kCheckpointFrames;
    // How long a held group still waits for its holders once somebody
    // waits for it (who may hold what a holder needs): then it is committed.
    static constexpr std::chrono::milliseconds kHeldGroupGrace{200};

    // wal_fd: the write-ahead log, opened beside the database (owned).
    StorageFile(Key, std::string path, sqlite3* db, int wal_fd);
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
    // Replaces (or creates) the stream's content, all or nothing. existed
    // says the stream was there when it was opened or last written, so an
    // update is tried first (a hint: a stream gone since is created again).
    [[nodiscard]] uint32_t WriteStream(int64_t parent, std::string_view name, std::span<const uint8_t> data,
                                       bool existed, std::string& text);
    // Removes a stream, or a sub-storage and everything below it.
    [[nodiscard]] uint32_t Remove(int64_t parent, std::string_view name, std::string& text);
    // WriteStream, Remove and a created sub-storage join the open commit
    // group (OpenStorage always waits for it to settle: the id it returns
    // must not name a row a failed group takes back).

    // The most writes one group takes (later writers wait for the next) and
    // the longest it waits, from its first write, for scopes that joined it
    // and are still at work (0: never). At least one write.
    void SetCommitLimits(uint32_t max_writes, std::chrono::microseconds max_delay);
    // Returns once every write that joined a group before the call is settled.
    void WaitForCommits();
    // kErrorNotFound when the sub-storage parent was removed.
    [[nodiscard]] uint32_t List(int64_t parent, std::vector<StorageElement>& out, std::string& text);

    // Reads every page: kErrorNotStorage with the first finding when the
    // file is damaged.
    [[nodiscard]] uint32_t VerifyIntegrity(std::string& text);

    // Checks, each time no write came for period, that the path still names
    // the file and the log this open writes, as every commit does; a loss
    // found so is handled as at a commit (0: at commits only).
    void SetPlaceCheckPeriod(std::chrono::milliseconds period);
    // Called (for every file) once a group's log is synced, before the
    // group's place is checked; null: nothing.
    static void SetAfterSyncHookForTests(void (*hook)(const std::string& path));

    // Statements the operations above have run so far (the open's own are
    // not counted); tests hold the cost of an object write with it.
    uint64_t GetStatementCount();
    // How many commit groups were committed so far.
    uint64_t GetCommitCount();

private:
    friend class CommitScope;

    struct Node {
        int64_t id = 0;
        bool is_storage = false;
    };
    // A group that failed before its commit, waiting to be told in order.
    struct FailedGroup {
        uint64_t seq;
        uint32_t code;
        std::string text;
        std::vector<CommitDone> members;
    };
    class Statement;
    // The ...Locked functions and these must be called with mutex_ held.
    sqlite3_stmt* Prepare(const char* sql, std::string& text);
    // A statement of the group itself (begin, commit, rollback): not counted.
    int ExecControl(const char* sql, std::string& text);
    uint32_t Error(int rc, std::string& text) const;
    // kErrorNotFound when parent has no element of that name.
    [[nodiscard]] uint32_t FindLocked(int64_t parent, std::string_view name, Node& out, std::string& text);
    // kErrorNotFound when the sub-storage parent was removed meanwhile.
    [[nodiscard]] uint32_t CheckParentLocked(int64_t parent, std::string& text);
    [[nodiscard]] uint32_t ProbeLocked(int64_t parent, std::string_view name, bool& exists, std::string& text);

    // Opens a group when none is (waiting while the open one is full).
    [[nodiscard]] uint32_t JoinGroupLocked(std::unique_lock<std::mutex>& lock, std::string& text);
    // After a write into the group failed: when SQLite took the whole
    // transaction back, the group's earlier members fail with it.
    void CheckGroupLocked(uint32_t code, const std::string& text);
    // A write is in the group: the thread's scope takes it, or the caller
    // waits for the outcome (always with wait).
    [[nodiscard]] uint32_t SettleWriteLocked(std::unique_lock<std::mutex>& lock, bool wait, std::string& text);
    // Commits the open group (taken back when the commit fails) and opens
    // the next; the commit's outcome, before any sync.
    [[nodiscard]] uint32_t CommitOpenGroupLocked(std::string& text);
    // Commits the open group, which holds one write and nothing before it is
    // unsettled, and syncs the log on the calling thread; the group's outcome.
    [[nodiscard]] uint32_t CommitAloneLocked(std::unique_lock<std::mutex>& lock, std::string& text);
    // A scope that joined group seq is done writing.
    void LeaveGroup(uint64_t seq);
    // A scope that held group seq lets it go.
    void ReleaseHold(uint64_t seq);
    // Someone waits for group seq to settle (CommitScope::Wait).
    void NoteWaiter(uint64_t seq);
    // The committer thread: commits each group, syncs the log, tells members.
    void CommitLoop();
    // Makes the log's committed frames durable; called without mutex_.
    uint32_t SyncLog(std::string& text);
    // How the path no longer names what this open writes.
    enum class Loss {
        kNone,
        kLogGone,         // the log was removed or replaced; the file is in place
        kFileGone,        // the file was removed
        kFileReplaced,    // another file was put at the path
        kFileWrittenOver  // the file was written into by another program
    };
    // Whether the path still names the file (as this process last wrote it)
    // and the log this object has open; why not in why.
    Loss CheckPlaceLocked(std::string& why) const;
    // After this process wrote into the file: its size and time as they are now.
    void MarkOwnWriteLocked();
    // After a group's log is synced: kStorageOk when its commit is kept (the
    // place is unchanged, or the loss found now kept everything; a due
    // checkpoint follows), else kErrorFileLost with why in text.
    [[nodiscard]] uint32_t CheckSyncedPlaceLocked(std::string& text);
    // The place was lost: no write is taken from here on, the open group is
    // taken back, and what was acknowledged is kept, in the file while that
    // is still the one at the path, else in a copy beside it; the file now
    // at the path is never written. Told once. Whether everything
    // acknowledged so far is kept.
    bool NoteLostLocked(Loss loss, const std::string& why);
    // The open group, if any, fails with lost_.
    void AbandonGroupLocked();
    // A copy of the open database beside the path; its name, or empty with why.
    std::string KeepCopyLocked(std::string& why);
    // Once kept_ holds what they did: the log and stamp at the path that
    // belong to this open go, so they never meet the file now there.
    void RemoveOwnLogLocked();
    [[nodiscard]] uint32_t StartCommitterLocked(std::string& text);
    // Copies the log into the file once it holds kCheckpointFrames, after
    // its sync rather than within a commit.
    void CheckpointIfDueLocked();
    static int NoteLogFrames(void* file, sqlite3* db, const char* name, int frames);
    // The group taken from here on is settled.
    void MarkSettledLocked(uint64_t seq);

    const std::string path_;
    std::mutex mutex_;
    sqlite3* db_;                                   // guarded by mutex_
    std::map<const char*, sqlite3_stmt*> cache_;    // guarded by mutex_; keyed by the SQL constant
    uint64_t statements_ = 0;                       // guarded by mutex_
    uint64_t commits_ = 0;                          // guarded by mutex_
    int log_frames_ = 0;                            // guarded by mutex_: frames in the log
    const int owner_pid_;                           // a forked child must not close the parent's connection
    std::pair<uint64_t, uint64_t> id_{};            // device and inode, the key of the process's registry
    const int wal_fd_;                              // synced by the committer without mutex_

    // The commit groups, all guarded by mutex_. Groups are numbered in the
    // order they open; they are settled in that order, on the committer.
    bool open_ = false;             // a transaction holds the open group
    uint64_t open_seq_ = 1;         // the open group's number, else the next one's
    uint32_t open_writes_ = 0;
    uint32_t open_scopes_ = 0;      // scopes that joined the open group and still write
    uint32_t open_holds_ = 0;       // scopes that hold the open group
    uint32_t open_waiters_ = 0;     // writers or scopes waiting for the open group to settle
    std::chrono::steady_clock::time_point open_since_;  // its first write
    std::vector<CommitDone> open_members_;
    std::deque<FailedGroup> failed_;  // to be told, oldest first
    uint64_t settled_ = 0;            // every group up to this one is settled
    uint32_t max_writes_ = kDefaultGroupWrites;
    std::chrono::microseconds max_delay_ = kDefaultGroupDelay;
    std::string lost_;              // why the file takes no more writes; empty while it does
    Loss loss_ = Loss::kNone;       // what lost_ tells
    bool lost_kept_ = false;        // everything acknowledged before lost_ is kept
    bool owned_ = false;            // this open gave the file its token (at its first write)
    std::string token_;             // the file's token this open wrote (at its first write)
    std::string kept_;              // where a replaced file's content was kept; set once, under mutex_
    // The file's size and modification time (ns) when this process last
    // wrote into it, guarded by mutex_; any other write changes them.
    int64_t marked_size_ = -1;
    int64_t marked_time_ = 0;
    bool unstamped_log_ = false;    // a log without a stamp was there at the open; const after Open
    std::chrono::milliseconds check_period_{0};           // guarded by mutex_
    std::chrono::steady_clock::time_point next_check_;  // guarded by mutex_: the committer's next idle check
    bool syncing_ = false;          // a writer syncs the log of the group it committed alone
    bool stopping_ = false;
    std::condition_variable work_;     // the committer: a write, a full group, a scope done, a stop
    std::condition_variable settled_cv_;  // a group taken or settled
    std::unique_ptr<std::thread> committer_;  // made at the first group
};

}  // namespace tools

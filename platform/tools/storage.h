// Structured storage: a file that holds named streams and named sub-storages,
// nested like folders. A stream is read whole into memory and written back as
// one unit, so a reader sees either the old or the new content of an object.
// Objects are counted (RefCounted) and handed out through tools::Ref.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tools/ref.h"
#include "platform/tools/stream.h"

namespace tools {

class StorageFile;

// Result codes of the storage operations; 0 is success. Every failure lies in
// kStorageErrorFirst..kStorageErrorLast; the layers above number their own
// codes outside it (the stored container's from 0xF40).
inline constexpr uint32_t kStorageOk = 0;
inline constexpr uint32_t kStorageErrorFirst = 0xF01;
inline constexpr uint32_t kStorageErrorLast = 0xF3F;
inline constexpr uint32_t kErrorNotFound = 0xF01;      // no such file, stream or sub-storage
inline constexpr uint32_t kErrorAccessDenied = 0xF02;  // no permission, or a write through a read-only open
inline constexpr uint32_t kErrorInUse = 0xF03;         // another process holds the storage file
inline constexpr uint32_t kErrorIo = 0xF04;            // the file system or database failed
inline constexpr uint32_t kErrorDiskFull = 0xF05;
inline constexpr uint32_t kErrorInvalidName = 0xF06;   // empty, too long, or holds a NUL byte
inline constexpr uint32_t kErrorInvalidMode = 0xF07;
inline constexpr uint32_t kErrorWrongKind = 0xF08;     // a stream where a sub-storage was asked for, or back
inline constexpr uint32_t kErrorTooLarge = 0xF09;      // a stream over kMaxStreamSize
inline constexpr uint32_t kErrorNotAFile = 0xF0A;      // the path names a folder or a device
inline constexpr uint32_t kErrorNotOpen = 0xF0B;       // the storage object was never opened
inline constexpr uint32_t kErrorDamaged = 0xF0C;       // a read or write met a damaged page of an open file
inline constexpr uint32_t kErrorForeignLog = 0xF0D;    // the write-ahead log beside the file was written on another file
inline constexpr uint32_t kErrorFileLost = 0xF0E;      // the open file or its log was lost under it
inline constexpr uint32_t kErrorNotStorage = 0xF15;    // 3861: the file exists but is not a usable storage
static_assert(kErrorNotStorage == 3861, "files and texts name this code by its number");

constexpr bool IsStorageError(uint32_t code) { return code >= kStorageErrorFirst && code <= kStorageErrorLast; }

// A short English text for a result code.
const char* StorageErrorText(uint32_t code);

// Open modes of storages and streams.
inline constexpr uint32_t kStorageRead = 1;
inline constexpr uint32_t kStorageWrite = 2;
inline constexpr uint32_t kStorageReadWrite = kStorageRead | kStorageWrite;

// Streams are held in memory whole; a bad size in a file must not exhaust it.
inline constexpr uint32_t kMaxStreamSize = 64u << 20;
inline constexpr size_t kMaxElementName = 4096;

// What a walk yields per element; kElementEnd (0) after the last one.
inline constexpr uint16_t kElementEnd = 0;
inline constexpr uint16_t kElementStream = 1;
inline constexpr uint16_t kElementStorage = 2;

struct StorageElement {
    std::string name;
    bool is_storage = false;
};

// The elements of a storage as they were when the walk began, in the order
// they were created.
class StorageWalk {
public:
    StorageWalk(std::vector<StorageElement> elements, uint32_t error)
        : elements_(std::move(elements)), error_(error) {}
    // The kind of the next element (its name in name), or kElementEnd.
    uint16_t Next(std::string& name);
    // Not kStorageOk when the elements could not be listed (the walk is then
    // empty): a caller that numbers new elements after the old must stop.
    uint32_t GetError() const { return error_; }

private:
    std::vector<StorageElement> elements_;
    size_t next_ = 0;
    uint32_t error_;
};

// One stream of a storage, buffered whole in memory. Changes reach the file
// as one blob in one transaction at Commit, Flush, Close or destruction.
// Callers that must know whether their data was written call Commit or Close:
// the destructor cannot report a failure (it only reports it through Diagnose).
// Opening an existing stream for writing keeps its bytes; SetSize(0) before a
// rewrite leaves no tail of a longer earlier content. A write-only stream
// reads those bytes only when they are looked at or partly overwritten, so
// a rewrite that starts with SetSize(0) never reads them.
// One stream object belongs to one thread at a time.
class StorageStream : public Stream, public RefCounted {
    friend class Storage;
    struct Key {};  // only Storage constructs

public:
    // loaded is false for an existing stream whose bytes are not read yet.
    StorageStream(Key, std::shared_ptr<StorageFile> file, int64_t parent, std::string name, uint32_t mode,
                  std::vector<uint8_t> data, bool exists, bool loaded = true);

    const std::string& GetName() const { return name_; }
    uint32_t GetMode() const { return mode_; }
    bool IsWritable() const { return (mode_ & kStorageWrite) != 0; }
    bool IsOpen() const { return open_; }

    uint32_t GetSize() override;
    // Cuts the content or extends it with zeros; the position is kept.
    bool SetSize(uint32_t size);
    // Writes pending changes now. False (and WriteFailed) when the write
    // failed, after a failed write or seek, and when bytes were changed and
    // the stream then failed: its content may lack writes the caller made,
    // and a partial object is never stored.
    bool Commit();
    // Commit, then detach from the storage; later reads and writes fail with
    // NotOpen. The result is Commit's.
    bool Close();
    // Why the last Commit failed; empty after a success.
    const std::string& GetFailureText() const { return failure_; }

    ~StorageStream() override;

protected:
    uint32_t GetData(uint32_t pos, void* buf, uint32_t n) override;
    uint32_t PutData(uint32_t pos, const void* buf, uint32_t n) override;
    bool FlushData() override { return Commit(); }
    bool CanSeekBeyondEnd() const override { return open_ && IsWritable(); }

private:
    // Reads the stored bytes of a write-only stream on first need; false
    // (with error set) when they could not be read.
    bool Load(StreamError error);

    std::shared_ptr<StorageFile> file_;
    int64_t parent_;
    std::string name_;
    uint32_t mode_;
    std::vector<uint8_t> data_;
    bool open_ = true;
    bool loaded_;   // data_ holds the stream's bytes (else they are only in the file)
    bool stored_;   // the file held the stream when last seen (a write updates it)
    bool pending_;  // changes (or the stream's creation) not yet written
    std::string failure_;
    std::string load_failure_;  // why the stored bytes could not be read
};

// A storage file (the root) or one of its sub-storages. A storage object is
// opened once, before it is shared; after that its operations may be called
// from several threads (the file's database is guarded by its own lock).
// Within one process every open of the same file shares one database; a
// second process is refused with kErrorInUse until the first closes it.
class Storage : public RefCounted {
public:
    // An unopened root; GetError is kErrorNotOpen until Open.
    Storage() = default;

    // Opens the storage file at path (bytes as given, UTF-8). Mode
    // kStorageReadWrite creates a missing file; kStorageRead only reads. The
    // buffer size is a hint and ignored (streams are held whole). A file that
    // exists but is not a storage gives kErrorNotStorage and is not modified.
    // The open reads the header, the schema and the root pages, not the whole
    // file: damage elsewhere fails the read that meets it with kErrorDamaged.
    // Returns the code that GetError reports afterwards.
    uint32_t Open(std::string_view path, uint32_t mode = kStorageReadWrite, uint32_t buffer_size = 1024);

    uint32_t GetError() const { return error_; }
    const std::string& GetErrorText() const { return error_text_; }
    bool IsOpen() const { return file_ != nullptr; }
    bool IsRoot() const { return id_ == 0; }
    bool IsWritable() const { return (mode_ & kStorageWrite) != 0; }
    // The name of a sub-storage; the resolved file path of a root.
    const std::string& GetName() const { return name_; }

    // Opens the sub-storage name; with a write mode a missing one is created.
    // The class name is accepted for callers that pass one and not stored.
    // Empty on failure, with why in text when given.
    [[nodiscard]] Ref<Storage> OpenSubStorage(std::string_view name, std::string_view class_name = {},
                                              uint32_t mode = kStorageReadWrite, std::string* text = nullptr);

    // Opens the stream name: kStorageRead needs it to exist, a write mode
    // creates it when absent (it appears in the file at its first commit).
    // Returns kStorageOk and sets out, or an error code and clears out.
    [[nodiscard]] uint32_t OpenStream(std::string_view name, uint32_t mode, Ref<StorageStream>& out);

    // Replaces (or creates) the stream name with bytes in one statement, as
    // opening it for writing, cutting it and writing bytes would. exists is
    // a hint that the stream is there (an update is tried first); a wrong
    // hint costs a second statement, never a wrong result. text (when given)
    // says why a write failed.
    [[nodiscard]] uint32_t PutStream(std::string_view name, std::span<const uint8_t> bytes, bool exists = true,
                                     std::string* text = nullptr);

    // Removes a stream, or a sub-storage with everything below it.
    [[nodiscard]] uint32_t Remove(std::string_view name);

    // One stream as ReadStreams hands it out: its name and bytes, valid only
    // during the call; or the code that kept it from being read
    // (kErrorTooLarge) with no bytes; or a sub-storage (kErrorWrongKind, no
    // bytes) when they were asked for.
    using StreamVisitor = std::function<void(std::string_view name, uint32_t code, std::span<const uint8_t> bytes)>;
    // Reads every stream of this storage, a few hundred per statement, and
    // hands each to visit in the byte order of the names (not the creation
    // order); with with_storages the sub-storages too, in their place, so one
    // pass sees every element. No lock is held while visit runs, so it may
    // use the storage; an element written meanwhile may be missed. On a
    // failure, the elements after the last one handed out were not read.
    [[nodiscard]] uint32_t ReadStreams(const StreamVisitor& visit, bool with_storages = false) const;

    // The elements in the order they were created; out is empty on failure.
    [[nodiscard]] uint32_t GetElements(std::vector<StorageElement>& out) const;
    StorageWalk Walk() const;

    // Writes of one file share commits (storage_file.h): the most writes one
    // commit group takes and the longest it waits, from its first write, for
    // writers still at work that joined it (commit_scope.h).
    void SetCommitLimits(uint32_t max_writes, std::chrono::microseconds max_delay);
    // Returns once every write made to the file so far is settled: durable,
    // or reported lost to the scope that made it.
    void WaitForCommits() const;
    // Every commit checks that the path still names the file and the log it
    // writes (storage_file.h); this checks it too each time no write came
    // for period, so a loss is found and what was stored kept while the
    // file is idle (0: at commits only).
    void SetPlaceCheckPeriod(std::chrono::milliseconds period);

    // Reads every page of the file (Open checks only the header, the schema
    // and the roots): kErrorNotStorage when it is damaged, with text (when
    // given) naming the first finding. For a caller that must know the whole
    // file is sound, such as a repair before it replaces a file.
    [[nodiscard]] uint32_t VerifyIntegrity(std::string* text = nullptr) const;

protected:
    ~Storage() override = default;

private:
    uint32_t Fail(uint32_t code, std::string text);

    std::shared_ptr<StorageFile> file_;  // shared by every object of one file
    int64_t id_ = 0;                     // 0 is the root
    uint32_t mode_ = 0;
    std::string name_;
    uint32_t error_ = kErrorNotOpen;
    std::string error_text_ = StorageErrorText(kErrorNotOpen);
};

}  // namespace tools

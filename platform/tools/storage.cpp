// Invariant: objects are kept in memory; each stream write replaces one blob
// with one statement, so a crash leaves each stream old or new, never torn.
// A stream that carries an error is never written: its bytes may lack writes
// the caller made, and a partial object must not replace a whole one.
#include "platform/tools/storage.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "platform/tools/diagnostics.h"
#include "platform/tools/storage_file.h"

namespace tools {

namespace {

struct ErrorText {
    uint32_t code;
    const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {kStorageOk, "no error"},
    {kErrorNotFound, "not found"},
    {kErrorAccessDenied, "access denied"},
    {kErrorInUse, "the storage file is in use by another process"},
    {kErrorIo, "input/output error"},
    {kErrorDiskFull, "the disk is full"},
    {kErrorInvalidName, "invalid name"},
    {kErrorInvalidMode, "invalid open mode"},
    {kErrorWrongKind, "a stream and a sub-storage were confused"},
    {kErrorTooLarge, "the stream is too large"},
    {kErrorNotAFile, "the path does not name a regular file"},
    {kErrorNotOpen, "the storage is not open"},
    {kErrorDamaged, "the storage file is damaged"},
    {kErrorForeignLog, "the write-ahead log beside the storage file was not written on it"},
    {kErrorFileLost, "the storage file or its write-ahead log was replaced, written over or removed while open"},
    {kErrorNotStorage, "the file is not a usable storage"},
};

// Run by the compiler through the static_assert below. It sees only the codes listed in the table,
// so a new code left out of it is not noticed here and gets the "unknown storage error" text.
constexpr bool CodesInRange() {
    for (const ErrorText& e : kErrorTexts) {
        if (e.code != kStorageOk && !IsStorageError(e.code)) return false;
    }
    return true;
}
static_assert(CodesInRange(), "every storage failure code lies in the storage range");

// The length counts bytes, and a name of exactly kMaxElementName bytes is allowed.
uint32_t CheckName(std::string_view name) {
    if (name.empty() || name.size() > kMaxElementName || name.find('\0') != std::string_view::npos)
        return kErrorInvalidName;
    return kStorageOk;
}

// At least one of the read and write bits must be set, and no bit outside them.
bool ValidMode(uint32_t mode) { return mode != 0 && (mode & ~kStorageReadWrite) == 0; }

}  // namespace

const char* StorageErrorText(uint32_t code) {
    for (const auto& e : kErrorTexts) {
        if (e.code == code) return e.text;
    }
    return "unknown storage error";
}

// At the end name keeps its old value, so callers must go by the returned kind.
uint16_t StorageWalk::Next(std::string& name) {
    if (next_ >= elements_.size()) return kElementEnd;
    const StorageElement& e = elements_[next_++];
    name = e.name;
    return e.is_storage ? kElementStorage : kElementStream;
}

// ---- Storage ----

uint32_t Storage::Fail(uint32_t code, std::string text) {
    error_ = code;
    error_text_ = text.empty() ? StorageErrorText(code) : std::move(text);
    return code;
}

// Whatever was open is dropped first, so a failed Open leaves the object closed rather than on its
// former file. The buffer size is ignored.
uint32_t Storage::Open(std::string_view path, uint32_t mode, uint32_t /*buffer_size*/) {
    file_.reset();
    id_ = 0;
    mode_ = 0;
    name_.clear();
    if (!ValidMode(mode)) return Fail(kErrorInvalidMode, {});
    uint32_t code = kStorageOk;
    std::string text;
    file_ = StorageFile::Open(path, (mode & kStorageWrite) != 0, code, text);
    if (!file_) return Fail(code, std::move(text));
    mode_ = mode;
    name_ = file_->GetPath();
    error_ = kStorageOk;
    error_text_.clear();
    return kStorageOk;
}

// Failures come back as an empty Ref with a text; this storage's own error is left alone. Write
// access needs a writable parent, so a sub-storage cannot gain rights the parent lacks.
Ref<Storage> Storage::OpenSubStorage(std::string_view name, std::string_view /*class_name*/, uint32_t mode,
                                     std::string* text) {
    std::string why;
    auto fail = [&](uint32_t code) {
        if (text) *text = why.empty() ? StorageErrorText(code) : why;
        return Ref<Storage>();
    };
    if (!file_) return fail(kErrorNotOpen);
    if (!ValidMode(mode)) return fail(kErrorInvalidMode);
    if (const uint32_t code = CheckName(name); code != kStorageOk) return fail(code);
    const bool write = (mode & kStorageWrite) != 0;
    if (write && !IsWritable()) return fail(kErrorAccessDenied);
    int64_t id = 0;
    if (const uint32_t code = file_->OpenStorage(id_, name, write, id, why); code != kStorageOk) return fail(code);
    Ref<Storage> sub = Make<Storage>();
    // The sub-storage shares ownership of the StorageFile, so it keeps working after this object
    // is closed or opened on another file.
    sub->file_ = file_;
    sub->id_ = id;
    sub->mode_ = mode;
    sub->name_ = std::string(name);
    sub->error_ = kStorageOk;
    sub->error_text_.clear();
    return sub;
}

// Write-only mode merely probes for the stream and puts off reading it; the other modes read all
// its bytes now. Out is cleared first, so it is empty after any failure.
uint32_t Storage::OpenStream(std::string_view name, uint32_t mode, Ref<StorageStream>& out) {
    out.Clear();
    if (!file_) return kErrorNotOpen;
    if (!ValidMode(mode)) return kErrorInvalidMode;
    if (const uint32_t code = CheckName(name); code != kStorageOk) return code;
    const bool write = (mode & kStorageWrite) != 0;
    if (write && !IsWritable()) return kErrorAccessDenied;
    std::string text;
    if (mode == kStorageWrite) {
        // Usually cut and rewritten whole: the old bytes wait until looked at.
        bool exists = false;
        const uint32_t code = file_->ProbeStream(id_, name, exists, text);
        if (code != kStorageOk) return code;
        // A stream that does not exist yet counts as loaded, because there is nothing to fetch.
        // The constructor also marks it pending, so it is created on commit even if nobody writes
        // a byte.
        out = Make<StorageStream>(StorageStream::Key{}, file_, id_, std::string(name), mode, std::vector<uint8_t>{},
                                  exists, !exists);
        return kStorageOk;
    }
    std::vector<uint8_t> data;
    uint32_t code = file_->ReadStream(id_, name, data, text);
    const bool exists = code == kStorageOk;
    // For a writer a missing stream is no failure, provided its parent storage passes the check;
    // it then starts empty. A reader gets the not-found code.
    if (code == kErrorNotFound && write) code = file_->CheckStorage(id_, text);
    if (code != kStorageOk) return code;
    out = Make<StorageStream>(StorageStream::Key{}, file_, id_, std::string(name), mode, std::move(data), exists);
    return kStorageOk;
}

// Each step runs only while the code is still ok, so file_ is not used when it is null. The exists
// flag is the caller's word and goes to WriteStream as given.
uint32_t Storage::PutStream(std::string_view name, std::span<const uint8_t> bytes, bool exists, std::string* text) {
    std::string why;
    uint32_t code = !file_ ? kErrorNotOpen : CheckName(name);
    if (code == kStorageOk && !IsWritable()) code = kErrorAccessDenied;
    if (code == kStorageOk) code = file_->WriteStream(id_, name, bytes, exists, why);
    // Empty on success; otherwise the file's own explanation, or the table's wording when it gave
    // none.
    if (text != nullptr) *text = code == kStorageOk ? std::string() : why.empty() ? StorageErrorText(code) : why;
    return code;
}

uint32_t Storage::Remove(std::string_view name) {
    if (!file_) return kErrorNotOpen;
    if (const uint32_t code = CheckName(name); code != kStorageOk) return code;
    if (!IsWritable()) return kErrorAccessDenied;
    std::string text;
    return file_->Remove(id_, name, text);
}

// The same chunk goes into every call, carrying the state of the walk from round to round, so it
// must not be made anew inside the loop. A visitor gets views into the chunk's buffer and must
// copy what it wants to keep. Each entry brings its own code, apart from the one that ends the
// walk.
uint32_t Storage::ReadStreams(const StreamVisitor& visit, bool with_storages) const {
    if (!file_) return kErrorNotOpen;
    StorageFile::StreamChunk chunk;
    chunk.with_storages = with_storages;
    std::string text;
    for (;;) {
        const uint32_t code = file_->ReadStreamChunk(id_, chunk, text);
        // What was read before a failure is handed out first.
        for (const auto& e : chunk.entries) {
            const std::string_view name(reinterpret_cast<const char*>(chunk.bytes.data()) + e.name_at, e.name_size);
            visit(name, e.code, std::span<const uint8_t>(chunk.bytes.data() + e.data_at, e.data_size));
        }
        if (code != kStorageOk) return code;
        if (chunk.done) return kStorageOk;
    }
}

uint32_t Storage::GetElements(std::vector<StorageElement>& out) const {
    out.clear();
    if (!file_) return kErrorNotOpen;
    std::string text;
    const uint32_t code = file_->List(id_, out, text);
    // A partial list is thrown away so that it cannot be taken for the whole content.
    if (code != kStorageOk) out.clear();
    return code;
}

// The elements are listed once, here, so later additions and removals do not show in the walk.
// After a failure the walk is empty and carries the code.
StorageWalk Storage::Walk() const {
    std::vector<StorageElement> elements;
    const uint32_t code = GetElements(elements);
    return StorageWalk(std::move(elements), code);
}

// Has no effect while the storage is closed. The setting goes to the shared StorageFile, not to
// this object alone; the same holds for the place check period below.
void Storage::SetCommitLimits(uint32_t max_writes, std::chrono::microseconds max_delay) {
    if (file_) file_->SetCommitLimits(max_writes, max_delay);
}

void Storage::SetPlaceCheckPeriod(std::chrono::milliseconds period) {
    if (file_) file_->SetPlaceCheckPeriod(period);
}

void Storage::WaitForCommits() const {
    if (file_) file_->WaitForCommits();
}

uint32_t Storage::VerifyIntegrity(std::string* text) const {
    std::string why;
    const uint32_t code = file_ ? file_->VerifyIntegrity(why) : kErrorNotOpen;
    if (text) *text = code == kStorageOk ? std::string() : why.empty() ? StorageErrorText(code) : why;
    return code;
}

// ---- StorageStream ----

StorageStream::StorageStream(Key, std::shared_ptr<StorageFile> file, int64_t parent, std::string name,
                             uint32_t mode, std::vector<uint8_t> data, bool exists, bool loaded)
    : file_(std::move(file)),
      parent_(parent),
      name_(std::move(name)),
      mode_(mode),
      data_(std::move(data)),
      loaded_(loaded || !exists),
      stored_(exists),
      pending_(!exists) {}

// Last chance to write a changed stream that was not closed. Close clears open_, so a failed Close
// is not tried again here.
StorageStream::~StorageStream() {
    if (open_ && pending_ && !Commit()) {
        // Nobody is left to tell; callers that care call Commit or Close.
        try {
            // Putting the message together allocates and may throw, and an exception leaving a
            // destructor would end the program; the handler falls back to a fixed text.
            Diagnose(DiagnosticLevel::kError, "storage", "stream " + name_ + " was not written: " + failure_);
        } catch (...) {
            Diagnose(DiagnosticLevel::kError, "storage", "a stream was not written");
        }
    }
}

// Fetches the bytes a write-only open put off. The caller picks the error to set: WriteFailed
// makes Commit refuse outright, ReadFailed only once there are changes to write. After a failure
// loaded_ stays false, so the next call tries again.
bool StorageStream::Load(StreamError error) {
    if (loaded_) return true;
    std::vector<uint8_t> data;
    std::string text;
    const uint32_t code = file_->ReadStream(parent_, name_, data, text);
    if (code != kStorageOk && code != kErrorNotFound) {
        // Nothing is stored from here on: the caller's bytes would land on a
        // content this stream never saw.
        load_failure_ = text.empty() ? StorageErrorText(code) : std::move(text);
        SetError(error);
        return false;
    }
    // Removed since the open: it is created again, as a new stream would be.
    if (code == kErrorNotFound) {
        pending_ = true;
        stored_ = false;
    }
    data_ = std::move(data);
    loaded_ = true;
    return true;
}

// Needs the content, so it may trigger the delayed read. A result of 0 can also mean a closed
// stream or a failed load.
uint32_t StorageStream::GetSize() {
    if (!open_ || !Load(StreamError::ReadFailed)) return 0;
    return static_cast<uint32_t>(data_.size());
}

uint32_t StorageStream::GetData(uint32_t pos, void* buf, uint32_t n) {
    if (!open_) {
        SetError(StreamError::NotOpen);
        return 0;
    }
    if (!Load(StreamError::ReadFailed)) return 0;
    if (pos >= data_.size()) return 0;
    // The test above keeps the subtraction from wrapping. With 10 bytes stored, a read of 8 at
    // position 7 gives 3.
    const uint32_t count = std::min<uint32_t>(n, static_cast<uint32_t>(data_.size()) - pos);
    std::memcpy(buf, data_.data() + pos, count);
    return count;
}

uint32_t StorageStream::PutData(uint32_t pos, const void* buf, uint32_t n) {
    if (!open_) {
        SetError(StreamError::NotOpen);
        return 0;
    }
    // The limit is tested by subtraction because pos + n could wrap in 32 bits; pos is checked
    // first so that the subtraction cannot. These refusals return 0 and set no error here.
    if (!IsWritable() || n == 0 || pos > kMaxStreamSize || n > kMaxStreamSize - pos) return 0;
    if (!Load(StreamError::WriteFailed)) return 0;
    const size_t end = size_t{pos} + n;
    try {
        // Writing 2 bytes at position 6 of a 4-byte stream makes it 8 long, with bytes 4 and 5
        // zero. The resize comes before the copy and before pending_, so running out of memory
        // leaves the stream as it was.
        if (end > data_.size()) data_.resize(end);  // zero-fills a gap left by a seek
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::memcpy(data_.data() + pos, buf, n);
    pending_ = true;
    return n;
}

bool StorageStream::SetSize(uint32_t size) {
    if (!open_ || !IsWritable() || size > kMaxStreamSize) {
        SetError(open_ ? StreamError::WriteFailed : StreamError::NotOpen);
        return false;
    }
    // Marking the stream loaded keeps a later call from fetching the old bytes over the new ones.
    // stored_ is left alone, so Commit still tells WriteStream that the stream exists.
    if (!loaded_ && size == 0) {
        // A rewrite from the start: the old bytes are never needed.
        data_.clear();
        loaded_ = true;
        pending_ = true;
        return true;
    }
    if (!Load(StreamError::WriteFailed)) return false;
    // An unchanged size does not mark the stream pending, so it causes no write by itself.
    if (size == data_.size()) return true;
    try {
        data_.resize(size);
    } catch (const std::bad_alloc&) {
        SetError(StreamError::WriteFailed);
        return false;
    }
    pending_ = true;
    return true;
}

// Writes the whole buffer if it changed, and refuses when the buffer cannot be trusted to hold all
// the caller's writes. With nothing pending and no write or seek error it succeeds without
// touching the file.
bool StorageStream::Commit() {
    if (!open_) {
        SetError(StreamError::NotOpen);
        failure_ = "the stream is closed";
        return false;
    }
    // After a failed write, or any failure once bytes were changed, the
    // buffer may lack writes the caller made (the base drops them).
    const StreamError e = GetError();
    // These two count even when nothing is pending: a PutData whose load failed leaves pending_
    // false, yet the caller's bytes are lost, and success would hide that.
    const bool write_error = e == StreamError::WriteFailed || e == StreamError::SeekFailed;
    if (write_error || (pending_ && e != StreamError::None)) {
        failure_ = load_failure_.empty() ? "the stream had an error before it was written"
                                         : "its stored bytes could not be read: " + load_failure_;
        SetError(StreamError::WriteFailed);
        return false;
    }
    if (!pending_) {
        failure_.clear();
        return true;
    }
    assert(loaded_);  // only a load or a cut marks a stored stream changed
    const uint32_t code = file_->WriteStream(parent_, name_, data_, stored_, failure_);
    // pending_ stays true after a failed write, and the error set here makes further commits
    // refuse for as long as it stands.
    if (code != kStorageOk) {
        if (failure_.empty()) failure_ = StorageErrorText(code);
        SetError(StreamError::WriteFailed);
        return false;
    }
    pending_ = false;
    // A stream created by this write exists from now on, so the next Commit reports it to
    // WriteStream as stored.
    stored_ = true;
    return true;
}

// The stream ends up closed even if the commit fails, and its buffer is dropped, so the result is
// the caller's only sign here of lost changes. Closing again returns true, whatever the first
// result was. Letting go of file_ gives up this stream's share in the StorageFile.
bool StorageStream::Close() {
    if (!open_) return true;
    const bool ok = Commit();
    open_ = false;
    data_ = {};
    file_.reset();
    return ok;
}

}  // namespace tools

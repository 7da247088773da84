// Every file SQLite opens through this layer is one of ours in front of the
// system layer's own: a header, then the system's file. Only the main
// database file is ever shut; its switch is read on each call, so setting
// it needs no lock of SQLite's.
#include "platform/tools/storage_guard.h"

#include <sqlite3.h>

#include <atomic>
#include <cstddef>

namespace tools {
namespace {

constexpr char kGuardName[] = "tw-guarded";

enum Shut : int { kOpen = 0, kNoWrites = 1, kNoAccess = 2 };

struct GuardedFile {
    sqlite3_file base;  // first: SQLite sees this
    int shut;           // a Shut, read and written atomically
    bool main;          // the database itself, not its log or a journal
};
// The system's file follows the header, aligned as SQLite aligns files.
constexpr size_t kHeader = (sizeof(GuardedFile) + 7) & ~size_t{7};

sqlite3_vfs* g_system = nullptr;  // set once, before the layer is registered

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kHeader); }

int ShutOf(sqlite3_file* file) {
    return std::atomic_ref<int>(reinterpret_cast<GuardedFile*>(file)->shut).load(std::memory_order_acquire);
}

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    if (ShutOf(f) >= kNoAccess) return SQLITE_IOERR_READ;
    return Real(f)->pMethods->xRead(Real(f), buffer, amount, offset);
}
int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    if (ShutOf(f) >= kNoWrites) return SQLITE_IOERR_WRITE;
    return Real(f)->pMethods->xWrite(Real(f), buffer, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (ShutOf(f) >= kNoWrites) return SQLITE_IOERR_TRUNCATE;
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int remove) { return Real(f)->pMethods->xShmUnmap(Real(f), remove); }
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    // No mapped page either: SQLite reads the page instead, and that read is refused.
    if (ShutOf(f) >= kNoAccess) {
        *out = nullptr;
        return SQLITE_OK;
    }
    return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return Real(f)->pMethods->xUnfetch(Real(f), offset, page);
}

// Each version's methods exactly as the system's file offers them.
constexpr sqlite3_io_methods kMethods[] = {
    {1, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl, SectorSize,
     DeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {2, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl, SectorSize,
     DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, nullptr, nullptr},
    {3, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl, SectorSize,
     DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch},
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    auto* guarded = reinterpret_cast<GuardedFile*>(file);
    guarded->base.pMethods = nullptr;
    guarded->shut = kOpen;
    guarded->main = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    sqlite3_file* real = Real(file);
    const int rc = g_system->xOpen(g_system, name, real, flags, out_flags);
    // SQLite closes a file whose methods are set, also after a failed open.
    if (real->pMethods != nullptr) {
        const int version = real->pMethods->iVersion;
        guarded->base.pMethods = &kMethods[version < 1 ? 0 : version > 3 ? 2 : version - 1];
    }
    return rc;
}

sqlite3_vfs g_guard{};

}  // namespace

const char* GuardedFileSystem() {
    static const bool registered = [] {
        if (sqlite3_initialize() != SQLITE_OK) return false;
        g_system = sqlite3_vfs_find(nullptr);
        if (g_system == nullptr) return false;
        g_guard = *g_system;
        g_guard.szOsFile = static_cast<int>(kHeader) + g_system->szOsFile;
        g_guard.pNext = nullptr;
        g_guard.zName = kGuardName;
        g_guard.xOpen = Open;
        return sqlite3_vfs_register(&g_guard, 0) == SQLITE_OK;
    }();
    return registered ? kGuardName : nullptr;
}

bool ShutMainFile(sqlite3* db, bool reads) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
        file->pMethods == nullptr || file->pMethods->xRead != Read) {
        return false;
    }
    auto* guarded = reinterpret_cast<GuardedFile*>(file);
    if (!guarded->main) return false;
    std::atomic_ref<int>(guarded->shut).store(reads ? kNoAccess : kNoWrites, std::memory_order_release);
    return true;
}

}  // namespace tools

// The storage layer leaves a refused file exactly as it found it, so a
// rebuild yields the same bytes and usually the same refusal; the point is
// that it can never lose them: the copy is complete and on disk before it
// replaces the original by rename, and it is tried once only.
#include "core/dataview/TwStorageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/tools/path.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kOpenMode = tools::kStorageReadWrite;
constexpr uint32_t kOpenBufferSize = 1024;

std::error_code LastError() { return {errno, std::generic_category()}; }

// Makes sure the rename that replaced a name in folder is on disk.
bool SyncFolder(const fs::path& folder, std::error_code& error) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = LastError();
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    if (!synced) error = LastError();
    ::close(fd);
    return synced;
}

// Replaces the file at path with a fresh copy of its own bytes. The copy is
// made beside the file, so the final rename is atomic; until it happens the
// original is untouched, and a failed copy is removed by CopyFile. replaced
// tells whether the copy took the file's place (later steps may still fail).
void RebuildFile(const std::string& path, bool& replaced, std::error_code& error) {
    replaced = false;
    // A link keeps pointing at the rebuilt file instead of being replaced.
    const fs::path target = fs::canonical(fs::path(path), error);
    if (error) return;
    struct stat before {};
    if (::stat(target.c_str(), &before) != 0) {
        error = LastError();
        return;
    }
    const tools::Path file(target.string());
    if (!tools::CopyFile(file, file, &error)) return;
    replaced = true;
    // The copy belongs to whoever runs this; give it back to the file's owner.
    if ((before.st_uid != ::geteuid() || before.st_gid != ::getegid()) &&
        ::chown(target.c_str(), before.st_uid, before.st_gid) != 0) {
        error = LastError();
        return;
    }
    SyncFolder(target.parent_path(), error);
}

}  // namespace

void OpenStorageFile(tools::Ref<tools::Storage>& out, const binding::UString& path, std::error_code* rebuildError) {
    if (rebuildError) rebuildError->clear();
    const std::string fullPath = tools::Path(binding::Narrow(path)).GetFullText();

    tools::Ref<tools::Storage> storage = tools::Make<tools::Storage>();
    if (storage->Open(fullPath, kOpenMode, kOpenBufferSize) == tools::kErrorNotStorage) {
        std::error_code error;
        bool replaced = false;
        RebuildFile(fullPath, replaced, error);
        if (rebuildError) *rebuildError = error;
        // Even when only the owner or the folder sync failed, the rebuilt file
        // is complete at its path and worth the second open.
        if (replaced) {
            tools::Ref<tools::Storage> again = tools::Make<tools::Storage>();
            again->Open(fullPath, kOpenMode, kOpenBufferSize);
            storage = again;
        }
    }
    out = storage;
}

// The storage layer leaves a refused file exactly as it found it, so a copy
// of its bytes is usually refused the same way: the rebuild then ends with
// the copy removed and the original never touched. Only a copy that opens as
// a storage is renamed over the original, and only once it carries the
// original's owner, group, mode and access list; a copy that cannot take
// them is removed instead. The rebuild is tried once.
#include "core/dataview/TwStorageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/tools/path.h"

namespace {

namespace fs = std::filesystem;
using Outcome = TwStorageRebuild::Outcome;

constexpr uint32_t kOpenMode = tools::kStorageReadWrite;
constexpr uint32_t kOpenBufferSize = 1024;
// The extended attribute that holds a file's POSIX access list.
constexpr const char* kAccessAclName = "system.posix_acl_access";
// What SQLite may leave beside a database it opened.
constexpr const char* kSideFileSuffixes[] = {"-wal", "-shm", "-journal"};

std::error_code LastError() { return {errno, std::generic_category()}; }

// fsync on a file or folder opened read-only.
bool Sync(const std::string& path, int flags, std::error_code& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) {
        error = LastError();
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    if (!synced) error = LastError();
    ::close(fd);
    return synced;
}

// Removes what the trial open left beside the copy: it wrote nothing of value.
void RemoveSideFiles(const std::string& copy) {
    for (const char* suffix : kSideFileSuffixes) ::unlink((copy + suffix).c_str());
}

void RemoveCopy(const std::string& copy) {
    ::unlink(copy.c_str());
    RemoveSideFiles(copy);
}

// Gives the copy the original's owner, group, access list and mode, in that
// order: chown clears set-id bits, and the mode sets the access list's mask.
bool TakeAttributes(const std::string& copy, const fs::path& original, const struct stat& before,
                    std::error_code& error) {
    struct stat now {};
    if (::stat(copy.c_str(), &now) != 0) {
        error = LastError();
        return false;
    }
    if ((now.st_uid != before.st_uid || now.st_gid != before.st_gid) &&
        ::chown(copy.c_str(), before.st_uid, before.st_gid) != 0) {
        error = LastError();
        return false;
    }
    const ssize_t size = ::getxattr(original.c_str(), kAccessAclName, nullptr, 0);
    if (size < 0 && errno != ENODATA && errno != ENOTSUP) {
        error = LastError();
        return false;
    }
    if (size > 0) {
        std::vector<char> acl(static_cast<size_t>(size));
        const ssize_t got = ::getxattr(original.c_str(), kAccessAclName, acl.data(), acl.size());
        if (got < 0 || ::setxattr(copy.c_str(), kAccessAclName, acl.data(), static_cast<size_t>(got), 0) != 0) {
            error = LastError();
            return false;
        }
    }
    if (::chmod(copy.c_str(), before.st_mode & 07777) != 0) {
        error = LastError();
        return false;
    }
    return true;
}

TwStorageRebuild RebuildFile(const std::string& path) {
    TwStorageRebuild result;
    result.outcome = Outcome::kFailed;
    std::error_code& error = result.error;
    // A link keeps pointing at the file; the file itself is what is rebuilt.
    const fs::path target = fs::canonical(fs::path(path), error);
    if (error) return result;
    struct stat before {};
    if (::stat(target.c_str(), &before) != 0) {
        error = LastError();
        return result;
    }
    std::string prefix = ".";
    prefix.append(target.filename().string()).append(".rebuild.");
    const std::optional<tools::Path> reserved =
        tools::CreateUniqueFile(tools::Path(target.parent_path().string()), prefix, &error);
    if (!reserved) return result;
    const std::string copy = reserved->GetText();
    if (!tools::CopyFile(tools::Path(target.string()), *reserved, &error)) {
        RemoveCopy(copy);
        return result;
    }
    {
        // The open checks only the header, schema and roots; a copy that
        // replaces the original must be sound on every page.
        tools::Ref<tools::Storage> trial = tools::Make<tools::Storage>();
        if (trial->Open(copy, kOpenMode, kOpenBufferSize) != tools::kStorageOk ||
            trial->VerifyIntegrity() != tools::kStorageOk) {
            trial.Clear();
            RemoveCopy(copy);
            result.outcome = Outcome::kNotUsable;
            return result;
        }
    }  // closed before the copy moves
    RemoveSideFiles(copy);
    if (!TakeAttributes(copy, target, before, error) || !Sync(copy, 0, error)) {
        RemoveCopy(copy);
        return result;
    }
    if (::rename(copy.c_str(), target.c_str()) != 0) {
        error = LastError();
        RemoveCopy(copy);
        return result;
    }
    result.outcome = Outcome::kReplaced;
    Sync(target.parent_path().string(), O_DIRECTORY, error);
    return result;
}

}  // namespace

void OpenStorageFile(tools::Ref<tools::Storage>& out, const binding::UString& path, TwStorageRebuild* rebuild) {
    const std::string fullPath = tools::Path(binding::Narrow(path)).GetFullText();

    TwStorageRebuild done;
    tools::Ref<tools::Storage> storage = tools::Make<tools::Storage>();
    if (storage->Open(fullPath, kOpenMode, kOpenBufferSize) == tools::kErrorNotStorage) {
        done = RebuildFile(fullPath);
        if (done.outcome == Outcome::kReplaced) {
            tools::Ref<tools::Storage> again = tools::Make<tools::Storage>();
            again->Open(fullPath, kOpenMode, kOpenBufferSize);
            storage = again;
        }
    }
    if (rebuild) *rebuild = done;
    out = storage;
}

// Invariant: a file under a name the folder lists holds bytes that were
// whole and synced before the name appeared; partial bytes live only under
// a temporary name, which Prepare clears. A call that reports success has
// synced the folder entry it changed, except MoveToFailed, which syncs at
// best effort since the file stays stored in one folder or the other.
#include "platform/tools/durable_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/tools/descriptor_io.h"

namespace tools {

namespace {

// The leading dot makes IsName refuse these names, so neither List nor Read can pick up a partial
// file.
constexpr std::string_view kTempPrefix = ".tmp-";

std::string ErrnoText(const std::string& what, int error) { return what + ": " + std::strerror(error); }

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
    ::closedir(dir);
    return names;
}

}  // namespace

DurableFolder::DurableFolder(std::string path, std::string folderWord, std::string fileWord, std::string suffix)
    : path_(std::move(path)),
      folderWord_(std::move(folderWord)),
      fileWord_(std::move(fileWord)),
      suffix_(std::move(suffix)) {}

// Makes one level only, so the parent must exist. A folder already there passes the same checks as
// a new one.
bool DurableFolder::MakePrivateFolder(const std::string& path, std::string& why) const {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        why = ErrnoText("the " + folderWord_ + " " + path + " could not be made", errno);
        return false;
    }
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link to a folder is refused rather than
    // followed.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        why = path + " is not a folder";
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        why = "the " + folderWord_ + " " + path + " belongs to another user";
        return false;
    }
    // Wider permissions are tightened, not refused: 0755 leaves 0055 for group and others, so
    // chmod runs, while 0700 leaves nothing. The owner check comes first, so only the user's own
    // folder is changed.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        why = ErrnoText("the " + folderWord_ + " " + path + " could not be made private", errno);
        return false;
    }
    return true;
}

// Call it before any Place on the folder, in other processes too: a temporary file still being
// written would be unlinked as a leftover, and its rename would then fail.
bool DurableFolder::Prepare(std::string& why) const {
    if (!MakePrivateFolder(path_, why) || !MakePrivateFolder(path_ + "/" + kFailedFolder, why)) return false;
    // Names reads the whole folder before the first unlink, so the listing does not change under
    // its own loop. A leftover that cannot be removed does not fail the call.
    for (const std::string& name : Names(path_)) {
        if (name.starts_with(kTempPrefix)) ::unlink((path_ + "/" + name).c_str());
    }
    return true;
}

// Zero padding makes text order equal number order; unpadded, 10 would sort before 9. The counter
// separates names made in the same clock tick, the process id those of two processes.
std::string DurableFolder::NewName() const {
    static std::atomic<uint64_t> counter{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    char text[96];
    std::snprintf(text, sizeof text, "%020lld-%010llu-%d", static_cast<long long>(std::chrono::nanoseconds(now).count()),
                  static_cast<unsigned long long>(counter.fetch_add(1)), static_cast<int>(::getpid()));
    return std::string(text) + suffix_;
}

// The size test comes first, so front is never called on an empty name, and a bare suffix is no
// name. The dot test also shuts out "..".
bool DurableFolder::IsName(std::string_view name) const {
    return name.size() > suffix_.size() && name.front() != '.' && name.ends_with(suffix_) &&
           name.find('/') == std::string_view::npos;
}

bool DurableFolder::Place(const std::string& name, std::string_view bytes, bool replace, std::string& why) const {
    const std::string temp = path_ + "/" + std::string(kTempPrefix) + name;
    // A replacing write may reuse a temporary file left under this name; a new one fails if it
    // exists, so two such writers cannot share it.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | (replace ? O_TRUNC : O_EXCL) | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why = ErrnoText("the " + fileWord_ + " could not be made in " + path_, errno);
        return false;
    }
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // Kept before close can change errno; a failed rename sets its own, hence the choice below.
    const int error = errno;
    ::close(fd);
    // The rename runs only after a good fsync; otherwise a crash could leave the final name on a
    // file whose bytes were not stored.
    if (!written || ::rename(temp.c_str(), (path_ + "/" + name).c_str()) != 0) {
        why = ErrnoText("the " + fileWord_ + " could not be written in " + path_, written ? errno : error);
        ::unlink(temp.c_str());
        return false;
    }
    // The rename is stored only once the folder is. A new file the caller is
    // told was not written must not be taken up after a restart.
    if (!SyncFolder(why)) {
        // After a failed replace the new file stays, since the old one is already gone.
        if (!replace) ::unlink((path_ + "/" + name).c_str());
        return false;
    }
    return true;
}

std::vector<std::string> DurableFolder::List() const {
    std::vector<std::string> names = Names(path_);
    std::erase_if(names, [this](const std::string& n) { return !IsName(n); });
    std::sort(names.begin(), names.end());
    return names;
}

bool DurableFolder::Read(const std::string& name, size_t limit, std::string& bytes, std::string& why) const {
    if (!IsName(name)) {
        why = "not a " + fileWord_ + " name";
        return false;
    }
    const int fd = ::open((path_ + "/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        why = ErrnoText("the " + fileWord_ + " " + name + " could not be opened", errno);
        return false;
    }
    // fstat asks about the opened file, so what is checked is what is read, even if the name is
    // replaced meanwhile.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > limit) {
        ::close(fd);
        why = "the " + fileWord_ + " " + name + " is not a regular file of a usable size";
        return false;
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
        // Only a file that grew after fstat can end the loop here; the caller sees it by bytes
        // being longer than limit.
        if (bytes.size() > limit) break;
    }
    ::close(fd);
    return true;
}

bool DurableFolder::Unlink(const std::string& name, std::string& why) const {
    if (!IsName(name) || ::unlink((path_ + "/" + name).c_str()) != 0) {
        why = ErrnoText("the " + fileWord_ + " " + name + " could not be removed", errno);
        return false;
    }
    return true;
}

bool DurableFolder::MoveInto(const std::string& name, const DurableFolder& into, const std::string& newName,
                             std::string& why) const {
    // Each name is checked against its own folder's suffix, which lets a move change the suffix.
    if (!IsName(name) || !into.IsName(newName)) {
        why = "not a " + fileWord_ + " name";
        return false;
    }
    if (::rename((path_ + "/" + name).c_str(), (into.path_ + "/" + newName).c_str()) != 0) {
        why = ErrnoText("the " + fileWord_ + " " + name + " could not be renamed", errno);
        return false;
    }
    return true;
}

bool DurableFolder::SyncFolder(std::string& why) const {
    if (const int synced = SyncPath(path_); synced != 0) {
        why = ErrnoText("the " + folderWord_ + " " + path_ + " could not be synced", synced);
        return false;
    }
    return true;
}

// The reason is written first and a failure to write it is ignored, so it cannot keep the file
// from being moved. If the rename fails, the reason stays in failed/ and a later try overwrites
// it.
bool DurableFolder::MoveToFailed(const std::string& name, const std::string& reason, std::string& why) const {
    if (!IsName(name)) {
        why = "not a " + fileWord_ + " name";
        return false;
    }
    const std::string failed = path_ + "/" + kFailedFolder + "/";
    const int fd =
        ::open((failed + name + kReasonSuffix).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        (void)WriteAll(fd, reason + "\n");
        (void)::fsync(fd);
        ::close(fd);
    }
    if (::rename((path_ + "/" + name).c_str(), (failed + name).c_str()) != 0) {
        why = ErrnoText("the " + fileWord_ + " " + name + " could not be moved to " + kFailedFolder, errno);
        return false;
    }
    (void)SyncPath(failed);
    (void)SyncPath(path_);
    return true;
}

}  // namespace tools

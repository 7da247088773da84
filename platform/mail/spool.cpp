#include "platform/mail/spool.h"

#include "platform/tools/descriptor_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace mail {

namespace {

constexpr std::string_view kMagic = "tidewell-spool 1";
constexpr std::string_view kSuffix = ".msg";
constexpr std::string_view kTempPrefix = ".tmp-";

std::string ErrnoText(const std::string& what, int error) { return what + ": " + std::strerror(error); }

bool HasLineEnd(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// One header line "key value" (value may be empty); false for another key.
bool TakeField(std::string_view& rest, std::string_view key, std::string& value, std::string& why) {
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos || end > kMaxSpoolHeaderLine) {
        why = "the spool header is cut or too long";
        return false;
    }
    const std::string_view line = rest.substr(0, end);
    if (line.substr(0, key.size()) != key || (line.size() > key.size() && line[key.size()] != ' ')) {
        why = "the spool header has no \"" + std::string(key) + "\" line";
        return false;
    }
    value = std::string(line.size() > key.size() ? line.substr(key.size() + 1) : std::string_view());
    if (value.find('\r') != std::string::npos) {
        why = "a spool header line holds a carriage return";
        return false;
    }
    rest.remove_prefix(end + 1);
    return true;
}

bool MakePrivateFolder(const std::string& path, std::string& why) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        why = ErrnoText("the spool folder " + path + " could not be made", errno);
        return false;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        why = path + " is not a folder";
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        why = "the spool folder " + path + " belongs to another user";
        return false;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        why = ErrnoText("the spool folder " + path + " could not be made private", errno);
        return false;
    }
    return true;
}

bool IsSpoolName(std::string_view name) {
    if (name.size() <= kSuffix.size() || name.front() == '.' || name.substr(name.size() - kSuffix.size()) != kSuffix) {
        return false;
    }
    return name.find('/') == std::string_view::npos;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
    ::closedir(dir);
    return names;
}

}  // namespace

std::string FormatSpoolEntry(const SpoolEntry& entry) {
    if (HasLineEnd(entry.server) || HasLineEnd(entry.recipient) || HasLineEnd(entry.sender) || HasLineEnd(entry.note)) {
        return {};
    }
    std::string out(kMagic);
    out += "\nserver " + entry.server + "\nto " + entry.recipient + "\nfrom " + entry.sender + "\n";
    if (!entry.note.empty()) out += "note " + entry.note + "\n";
    out += "\n";
    out += entry.message;
    return out;
}

bool ParseSpoolEntry(std::string_view bytes, SpoolEntry& out, std::string& why) {
    if (bytes.size() > kMaxSpoolFileSize) {
        why = "the spool file is too large";
        return false;
    }
    if (bytes.substr(0, kMagic.size()) != kMagic || bytes.size() == kMagic.size() || bytes[kMagic.size()] != '\n') {
        why = "not a spool file";
        return false;
    }
    std::string_view rest = bytes.substr(kMagic.size() + 1);
    SpoolEntry entry;
    if (!TakeField(rest, "server", entry.server, why) || !TakeField(rest, "to", entry.recipient, why) ||
        !TakeField(rest, "from", entry.sender, why)) {
        return false;
    }
    if (rest.starts_with("note ") && !TakeField(rest, "note", entry.note, why)) return false;
    if (rest.empty() || rest.front() != '\n') {
        why = "the spool header does not end with a blank line";
        return false;
    }
    rest.remove_prefix(1);
    if (entry.recipient.empty() || rest.empty()) {
        why = "the spool file has no recipient or no message";
        return false;
    }
    entry.message = std::string(rest);
    out = std::move(entry);
    return true;
}

bool Spool::Prepare(std::string& why) const {
    if (!MakePrivateFolder(folder_, why) || !MakePrivateFolder(folder_ + "/" + kFailedFolder, why)) return false;
    for (const std::string& name : Names(folder_)) {
        if (name.compare(0, kTempPrefix.size(), kTempPrefix) == 0) ::unlink((folder_ + "/" + name).c_str());
    }
    return true;
}

bool Spool::Write(const SpoolEntry& entry, std::string& name, std::string& why) const {
    const std::string bytes = FormatSpoolEntry(entry);
    if (bytes.empty() || bytes.size() > kMaxSpoolFileSize) {
        why = "the message cannot be spooled (a line end in its envelope, or too large)";
        return false;
    }
    static std::atomic<uint64_t> counter{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    char text[96];
    std::snprintf(text, sizeof text, "%020lld-%010llu-%d", static_cast<long long>(std::chrono::nanoseconds(now).count()),
                  static_cast<unsigned long long>(counter.fetch_add(1)), static_cast<int>(::getpid()));
    const std::string finalName = std::string(text) + std::string(kSuffix);
    const std::string temp = folder_ + "/" + std::string(kTempPrefix) + finalName;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why = ErrnoText("the spool file could not be made in " + folder_, errno);
        return false;
    }
    const bool written = tools::WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!written || ::rename(temp.c_str(), (folder_ + "/" + finalName).c_str()) != 0) {
        why = ErrnoText("the spool file could not be written in " + folder_, written ? errno : error);
        ::unlink(temp.c_str());
        return false;
    }
    // The rename is stored only once the folder is: a message the caller is
    // told is spooled must survive a crash, and one it is told is not must
    // not be sent.
    if (const int synced = tools::SyncPath(folder_); synced != 0) {
        why = ErrnoText("the spool folder " + folder_ + " could not be synced", synced);
        ::unlink((folder_ + "/" + finalName).c_str());
        return false;
    }
    name = finalName;
    return true;
}

std::vector<std::string> Spool::List() const {
    std::vector<std::string> names = Names(folder_);
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return !IsSpoolName(n); }),
                names.end());
    std::sort(names.begin(), names.end());
    return names;
}

bool Spool::Read(const std::string& name, SpoolEntry& out, std::string& why) const {
    if (!IsSpoolName(name)) {
        why = "not a spool file name";
        return false;
    }
    const int fd = ::open((folder_ + "/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        why = ErrnoText("the spool file " + name + " could not be opened", errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > kMaxSpoolFileSize) {
        ::close(fd);
        why = "the spool file " + name + " is not a regular file of a usable size";
        return false;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
        if (bytes.size() > kMaxSpoolFileSize) break;
    }
    ::close(fd);
    return ParseSpoolEntry(bytes, out, why);
}

bool Spool::Remove(const std::string& name, std::string& why) const {
    if (!IsSpoolName(name) || ::unlink((folder_ + "/" + name).c_str()) != 0) {
        why = ErrnoText("the spool file " + name + " could not be removed", errno);
        return false;
    }
    (void)tools::SyncPath(folder_);
    return true;
}

bool Spool::MoveToFailed(const std::string& name, const std::string& reason, std::string& why) const {
    if (!IsSpoolName(name)) {
        why = "not a spool file name";
        return false;
    }
    const std::string failed = folder_ + "/" + kFailedFolder + "/";
    const int fd = ::open((failed + name + kReasonSuffix).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                          0600);
    if (fd >= 0) {
        (void)tools::WriteAll(fd, reason + "\n");
        (void)::fsync(fd);
        ::close(fd);
    }
    if (::rename((folder_ + "/" + name).c_str(), (failed + name).c_str()) != 0) {
        why = ErrnoText("the spool file " + name + " could not be moved to " + kFailedFolder, errno);
        return false;
    }
    (void)tools::SyncPath(failed);
    (void)tools::SyncPath(folder_);
    return true;
}

}  // namespace mail

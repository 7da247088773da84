#include "platform/os2/profile_file.h"

#include "platform/tools/descriptor_io.h"

#include "platform/os2/error.h"
#include "platform/os2/profile_line.h"
#include "platform/os2/profile_name.h"
#include "platform/tools/path.h"
#include "platform/tools/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace os2 {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kLockSuffix = ".lock";
constexpr mode_t kNewFileMode = 0600;
constexpr mode_t kNewFolderMode = 0700;
constexpr size_t kTempSuffixChars = 6;  // mkostemp's XXXXXX
// How far the soft limit on open files is raised when an open hits it.
constexpr rlim_t kExtraFileHandles = 10;
// A value read for a boolean or a choice is cut to these before it is compared.
constexpr size_t kBoolValueChars = 31;
constexpr size_t kChoiceValueChars = 255;

std::error_code ErrnoCode(int value) {
    return {value, std::generic_category()};
}

void SetError(std::error_code* error, std::error_code value) {
    if (error != nullptr) *error = value;
}

bool HoldsLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Raises the process's soft limit on open files by kExtraFileHandles, within
// the hard limit. errno is kept, so a caller that cannot retry reports the
// open's own failure.
bool RaiseOpenFileLimit() {
    const int saved = errno;
    struct rlimit limit {};
    bool raised = false;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        (limit.rlim_max == RLIM_INFINITY || limit.rlim_cur < limit.rlim_max)) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? limit.rlim_cur + kExtraFileHandles
                                                         : std::min(limit.rlim_cur + kExtraFileHandles, limit.rlim_max);
        raised = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    errno = saved;
    return raised;
}

// Runs open, which gives a descriptor or -1 with errno set, and runs it once
// more after raising the limit when the process has too many files open: a
// busy process must not lose a settings change to its descriptor count.
template <typename Open>
int OpenRaisingFileLimit(Open open) {
    const int fd = open();
    if (fd >= 0 || errno != EMFILE || !RaiseOpenFileLimit()) return fd;
    return open();
}

// Makes folder and the missing ones above it. New folders are private, as
// the settings in them may hold passwords.
bool MakeFolders(const std::string& folder) {
    struct stat s {};
    if (::stat(folder.c_str(), &s) == 0) return S_ISDIR(s.st_mode);
    const size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
    return ::mkdir(folder.c_str(), kNewFolderMode) == 0 || errno == EEXIST;
}

// An exclusive flock on the lock file beside the profile, held while it lives.
// The lock file itself is never deleted: deleting it would let two writers
// lock two different files.
class WriteLock {
public:
    WriteLock(const std::string& fileName, uint32_t waitMs, std::error_code* error) {
        const std::string lockName = fileName + std::string(kLockSuffix);
        constexpr int kFlags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
        const auto openLock = [&lockName] {
            return OpenRaisingFileLimit([&lockName] { return ::open(lockName.c_str(), kFlags, kNewFileMode); });
        };
        fd_ = openLock();
        if (fd_ < 0 && errno == ENOENT && MakeFolders(fileName.substr(0, fileName.rfind('/')))) {
            // The first write creates the profile's folder too.
            fd_ = openLock();
        }
        if (fd_ < 0) {
            SetError(error, ErrnoCode(errno));
            return;
        }
        // flock has no time limit of its own; a peer that never lets go must
        // not hang the caller.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                locked_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                SetError(error, ErrnoCode(errno));
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                SetError(error, MakeError(Error::kLockTimeout));
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~WriteLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the flock
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    bool IsLocked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

// Writers make temporaries only while they hold the write lock, so under the
// lock any that are left belong to a writer that died before its rename.
void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() == prefix.size() + kTempSuffixChars && name.substr(0, prefix.size()) == prefix) {
            (void)::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

}  // namespace

bool ProfileFile::Stamp::operator==(const Stamp& other) const {
    if (exists != other.exists) return false;
    if (!exists) return true;
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

ProfileFile::~ProfileFile() {
    if (heldFd_ >= 0) ::close(heldFd_);
}

std::unique_ptr<ProfileFile> ProfileFile::Open(std::string_view fileName, std::error_code* error) {
    std::string full;
    if (fileName.empty()) {
        full = ResolveProfileName(std::nullopt, "").value_or(std::string());
    } else {
        full = tools::Path(fileName).GetFullText();
    }
    if (full.empty()) {
        SetError(error, ErrnoCode(EINVAL));
        return nullptr;
    }
    SetError(error, {});
    return std::unique_ptr<ProfileFile>(new ProfileFile(std::move(full)));
}

bool ProfileFile::IsValidSectionName(std::string_view name) {
    // A header must read back as the same section: no line breaks, and a name
    // that is not empty once trimmed (or "[]" would be no header at all).
    return !HoldsLineBreakOrNul(name) && !tools::Trim(name).empty();
}

bool ProfileFile::IsValidKeyName(std::string_view name) {
    const std::string_view key = tools::Trim(name);
    return !HoldsLineBreakOrNul(name) && !key.empty() && key.find('=') == std::string_view::npos &&
           key.front() != '[' && key.front() != ';';
}

bool ProfileFile::IsValidValue(std::string_view value) {
    return !HoldsLineBreakOrNul(value);
}

void ProfileFile::Invalidate() {
    loaded_ = false;
    lines_.clear();
    sections_.clear();
    if (heldFd_ >= 0) ::close(heldFd_);
    heldFd_ = -1;
    stamp_ = {};
}

ProfileFile::Stamp ProfileFile::StampOf(const struct stat& s) {
    Stamp stamp;
    stamp.exists = true;
    stamp.device = s.st_dev;
    stamp.inode = s.st_ino;
    stamp.size = s.st_size;
    stamp.modified = s.st_mtim;
    stamp.changed = s.st_ctim;
    return stamp;
}

bool ProfileFile::Refresh(std::error_code* error) {
    // O_NONBLOCK keeps a FIFO put in the profile's place from blocking the open.
    const int fd = OpenRaisingFileLimit(
        [this] { return ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
    if (fd < 0) {
        if (errno != ENOENT) {
            // An unreadable file is not an empty one: a write on that copy
            // would replace every setting in it.
            const int why = errno;
            Invalidate();
            SetError(error, ErrnoCode(why));
            return false;
        }
        if (!loaded_ || stamp_.exists) {
            Invalidate();
            loaded_ = true;
        }
        return true;
    }
    struct stat s {};
    const int statFailed = ::fstat(fd, &s) != 0 ? errno : 0;
    if (statFailed != 0 || !S_ISREG(s.st_mode)) {
        const int why = statFailed != 0 ? statFailed : (S_ISDIR(s.st_mode) ? EISDIR : EINVAL);
        ::close(fd);
        Invalidate();
        SetError(error, ErrnoCode(why));
        return false;
    }
    const Stamp now = StampOf(s);
    if (loaded_ && now == stamp_) {
        ::close(fd);
        return true;
    }
    if (static_cast<uint64_t>(s.st_size) > kMaxFileBytes) {
        ::close(fd);
        Invalidate();
        SetError(error, MakeError(Error::kFileTooLarge));
        return false;
    }
    std::string bytes;
    bytes.resize(static_cast<size_t>(s.st_size));
    size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            // The file may have grown since fstat; read on up to the cap.
            if (bytes.size() >= kMaxFileBytes + 1) break;
            bytes.resize(std::min(kMaxFileBytes + 1, bytes.size() + 4096));
        }
        const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int why = errno;
            ::close(fd);
            Invalidate();
            SetError(error, ErrnoCode(why));
            return false;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    if (have > kMaxFileBytes) {
        ::close(fd);
        Invalidate();
        SetError(error, MakeError(Error::kFileTooLarge));
        return false;
    }
    bytes.resize(have);

    Invalidate();
    size_t start = 0;
    while (start < bytes.size()) {
        if (lines_.size() == kMaxLines) {
            ::close(fd);
            Invalidate();
            SetError(error, MakeError(Error::kFileTooLarge));
            return false;
        }
        const size_t end = bytes.find_first_of(kLineEnd, start);
        if (end == std::string::npos) {
            lines_.emplace_back(bytes, start);
            break;
        }
        lines_.emplace_back(bytes, start, end - start);
        start = end + 1;
        if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
    }
    Parse();
    heldFd_ = fd;
    stamp_ = now;
    loaded_ = true;
    return true;
}

void ProfileFile::Parse() {
    sections_.clear();
    for (size_t i = 0; i < lines_.size(); ++i) {
        const ProfileLine line = ParseProfileLine(lines_[i]);
        if (line.kind == ProfileLine::Kind::kSection) {
            sections_.push_back({i, line.name, {}});
        } else if (line.kind == ProfileLine::Kind::kKey && !sections_.empty()) {
            sections_.back().keys.push_back({i, line.name, line.hasValue});
        }
    }
}

const ProfileFile::Section* ProfileFile::FindSection(std::string_view name) const {
    name = tools::Trim(name);
    // With two sections of one name the first one is taken, always. The walk
    // starts at the first section each time, not at the last hit: a profile
    // holds a handful of sections, and a fixed start keeps that pick fixed.
    for (const Section& section : sections_) {
        if (tools::EqualsNoCase(section.name, name)) return &section;
    }
    return nullptr;
}

const ProfileFile::Key* ProfileFile::FindKey(const Section& section, std::string_view name) {
    name = tools::Trim(name);
    for (const Key& key : section.keys) {
        if (tools::EqualsNoCase(key.name, name)) return &key;
    }
    return nullptr;
}

std::optional<std::string> ProfileFile::ReadString(std::string_view section, std::string_view key,
                                                   std::string_view defaultValue, std::error_code* error) {
    SetError(error, {});
    if (!Refresh(error)) return std::nullopt;
    const Section* s = FindSection(section);
    const Key* k = s != nullptr ? FindKey(*s, key) : nullptr;
    if (k == nullptr || !k->hasValue) return std::string(defaultValue);
    return std::string(ParseProfileLine(lines_[k->line]).value);
}

std::optional<std::vector<std::string>> ProfileFile::ListKeys(std::string_view section, std::error_code* error) {
    SetError(error, {});
    if (!Refresh(error)) return std::nullopt;
    const Section* s = FindSection(section);
    if (s == nullptr) return std::nullopt;
    std::vector<std::string> keys;
    keys.reserve(s->keys.size());
    for (const Key& k : s->keys) keys.emplace_back(k.name);
    return keys;
}

std::optional<std::vector<std::string>> ProfileFile::ListSections(std::error_code* error) {
    SetError(error, {});
    if (!Refresh(error)) return std::nullopt;
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const Section& s : sections_) names.emplace_back(s.name);
    return names;
}

bool ProfileFile::WriteString(std::string_view section, std::string_view key, std::string_view value,
                              std::error_code* error) {
    SetError(error, {});
    if (!IsValidSectionName(section) || !IsValidKeyName(key)) {
        SetError(error, MakeError(Error::kBadName));
        return false;
    }
    if (!IsValidValue(value)) {
        SetError(error, MakeError(Error::kBadValue));
        return false;
    }
    WriteLock lock(fileName_, lockWaitMs_, error);
    if (!lock.IsLocked() || !Refresh(error)) return false;

    std::string keyLine = "\t";
    keyLine.append(tools::Trim(key)).append("=").append(value);
    const Section* s = FindSection(section);
    if (s == nullptr) {
        lines_.emplace_back();
        std::string header = "[";
        lines_.push_back(header.append(tools::Trim(section)).append("]"));
        lines_.push_back(keyLine);
    } else if (const Key* k = FindKey(*s, key)) {
        if (lines_[k->line] == keyLine) return true;
        lines_[k->line] = keyLine;
    } else {
        const size_t after = s->keys.empty() ? s->line : s->keys.back().line;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after + 1), keyLine);
    }
    Parse();
    return WriteBack(error);
}

bool ProfileFile::RemoveKey(std::string_view section, std::string_view key, std::error_code* error) {
    SetError(error, {});
    WriteLock lock(fileName_, lockWaitMs_, error);
    if (!lock.IsLocked() || !Refresh(error)) return false;
    const Section* s = FindSection(section);
    const Key* k = s != nullptr ? FindKey(*s, key) : nullptr;
    if (k == nullptr) return true;

    const size_t header = s->line;
    const bool lastKey = s->keys.size() == 1;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(k->line));
    if (lastKey) {
        size_t first = header;
        if (first > 0 && lines_[first - 1].empty()) --first;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(first),
                     lines_.begin() + static_cast<std::ptrdiff_t>(header + 1));
    }
    Parse();
    return WriteBack(error);
}

bool ProfileFile::WriteBack(std::error_code* error) {
    const size_t slash = fileName_.rfind('/');
    const std::string folder = fileName_.substr(0, slash == 0 ? 1 : slash);
    std::string tempPrefix = ".";
    tempPrefix.append(fileName_, slash + 1).append(".");
    const std::string tempPattern = folder + (folder == "/" ? "" : "/") + tempPrefix + "XXXXXX";
    RemoveStaleTemporaries(folder, tempPrefix);

    std::string bytes;
    for (const std::string& line : lines_) {
        bytes += line;
        bytes += kLineEnd;
    }

    // mkostemp creates the file 0600; an existing profile's mode (and owner,
    // when we may) is put on it before any byte is written.
    // A failed mkostemp may leave its tried name in the pattern: each try starts afresh.
    std::string temp;
    const int fd = OpenRaisingFileLimit([&] {
        temp = tempPattern;
        return ::mkostemp(temp.data(), O_CLOEXEC);
    });
    bool ok = fd >= 0;
    int why = ok ? 0 : errno;
    if (ok && stamp_.exists && heldFd_ >= 0) {
        struct stat old {};
        if (::fstat(heldFd_, &old) == 0) {
            if (::fchmod(fd, old.st_mode & 0777) != 0) ok = false, why = errno;
            if (ok && ::geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0) &&
                ::fchown(fd, old.st_uid, old.st_gid) != 0) {
                ok = false, why = errno;
            }
        }
    }
    if (ok && !tools::WriteAll(fd, bytes)) ok = false, why = errno;
    if (ok && ::fsync(fd) != 0) ok = false, why = errno;
    if (ok && ::rename(temp.c_str(), fileName_.c_str()) != 0) ok = false, why = errno;
    if (!ok) {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
        }
        // The copy holds the change that did not reach the file.
        Invalidate();
        SetError(error, ErrnoCode(why));
        return false;
    }
    // The rename is durable only once the folder is synced.
    (void)tools::SyncPath(folder);
    struct stat s {};
    if (::fstat(fd, &s) != 0) {
        ::close(fd);
        Invalidate();
        return true;  // written; the next operation reads it again
    }
    if (heldFd_ >= 0) ::close(heldFd_);
    heldFd_ = fd;
    stamp_ = StampOf(s);
    loaded_ = true;
    return true;
}

int ProfileFile::ReadBool(std::string_view section, std::string_view key, int defaultValue) {
    std::optional<std::string> value = ReadString(section, key);
    if (!value) return defaultValue;
    const std::string_view text = tools::Trim(std::string_view(*value).substr(0, kBoolValueChars));
    // A profile knows the short words only.
    if (tools::EqualsNoCase(text, "true") || tools::EqualsNoCase(text, "false")) return defaultValue;
    const std::optional<bool> flag = tools::ParseBool(text);
    return flag ? static_cast<int>(*flag) : defaultValue;
}

bool ProfileFile::WriteBool(std::string_view section, std::string_view key, bool value, std::error_code* error) {
    return WriteString(section, key, value ? "1" : "0", error);
}

int ProfileFile::ReadChoice(std::string_view section, std::string_view key, int first,
                            std::span<const std::string_view> texts, int defaultValue) {
    std::optional<std::string> value = ReadString(section, key);
    if (!value) return defaultValue;
    const std::string_view text = tools::Trim(std::string_view(*value).substr(0, kChoiceValueChars));
    for (size_t i = 0; i < texts.size(); ++i) {
        if (tools::EqualsNoCase(text, texts[i])) return first + static_cast<int>(i);
    }
    return defaultValue;
}

bool ProfileFile::WriteChoice(std::string_view section, std::string_view key, int number, int first,
                              std::span<const std::string_view> texts, std::error_code* error) {
    const int64_t index = int64_t{number} - first;
    if (index < 0 || index >= static_cast<int64_t>(texts.size())) {
        SetError(error, ErrnoCode(EINVAL));
        return false;
    }
    return WriteString(section, key, texts[static_cast<size_t>(index)], error);
}

size_t PackNameList(const std::vector<std::string>& names, char* buffer, size_t size) {
    if (size == 0) {
        size_t needed = 1;
        for (const std::string& name : names) needed += name.empty() ? 0 : name.size() + 1;
        return needed;
    }
    size_t at = 0;
    for (const std::string& name : names) {
        // An empty name would end the list early.
        if (name.empty() || at + name.size() + 1 > size - 1) continue;  // keeps room for the closing NUL
        std::copy(name.begin(), name.end(), buffer + at);
        at += name.size();
        buffer[at++] = '\0';
    }
    buffer[at++] = '\0';
    return at;
}

}  // namespace os2

/*
 * Takes group and other permission bits off single paths through an open descriptor, and walks a
 * folder tree doing so for what it finds. The walk treats a folder before its entries, passes over
 * what it cannot open or stat, and sums the changes.
 */
#include "platform/tools/private_modes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

bool MakePrivate(const std::string& path) {
    // Opened without following a link, changed through the descriptor: the
    // checked file is the changed one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool changed = false;
    // A mode that is already narrow, such as 0600, leaves changed false, so the tree's sum counts
    // real changes only.
    if (::fstat(fd, &info) == 0 && (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) != 0) {
        // 0644 becomes 0600 and 0755 becomes 0700; set-id and sticky bits go as well.
        changed = ::fchmod(fd, info.st_mode & 0700) == 0;
    }
    ::close(fd);
    return changed;
}

std::size_t MakeTreePrivate(const std::string& folder, int depth) {
    std::size_t changed = MakePrivate(folder) ? 1 : 0;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return changed;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            // At depth 0 a subfolder is left out altogether, its own mode included.
            if (depth > 0) changed += MakeTreePrivate(path, depth - 1);
        } else if (S_ISREG(info.st_mode) && MakePrivate(path)) {
            ++changed;
        }
    }
    ::closedir(dir);
    return changed;
}

}  // namespace tools

/*
 * Words errno values in English and asks statvfs which limit of a file system is reached.
 * SystemErrorText is a plain table lookup. FileErrorText builds on FullDiskText, which builds on
 * UsedUpText; along that chain an empty string means there is nothing to add, and the caller falls
 * back to its own text.
 */
#include "platform/tools/system_error_text.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

namespace tools {
namespace {

struct ErrorWords {
    int number;
    const char* text;
};

constexpr ErrorWords kWords[] = {
    {0, "no further reason was given"},
    {EACCES, "permission denied"},
    {EPERM, "the operation is not permitted"},
    {ENOENT, "no such file or folder"},
    {ENOTDIR, "a part of the path is not a folder"},
    {EISDIR, "the path names a folder"},
    {EEXIST, "the file already exists"},
    {ENOSPC, "no space left on the device"},
    {EDQUOT, "the disk quota is used up"},
    {EROFS, "the file system is read-only"},
    {EIO, "an input or output error"},
    {EFBIG, "the file is too large"},
    {ENAMETOOLONG, "the name is too long"},
    {ELOOP, "too many links in the path"},
    {EMFILE, "too many open files"},
    {ENFILE, "too many open files in the system"},
    {EBUSY, "the file is in use"},
    {ETXTBSY, "the file is in use"},
    {EXDEV, "the target is on another file system"},
    {ENOTEMPTY, "the folder is not empty"},
    {EINVAL, "the file does not allow this"},
    {ENOMEM, "not enough memory"},
};

}  // namespace

// The table is searched in order, and a number without an entry is put into the text itself, as in
// "system error 200".
std::string SystemErrorText(int number) {
    for (const ErrorWords& words : kWords) {
        if (words.number == number) return words.text;
    }
    return "system error " + std::to_string(number);
}

std::string UsedUpText(const std::string& path) {
    // A file that is not there yet is made in its folder.
    struct statvfs space {};
    bool known = statvfs(path.c_str(), &space) == 0;
    if (!known) {
        const size_t slash = path.rfind('/');
        // "a.txt" is looked up in ".", "/a.txt" in "/" and "/x/a.txt" in "/x".
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        known = statvfs(folder.c_str(), &space) == 0;
    }
    if (!known) return {};
    // A file system may report 0 inodes in total when it has no fixed number, so a free count of 0
    // means something only beside a total above 0.
    if (space.f_files > 0 && space.f_favail == 0) return "the disk has no free inodes left (no file can be made there)";
    if (space.f_blocks > 0 && space.f_bavail == 0) return "the disk is full";
    return {};
}

std::string FullDiskText(int number, const std::string& path) {
    if (number == EDQUOT) return "the disk quota is used up";
    if (number != ENOSPC) return {};
    const std::string used_up = UsedUpText(path);
    // The system did report ENOSPC, so the general wording stands even when statvfs fails or finds
    // space again.
    return used_up.empty() ? "the disk is full" : used_up;
}

// The number comes by value, so a statvfs call that changes errno on the way does not alter the
// text.
std::string FileErrorText(int number, const std::string& path) {
    const std::string full = FullDiskText(number, path);
    return full.empty() ? std::string(std::strerror(number)) : full + " (" + std::strerror(number) + ")";
}

}  // namespace tools

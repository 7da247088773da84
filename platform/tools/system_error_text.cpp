#include "platform/tools/system_error_text.h"

#include <cerrno>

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

std::string SystemErrorText(int number) {
    for (const ErrorWords& words : kWords) {
        if (words.number == number) return words.text;
    }
    return "system error " + std::to_string(number);
}

}  // namespace tools

/*
 * Turns write, open and fsync into calls with one final answer: all bytes handed to the
 * descriptor, or the path synced, else an error.
 */
#include "platform/tools/descriptor_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tools {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

int SyncPath(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    // The result is taken before close, which may change errno.
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

}  // namespace tools

// Writes and syncs that finish what one system call may leave half done.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// Writes every byte to fd, going on after short writes and EINTR. False,
// with errno set, on failure.
[[nodiscard]] bool WriteAll(int fd, std::string_view bytes);

// fsync of the file or folder at path, opened read-only (for a folder: makes
// a rename or a new entry in it durable). 0, or an errno value.
[[nodiscard]] int SyncPath(const std::string& path);

}  // namespace tools

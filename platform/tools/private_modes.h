// Keeping a user's own files private: a folder 0700, a file 0600 at most.
// Only what the user owns is changed, and a symbolic link never leads the
// change elsewhere.
#pragma once

#include <cstddef>
#include <string>

namespace tools {

// Takes the group and other bits off path (a folder or a regular file the
// user owns, not a link); true when it had any.
bool MakePrivate(const std::string& path);

// MakePrivate on folder, its files and, down to depth more levels, its
// folders; how many had wider modes.
std::size_t MakeTreePrivate(const std::string& folder, int depth);

}  // namespace tools

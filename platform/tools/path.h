// Paths and whole-file operations of the tools layer: full path texts, the
// folder for temporary files and fresh names in it, delete, move and copy.
// Ordinary failures (missing file, no room, no rights) are reported through
// the result and an optional error code; nothing here throws for them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tools {

class Path {
public:
    Path() = default;
    explicit Path(std::string_view text) : text_(text) {}

    const std::string& GetText() const { return text_; }
    bool IsEmpty() const { return text_.empty(); }

    // Absolute and normalised: "." and ".." folded, no doubled or trailing
    // "/"; links are not resolved. Empty for an empty path, a path holding a
    // NUL, or when the current folder cannot be read.
    std::string GetFullText() const;

    // This path with "/" and `name` behind it.
    Path Append(std::string_view name) const;
    // The folder part ("" when there is none).
    Path GetParent() const;
    // The last name ("" when the path ends in "/").
    std::string GetFileName() const;

    friend bool operator==(const Path&, const Path&) = default;

private:
    std::string text_;
};

bool Exists(const Path& path);
bool IsDirectory(const Path& path);

// Every operation below fails with EINVAL for a path holding a NUL, so a
// name cut short by the system can never reach another file.

// Creates the folder and the folders above it; true when it exists afterwards.
[[nodiscard]] bool CreateDirectories(const Path& path, std::error_code* error = nullptr);

// Deletes a file (not a folder).
[[nodiscard]] bool DeleteFile(const Path& path, std::error_code* error = nullptr);

// Copies the content of a regular file. The copy is written beside `to` under
// a fresh name, flushed, and then renamed over `to`, so `to` is either left
// as it was or replaced whole. The copy takes the source's permission bits.
[[nodiscard]] bool CopyFile(const Path& from, const Path& to, std::error_code* error = nullptr);

// Renames `from` to `to`, replacing `to`. Across file systems the file is
// copied as CopyFile does and `from` deleted only after the copy succeeded;
// when only that delete fails the result is false but `to` is complete.
[[nodiscard]] bool MoveFile(const Path& from, const Path& to, std::error_code* error = nullptr);

// The folder for temporary files: TMPDIR when it names a folder, else /tmp.
Path GetTempFolder();

// Creates a new empty file (mode 0600) with a fresh name `prefix` + six
// random characters in `folder` and returns its path. The file is created
// exclusively, so the name is reserved for the caller even against other
// processes. The prefix must not hold "/" or NUL.
[[nodiscard]] std::optional<Path> CreateUniqueFile(const Path& folder, std::string_view prefix,
                                                   std::error_code* error = nullptr);
// The same in the folder for temporary files.
std::optional<Path> CreateTempFile(std::string_view prefix = "tw", std::error_code* error = nullptr);

}  // namespace tools

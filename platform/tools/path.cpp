/*
 * Path edits names as text, and the free functions query or change the disk through
 * std::filesystem and POSIX calls. The functions that go to the disk refuse empty paths and paths
 * with a NUL first, and report failures by return value plus an optional error_code. New files
 * come from one helper that creates them under a unique name; CopyFile fills such a file and
 * renames it into place, and MoveFile falls back on CopyFile across filesystems.
 */
#include "platform/tools/path.h"

#include "platform/tools/descriptor_io.h"
#include "platform/tools/unique_descriptor.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {
namespace fs = std::filesystem;

namespace {

using Fd = UniqueDescriptor;

// Returns false so that callers can report and leave in one statement; error may be null.
bool Fail(std::error_code* error, int err) {
    if (error) *error = std::error_code(err, std::generic_category());
    return false;
}

bool Succeed(std::error_code* error) {
    if (error) error->clear();
    return true;
}

// System calls stop at the first NUL, so "a", NUL, "b" would silently act on the file "a".
bool HasNul(const Path& path) { return path.GetText().find('\0') != std::string::npos; }

// Copies everything from `in` to `out`; false with errno set on failure.
bool CopyContent(int in, int out) {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0) return true;
        if (n < 0) {
            // A signal interrupted the read before any data came, so it is simply tried again.
            if (errno == EINTR) continue;
            return false;
        }
        if (!WriteAll(out, std::string_view(buffer.data(), static_cast<size_t>(n)))) return false;
    }
}

// Creates a fresh file `prefix` + six random characters in `folder` with
// O_EXCL and returns it open for writing; -1 with errno set on failure.
int OpenUnique(const Path& folder, std::string_view prefix, std::string* name) {
    // A slash in prefix would place the file outside folder.
    if (folder.IsEmpty() || HasNul(folder) || prefix.find('/') != std::string_view::npos ||
        prefix.find('\0') != std::string_view::npos) {
        errno = EINVAL;
        return -1;
    }
    *name = folder.Append(prefix).GetText() + "XXXXXX";
    // mkostemp replaces the six X in place, so name holds the real path afterwards: folder "/tmp"
    // and prefix "ab" give "/tmp/ab" plus six characters.
    return ::mkostemp(name->data(), O_CLOEXEC);
}

}  // namespace

// ---- Path

std::string Path::GetFullText() const {
    if (text_.empty() || HasNul(*this)) return {};
    std::error_code ec;
    fs::path full = fs::absolute(fs::path(text_), ec);
    if (ec) return {};
    // Works on the text alone: "/a/./b/../c/" becomes "/a/c/", and the loop below drops the last
    // slash. Symbolic links are not followed, so ".." after a link may differ from what the system
    // would resolve.
    std::string text = full.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

Path Path::Append(std::string_view name) const {
    std::string text = text_;
    // "a" and "a/" both give "a/b" for the name "b"; an empty path gives just "b", without turning
    // it into an absolute "/b".
    if (!text.empty() && text.back() != '/') text += '/';
    text += name;
    return Path(text);
}

Path Path::GetParent() const { return Path(fs::path(text_).parent_path().string()); }

// A path ending in a slash has an empty file name.
std::string Path::GetFileName() const { return fs::path(text_).filename().string(); }

// ---- queries

bool Exists(const Path& path) {
    if (path.IsEmpty() || HasNul(path)) return false;
    std::error_code ec;
    // The overload with an error code does not throw on a failed lookup; a path that cannot be
    // examined, or a link to nothing, counts as absent.
    return fs::exists(fs::path(path.GetText()), ec);
}

bool IsDirectory(const Path& path) {
    if (path.IsEmpty() || HasNul(path)) return false;
    std::error_code ec;
    return fs::is_directory(fs::path(path.GetText()), ec);
}

// ---- changes

bool CreateDirectories(const Path& path, std::error_code* error) {
    if (path.IsEmpty() || HasNul(path)) return Fail(error, EINVAL);
    std::error_code ec;
    fs::create_directories(fs::path(path.GetText()), ec);
    if (ec) {
        if (error) *error = ec;
        return false;
    }
    // create_directories is content when the name exists as a plain file.
    if (!IsDirectory(path)) return Fail(error, ENOTDIR);
    return Succeed(error);
}

bool DeleteFile(const Path& path, std::error_code* error) {
    if (path.IsEmpty() || HasNul(path)) return Fail(error, EINVAL);
    if (::unlink(path.GetText().c_str()) != 0) return Fail(error, errno);
    return Succeed(error);
}

// The content goes to a temporary file beside the target and is renamed over it at the end, so
// others see the old target or the complete new one, never a part.
bool CopyFile(const Path& from, const Path& to, std::error_code* error) {
    if (from.IsEmpty() || to.IsEmpty() || HasNul(from) || HasNul(to)) return Fail(error, EINVAL);

    // O_NONBLOCK so that opening a FIFO cannot hang; it is refused below.
    Fd in(::open(from.GetText().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!in.IsValid()) return Fail(error, errno);
    struct stat st {};
    // Asks the open descriptor rather than the path, so the answer holds for the very file that is
    // read, even if the name is changed meanwhile.
    if (::fstat(in.Get(), &st) != 0) return Fail(error, errno);
    if (S_ISDIR(st.st_mode)) return Fail(error, EISDIR);
    if (!S_ISREG(st.st_mode)) return Fail(error, EINVAL);
    const int flags = ::fcntl(in.Get(), F_GETFL);
    // Known to be a regular file now, so the descriptor returns to ordinary blocking reads.
    if (flags < 0 || ::fcntl(in.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Fail(error, errno);

    Path folder = to.GetParent();
    // A bare name such as "b.txt" has an empty parent, which OpenUnique would refuse.
    if (folder.IsEmpty()) folder = Path(".");
    std::string temp_name;
    Fd out(OpenUnique(folder, ".twcopy.", &temp_name));
    if (!out.IsValid()) return Fail(error, errno);
    // From here every failure removes the half-written copy.
    auto abandon = [&](int err) {
        ::unlink(temp_name.c_str());
        return Fail(error, err);
    };
    // errno is evaluated as the argument, before abandon calls unlink, which may overwrite it.
    if (!CopyContent(in.Get(), out.Get())) return abandon(errno);
    // mkostemp makes the file 0600, so the source's permissions are set explicitly; the mask drops
    // the set-user-ID, set-group-ID and sticky bits, so 04755 becomes 0755.
    if (::fchmod(out.Get(), st.st_mode & 0777) != 0) return abandon(errno);
    // Synced before the rename, so that a crash does not leave the target's name on data that
    // never reached the disk.
    if (::fsync(out.Get()) != 0) return abandon(errno);
    // Closed before the rename because a write error may first show here, while the old target is
    // still intact.
    if (!out.Close()) return abandon(errno);
    if (::rename(temp_name.c_str(), to.GetText().c_str()) != 0) return abandon(errno);
    return Succeed(error);
}

bool MoveFile(const Path& from, const Path& to, std::error_code* error) {
    if (from.IsEmpty() || to.IsEmpty() || HasNul(from) || HasNul(to)) return Fail(error, EINVAL);
    if (::rename(from.GetText().c_str(), to.GetText().c_str()) == 0) return Succeed(error);
    // EXDEV means the two paths lie on different filesystems, where rename cannot work; other
    // errors would not be helped by copying.
    if (errno != EXDEV) return Fail(error, errno);
    if (!CopyFile(from, to, error)) return false;
    // The source goes only once the copy is in place. If deleting fails, the result is false
    // although the target exists, and both files remain.
    return DeleteFile(from, error);
}

// ---- temporary files

Path GetTempFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    // An unset or empty TMPDIR, or one that names no directory, falls through to /tmp.
    if (tmpdir && *tmpdir) {
        const Path folder(tmpdir);
        if (IsDirectory(folder)) return folder;
    }
    return Path("/tmp");
}

// The empty file stays on disk after the descriptor is closed, which keeps the name taken until
// the caller uses or deletes it.
std::optional<Path> CreateUniqueFile(const Path& folder, std::string_view prefix, std::error_code* error) {
    std::string pattern;
    Fd fd(OpenUnique(folder, prefix, &pattern));
    if (!fd.IsValid()) {
        Fail(error, errno);
        return std::nullopt;
    }
    if (!fd.Close()) {
        // Saved first, since unlink may change errno.
        const int err = errno;
        ::unlink(pattern.c_str());
        Fail(error, err);
        return std::nullopt;
    }
    Succeed(error);
    return Path(pattern);
}

std::optional<Path> CreateTempFile(std::string_view prefix, std::error_code* error) {
    return CreateUniqueFile(GetTempFolder(), prefix, error);
}

}  // namespace tools

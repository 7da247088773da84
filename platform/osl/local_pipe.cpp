/*
 * Turns a plain pipe name into a socket path inside a private per-user folder, then listens on it
 * or connects to it. Create and Open both go through RuntimeFolder, so the folder is made if
 * missing and checked on every call before a path in it is used; OpenPath takes its path as given
 * and skips that check. A listener lives in fd_, where -1 means not listening: Create fills it,
 * Accept needs it and Close resets it. A connected socket reaches the caller only after the user
 * check, when one is asked for, has passed.
 */
#include "platform/osl/local_pipe.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace osl {

namespace {

constexpr const char* kFolderName = "quorvel";

int FillAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The terminating NUL must fit too: with the 108 bytes Linux gives sun_path, a path of 107
    // characters is taken and one of 108 is refused rather than cut short.
    if (path.size() >= sizeof address.sun_path) return ENAMETOOLONG;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return 0;
}

int MakeAddress(std::string_view name, sockaddr_un& address, std::string& path) {
    if (!LocalPipe::IsValidName(name)) return EINVAL;
    std::string folder;
    if (const int error = LocalPipe::RuntimeFolder(folder); error != 0) return error;
    path = folder + "/" + std::string(name);
    return FillAddress(path, address);
}

}  // namespace

LocalPipe::~LocalPipe() { Close(); }

int LocalPipe::RuntimeFolder(std::string& folder) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        folder = std::string(runtime) + "/" + kFolderName;
    } else {
        folder = "/tmp/" + std::string(kFolderName) + "-" + std::to_string(::getuid());
    }
    // A folder left by an earlier call is fine here; the checks below decide whether it can be
    // used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    struct stat info {};
    // lstat does not follow a symbolic link, so a link at this path fails the directory test
    // instead of passing for its target.
    if (::lstat(folder.c_str(), &info) != 0) return errno;
    // Any permission bit for group or others refuses the folder: 0750 & 0077 leaves 0050, while
    // 0700 leaves 0.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 0077) != 0) return EPERM;
    return 0;
}

bool LocalPipe::IsValidName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

int LocalPipe::Create(std::string_view name, bool checkUser) {
    if (fd_ >= 0) return EBUSY;
    sockaddr_un address;
    std::string path;
    if (const int error = MakeAddress(name, address, path); error != 0) return error;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    ::unlink(path.c_str());
    // The socket is made 0600 from the start, never briefly open to others.
    const mode_t old = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    ::umask(old);
    if (bound != 0 || ::listen(fd, 16) != 0) {
        // After a failed bind, listen never ran and the saved error counts; otherwise errno is
        // listen's, read before close can change it.
        const int error = bound != 0 ? bindError : errno;
        ::close(fd);
        return error;
    }
    fd_ = fd;
    // Kept so that Close removes the same file even if the environment names another folder by
    // then.
    path_ = std::move(path);
    checkUser_ = checkUser;
    return 0;
}

int LocalPipe::Accept(StreamSocket& client) {
    if (fd_ < 0) return EBADF;
    for (;;) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // A signal, or a client that left before it was accepted, concerns no usable
            // connection, so the wait goes on.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return errno;
        }
        StreamSocket socket(fd);
        if (checkUser_) {
            uid_t user = 0;
            // A peer whose user cannot be read is refused like a foreign one.
            if (socket.PeerUser(user) != 0 || user != ::geteuid()) return EACCES;
        }
        client = std::move(socket);
        return 0;
    }
}

void LocalPipe::Close() {
    // A repeated Close, such as the destructor's, stops here and so cannot unlink a socket that
    // another listener has since made at the path.
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
    ::unlink(path_.c_str());
}

int LocalPipe::Open(std::string_view name, bool checkUser, StreamSocket& out) {
    if (!IsValidName(name)) return EINVAL;
    std::string folder;
    if (const int error = RuntimeFolder(folder); error != 0) return error;
    StreamSocket socket;
    if (const int error = OpenPath(folder + "/" + std::string(name), socket); error != 0) return error;
    if (checkUser) {
        uid_t user = 0;
        if (socket.PeerUser(user) != 0 || user != ::geteuid()) return EACCES;
    }
    out = std::move(socket);
    return 0;
}

int LocalPipe::OpenPath(const std::string& path, StreamSocket& out) {
    sockaddr_un address;
    if (const int error = FillAddress(path, address); error != 0) return error;
    StreamSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.IsValid()) return errno;
    int result;
    do {
        result = ::connect(socket.Descriptor(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return errno;
    out = std::move(socket);
    return 0;
}

}  // namespace osl

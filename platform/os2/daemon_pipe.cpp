/*
 * Connects a user's daemon manager with its clients over local sockets and checks by user id who
 * is at the other end. The manager calls Create and then Accept for each client; a client calls
 * Open, or OpenForUser when the manager may run as someone else. Both sides derive the socket name
 * through PipeName, so they meet on the same one. The folder patterns are shared state behind a
 * mutex. The last two functions bound how long a read or write may wait.
 */
#include "platform/os2/daemon_pipe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <utility>

namespace os2 {

namespace {

const std::vector<std::string> kDefaultPatterns{"/run/user/%u/quorvel", "/tmp/quorvel-%u"};

std::mutex g_patternLock;
std::vector<std::string> g_patterns;  // guarded by g_patternLock; empty: the default

// Returns a copy, so the search through the file system runs without holding the lock.
std::vector<std::string> Patterns() {
    std::lock_guard<std::mutex> hold(g_patternLock);
    return g_patterns.empty() ? kDefaultPatterns : g_patterns;
}

// For user 1000, "/tmp/quorvel-%u" becomes "/tmp/quorvel-1000". A percent sign not followed by u
// is copied as it stands.
std::string Fill(const std::string& pattern, uid_t user) {
    std::string folder;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'u') {
            folder += std::to_string(user);
            ++i;
        } else {
            folder += pattern[i];
        }
    }
    return folder;
}

bool IsPeer(const osl::StreamSocket& socket, uid_t expected) {
    uid_t user = 0;
    return socket.PeerUser(user) == 0 && user == expected;
}

}  // namespace

// The short name is tested by itself because the joined name is never empty, thanks to the prefix.
std::string DaemonPipe::PipeName(std::string_view shortName) {
    std::string name = std::string(kPrefix) + std::string(shortName);
    return !shortName.empty() && osl::LocalPipe::IsValidName(name) ? name : std::string();
}

int DaemonPipe::Create(std::string_view shortName) {
    const std::string name = PipeName(shortName);
    if (name.empty()) return EINVAL;
    // The peer check is ours: root may talk to the manager too.
    return pipe_.Create(name, false);
}

int DaemonPipe::Accept(osl::StreamSocket& client) {
    // The connection is accepted into a local socket, so client is assigned only once the peer has
    // passed the check.
    osl::StreamSocket peer;
    if (const int error = pipe_.Accept(peer); error != 0) return error;
    uid_t user = 0;
    if (peer.PeerUser(user) != 0 || (user != ::geteuid() && user != 0)) return EACCES;  // peer closes here
    client = std::move(peer);
    return 0;
}

int DaemonPipe::Open(std::string_view shortName, osl::StreamSocket& out) {
    const std::string name = PipeName(shortName);
    if (name.empty()) return EINVAL;
    return osl::LocalPipe::Open(name, true, out);
}

int DaemonPipe::OpenForUser(std::string_view shortName, uid_t user, osl::StreamSocket& out) {
    if (user == ::geteuid()) return Open(shortName, out);
    if (::geteuid() != 0) return EPERM;
    const std::string name = PipeName(shortName);
    if (name.empty()) return EINVAL;
    std::string folder;
    if (const int error = FindUserRuntimeFolder(user, folder); error != 0) return error;
    osl::StreamSocket socket;
    if (const int error = osl::LocalPipe::OpenPath(folder + "/" + name, socket); error != 0) return error;
    if (!IsPeer(socket, user)) return EACCES;
    out = std::move(socket);
    return 0;
}

int FindUserRuntimeFolder(uid_t user, std::string& folder) {
    for (const std::string& pattern : Patterns()) {
        const std::string candidate = Fill(pattern, user);
        struct stat info {};
        // lstat does not follow links, so a symbolic link fails the directory test below even if
        // it points to a suitable folder.
        if (::lstat(candidate.c_str(), &info) != 0) continue;
        // Any group or other permission bit rules the folder out: 0700 passes, while 0750 leaves
        // 0050 and the next pattern is tried.
        if (S_ISDIR(info.st_mode) && info.st_uid == user && (info.st_mode & 0077) == 0) {
            folder = candidate;
            return 0;
        }
    }
    return ENOENT;
}

void SetUserRuntimeFolderPatterns(std::vector<std::string> patterns) {
    std::lock_guard<std::mutex> hold(g_patternLock);
    g_patterns = std::move(patterns);
}

size_t ReadWithin(osl::StreamSocket& socket, void* buffer, size_t n, int limitMs) {
    if (limitMs == osl::StreamSocket::kNoLimit) return socket.Read(buffer, n);
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole read: with a limit of 100 ms, a first piece after 60 ms leaves
    // about 40 ms for the rest.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limitMs);
    auto* p = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < n && socket.IsValid()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) break;
        pollfd wait{socket.Descriptor(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        // MSG_DONTWAIT keeps recv from blocking past the deadline if the data poll reported is no
        // longer there; the loop then waits again.
        const ssize_t got = ::recv(socket.Descriptor(), p + done, n - done, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero means the peer has closed its end; the bytes read so far are still counted in the
        // return value.
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

int SetWriteLimit(osl::StreamSocket& socket, int limitMs) {
    // A zeroed timeval means no timeout, as kNoLimit needs. A limit of 1500 becomes 1 second and
    // 500000 microseconds.
    timeval limit{};
    if (limitMs != osl::StreamSocket::kNoLimit) {
        limit.tv_sec = limitMs / 1000;
        limit.tv_usec = (limitMs % 1000) * 1000;
    }
    return ::setsockopt(socket.Descriptor(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0 ? 0 : errno;
}

}  // namespace os2

// The daemon manager's pipe: a local stream socket "PAL_PIPE_<short name>"
// in the runtime folder of the user the manager runs as (0600, in a 0700
// folder; see osl::LocalPipe).
//
// Who may talk to the manager: its own user and root. The listening end
// closes any other peer unanswered (SO_PEERCRED); a client end makes sure
// the peer is the user whose folder it found. A process of the manager's
// user finds the pipe in its own runtime folder; root, which has a folder
// of its own, looks for the manager's user's folder (FindUserRuntimeFolder).
#pragma once

#include "platform/osl/local_pipe.h"
#include "platform/osl/stream_socket.h"

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace os2 {

class DaemonPipe {
public:
    static constexpr std::string_view kPrefix = "PAL_PIPE_";

    DaemonPipe() = default;
    DaemonPipe(const DaemonPipe&) = delete;
    DaemonPipe& operator=(const DaemonPipe&) = delete;

    // "PAL_PIPE_" and the short name; empty when that is no valid pipe name.
    static std::string PipeName(std::string_view shortName);

    // Listens on the pipe in the caller's runtime folder (a stale socket of
    // that name is replaced). 0, or an errno value.
    [[nodiscard]] int Create(std::string_view shortName);
    // Waits for the next client. A peer of another user than this process's
    // or root is closed unanswered: EACCES. 0, or another errno value.
    [[nodiscard]] int Accept(osl::StreamSocket& client);
    // Ends the listening; the socket file goes.
    void Close() { pipe_.Close(); }

    // Connects to the pipe of a manager running as the caller's own user.
    // 0, or an errno value (ENOENT or ECONNREFUSED: nobody listens).
    [[nodiscard]] static int Open(std::string_view shortName, osl::StreamSocket& out);
    // Connects to the pipe of a manager running as user; for another user
    // than the caller only root may (EPERM otherwise).
    [[nodiscard]] static int OpenForUser(std::string_view shortName, uid_t user, osl::StreamSocket& out);

private:
    osl::LocalPipe pipe_;
};

// The runtime folder of another user, as root finds it: the first of the
// folder patterns ("%u" stands for the user id) that is a folder owned by
// the user that nobody else may enter. 0, or ENOENT when there is none.
[[nodiscard]] int FindUserRuntimeFolder(uid_t user, std::string& folder);
// The patterns looked at; empty restores the default
// ("/run/user/%u/quorvel", "/tmp/quorvel-%u", where the runtime folder of a
// process of that user lies).
void SetUserRuntimeFolderPatterns(std::vector<std::string> patterns);

// Reads exactly n bytes, waiting at most limitMs in all for them
// (osl::StreamSocket::kNoLimit: as long as it takes); how many came.
size_t ReadWithin(osl::StreamSocket& socket, void* buffer, size_t n, int limitMs);
// Bounds how long a write waits for a peer that takes nothing: a write that
// runs out returns short. 0, or an errno value.
[[nodiscard]] int SetWriteLimit(osl::StreamSocket& socket, int limitMs);

}  // namespace os2

// A connection on the daemon manager's pipe and the moving of messages over
// it. A client end (mode 0) talks to the manager; the listening end (mode 1)
// hands out one accepted connection (mode 2) per client.
//
// Client ends are kept for reuse: closing one puts it in the process's pool
// of idle connections, and the next open of the same name takes it back if
// the manager has not hung up on it meanwhile.
//
// Waiting: a client end waits as long as it takes for the first byte of a
// message (a daemon's next request from the manager may come whenever it
// likes), except where a reply is awaited on a daemon's connection
// (ReceiveDaemonReply). Once a message has begun, the rest of it must come
// within the time limit, and no write waits longer than that for the peer.
// A connection the manager accepted must bring each whole message within
// the time limit from the moment the manager waits for it. Running out
// counts as a pipe failure and drops the pipe.
#pragma once

#include "daemons/manager/DaemonMessage.h"
#include "platform/os2/daemon_pipe.h"
#include "platform/osl/stream_socket.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

inline constexpr std::string_view kManagerPipeName = "qdaemon";

class PipeConnection {
public:
    enum Mode : uint32_t {
        kClientEnd = 0,
        kServerEnd = 1,
        kAccepted = 2,
    };
    static constexpr size_t kMaxShortName = 511;
    static constexpr int kDefaultTimeLimitMs = 10000;

    PipeConnection(Mode mode, std::string shortName);
    PipeConnection(const PipeConnection&) = delete;
    PipeConnection& operator=(const PipeConnection&) = delete;

    // A connection over a socket connected already (the daemon skeleton's,
    // tests).
    static std::unique_ptr<PipeConnection> Adopt(osl::StreamSocket socket, Mode mode, std::string shortName);

    Mode GetMode() const { return mode_; }
    const std::string& GetShortName() const { return shortName_; }
    bool HasPipe() const { return socket_.IsValid() || listening_; }
    // A client end that stays with its peer: a failed send does not open a
    // new connection (a registered daemon's connection belongs to the
    // manager, and a new one would not).
    void KeepPeer() { reconnects_ = false; }
    // Wakes a read blocked on the connection from another thread; the read
    // fails and drops the pipe.
    void Shutdown();

    // How long the rest of a begun message, a write, and an awaited reply
    // may take (a process-wide setting).
    static int GetTimeLimitMs();
    static void SetTimeLimitMs(int ms);

private:
    friend std::unique_ptr<PipeConnection> OpenPipeConnection(std::string_view shortName, uint32_t mode);
    friend std::unique_ptr<PipeConnection> AcceptPipeConnection(PipeConnection& server);
    friend uint32_t SendDaemonMessage(PipeConnection* connection, const DaemonMessage& message);
    friend uint32_t ReceiveDaemonMessage(PipeConnection* connection, std::unique_ptr<DaemonMessage>& out);
    friend uint32_t ReceiveDaemonReply(PipeConnection* connection, std::unique_ptr<DaemonMessage>& out);

    // The first byte within firstByteMs; the rest within the time limit,
    // counted from the first byte, or from the call when wholeWithinLimit.
    uint32_t Receive(std::unique_ptr<DaemonMessage>& out, int firstByteMs, bool wholeWithinLimit);
    // Closes the pipe; the connection object stays.
    void DropPipe();
    void TakeSocket(osl::StreamSocket socket);
    bool IsIdleAndAlive() const;

    const Mode mode_;
    const std::string shortName_;
    // Reads and writes run on the one thread that uses the connection;
    // releasing or replacing the descriptor also holds socketLock_, so a
    // Shutdown from another thread never meets a descriptor being reused.
    std::mutex socketLock_;
    osl::StreamSocket socket_;
    os2::DaemonPipe listener_;  // the listening end's
    bool listening_ = false;
    bool reconnects_ = true;
};

// A connection of mode 0 (client end) or 1 (listening end) on the pipe of
// the short name, or null: a short name of more than kMaxShortName
// characters, another mode, or no manager listening (mode 0). An idle
// pooled connection of that mode and name is taken first.
std::unique_ptr<PipeConnection> OpenPipeConnection(std::string_view shortName, uint32_t mode);
// Waits for the next client of a listening end; null when the listening
// fails or ends. Peers of other users are closed unanswered and skipped.
std::unique_ptr<PipeConnection> AcceptPipeConnection(PipeConnection& server);
// Frees an accepted connection, a listening end or one without its pipe;
// puts any other (a client end) at the head of the idle pool.
void ClosePipeConnection(std::unique_ptr<PipeConnection> connection);
// Forgets every idle pooled connection.
void ClearPipeConnectionPool();

// kResultDone, kResultPipeFailed, or kResultMalformed (nothing sent) for a
// message the receiver would refuse. A client end whose header cannot be
// written opens a new connection to the same name once and tries again.
[[nodiscard]] uint32_t SendDaemonMessage(PipeConnection* connection, const DaemonMessage& message);
// kResultDone with a new message in out; kResultPipeFailed for a failed,
// short or late read (on a connection the manager accepted, a message
// not complete within the time limit is late); kResultMalformed for bytes that are no message. On
// failure out is empty and the pipe is dropped: what follows a bad message
// cannot be trusted to start a new one.
[[nodiscard]] uint32_t ReceiveDaemonMessage(PipeConnection* connection, std::unique_ptr<DaemonMessage>& out);
// The same for a reply awaited on a daemon's connection: its first byte,
// too, must come within the time limit.
[[nodiscard]] uint32_t ReceiveDaemonReply(PipeConnection* connection, std::unique_ptr<DaemonMessage>& out);

// The user whose runtime folder holds the manager's pipe, as a client finds
// it: the caller's own user; for root the daemon profile's "ManagerUser"
// (a user name, in section "qdaemon"), else the profile file's owner, else
// root itself.
uid_t GetManagerUser();
// The manager's user as the daemon profile names it, whoever asks: its
// "ManagerUser", else the profile file's owner; the caller's own user when
// there is no profile file; kNoUser for a name that names nobody.
inline constexpr uid_t kNoUser = static_cast<uid_t>(-1);
uid_t GetProfileManagerUser();

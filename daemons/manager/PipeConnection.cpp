/*
 * Connects programs to the manager's pipe and moves whole messages over it. OpenPipeConnection
 * gives a client end, pooled or new, or a listening end whose peers come through
 * AcceptPipeConnection; ClosePipeConnection puts client ends that still have a pipe back into the
 * pool. SendDaemonMessage writes a header and a payload, Receive reads them in the same order
 * under a time limit, and a transfer that fails part-way drops the pipe. socketLock_ guards
 * replacing, closing and shutting down the socket, while reads and writes run without it.
 */
#include "daemons/manager/PipeConnection.h"

#include "daemons/manager/DaemonProfileOps.h"
#include "platform/os2/profile_file.h"
#include "platform/os2/profile_name.h"
#include "platform/tools/diagnostics.h"

#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::string_view kComponent = "qdaemon pipe";
constexpr std::string_view kManagerSection = "qdaemon";
constexpr std::string_view kManagerUserKey = "ManagerUser";
constexpr int kAcceptPauseMs = 100;

std::atomic<int> g_timeLimitMs{PipeConnection::kDefaultTimeLimitMs};

// The idle client ends, newest first.
struct Pool {
    std::mutex lock;
    std::list<std::unique_ptr<PipeConnection>> idle;  // guarded by lock
};

Pool& GetPool() {
    static Pool pool;
    return pool;
}

// An unknown name and a failed lookup both give kNoUser, including an entry too large for the
// 16384-byte buffer.
uid_t UserNamed(const std::string& name) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return kNoUser;
    }
    return found->pw_uid;
}

}  // namespace

PipeConnection::PipeConnection(Mode mode, std::string shortName) : mode_(mode), shortName_(std::move(shortName)) {}

// The write limit is set once, from the time limit of the moment; a later SetTimeLimitMs changes
// the waits of Receive but is not passed on to this socket.
std::unique_ptr<PipeConnection> PipeConnection::Adopt(osl::StreamSocket socket, Mode mode, std::string shortName) {
    auto connection = std::make_unique<PipeConnection>(mode, std::move(shortName));
    connection->TakeSocket(std::move(socket));
    (void)os2::SetWriteLimit(connection->socket_, GetTimeLimitMs());
    return connection;
}

int PipeConnection::GetTimeLimitMs() {
    return g_timeLimitMs.load();
}

void PipeConnection::SetTimeLimitMs(int ms) {
    // Zero or a negative number brings back the default rather than removing the limit.
    g_timeLimitMs.store(ms > 0 ? ms : kDefaultTimeLimitMs);
}

void PipeConnection::Shutdown() {
    // Receive reads without this lock, so a blocked read does not hold up the shutdown meant to
    // wake it.
    std::lock_guard<std::mutex> hold(socketLock_);
    socket_.Shutdown();
}

void PipeConnection::TakeSocket(osl::StreamSocket socket) {
    std::lock_guard<std::mutex> hold(socketLock_);
    socket_ = std::move(socket);
}

void PipeConnection::DropPipe() {
    {
        // Under the lock, a Shutdown from another thread cannot meet a descriptor that is half
        // closed or already reused.
        std::lock_guard<std::mutex> hold(socketLock_);
        socket_.Close();
    }
    if (listening_) {
        listener_.Close();
        listening_ = false;
    }
}

bool PipeConnection::IsIdleAndAlive() const {
    if (!socket_.IsValid()) return false;
    // An idle connection has nothing to read; readable means the manager
    // hung up (or sent what nobody asked for).
    pollfd probe{socket_.Descriptor(), POLLIN, 0};
    // Zero from poll means no data and no hang-up, and the timeout of 0 keeps it from waiting. An
    // error counts as not alive.
    return ::poll(&probe, 1, 0) == 0;
}

// Finds the manager's user in falling order: the name in the profile, the owner of the profile
// file, the caller's own user. A name that is set but unknown gives kNoUser and does not fall
// through to the owner.
uid_t GetProfileManagerUser() {
    std::string fileName;
    if (const DaemonProfile* profile = GetDaemonProfile(); profile != nullptr) {
        fileName = profile->GetFileName();
    } else if (auto resolved = os2::ResolveProfileName(std::nullopt, kDaemonProfileName); resolved) {
        fileName = *resolved;
    }
    if (fileName.empty()) return ::geteuid();
    if (auto file = os2::ProfileFile::Open(fileName); file != nullptr) {
        const std::optional<std::string> name = file->ReadString(kManagerSection, kManagerUserKey);
        if (name && !name->empty()) {
            const uid_t user = UserNamed(*name);
            if (user == kNoUser) {
                tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                                "the manager's user \"" + *name + "\" is unknown");
            }
            return user;
        }
    }
    struct stat info {};
    return ::stat(fileName.c_str(), &info) == 0 ? info.st_uid : ::geteuid();
}

uid_t GetManagerUser() {
    if (::geteuid() != 0) return ::geteuid();
    const uid_t user = GetProfileManagerUser();
    // An unknown name: root looks in its own folder.
    return user == kNoUser ? 0 : user;
}

// Searches the pool, newest end first, then connects anew. A matching end that is dead is
// discarded on the way, and a live one leaves the pool, so two callers never share one. Listening
// ends are never pooled, so a request for one finds nothing there.
std::unique_ptr<PipeConnection> OpenPipeConnection(std::string_view shortName, uint32_t mode) {
    if (shortName.size() > PipeConnection::kMaxShortName) return nullptr;
    if (mode != PipeConnection::kClientEnd && mode != PipeConnection::kServerEnd) return nullptr;
    {
        Pool& pool = GetPool();
        std::lock_guard<std::mutex> hold(pool.lock);
        for (auto it = pool.idle.begin(); it != pool.idle.end();) {
            if ((*it)->GetMode() != mode || (*it)->GetShortName() != shortName) {
                ++it;
                continue;
            }
            std::unique_ptr<PipeConnection> found = std::move(*it);
            it = pool.idle.erase(it);
            if (found->IsIdleAndAlive()) return found;
        }
    }
    auto connection = std::make_unique<PipeConnection>(static_cast<PipeConnection::Mode>(mode), std::string(shortName));
    if (mode == PipeConnection::kServerEnd) {
        if (const int error = connection->listener_.Create(shortName); error != 0) {
            tools::Diagnose(tools::DiagnosticLevel::kError, kComponent,
                            "cannot listen on pipe \"" + std::string(shortName) + "\" (error " +
                                std::to_string(error) + ")");
            return nullptr;
        }
        // Set once the listener exists: DropPipe and AcceptPipeConnection touch the listener only
        // when this is true.
        connection->listening_ = true;
        return connection;
    }
    osl::StreamSocket socket;
    if (os2::DaemonPipe::OpenForUser(shortName, GetManagerUser(), socket) != 0) return nullptr;
    (void)os2::SetWriteLimit(socket, PipeConnection::GetTimeLimitMs());
    connection->TakeSocket(std::move(socket));
    return connection;
}

// Waits until one peer is accepted. A refused user or a passing shortage does not end the wait;
// any other error does, with null.
std::unique_ptr<PipeConnection> AcceptPipeConnection(PipeConnection& server) {
    if (!server.listening_) return nullptr;
    bool paused = false;
    for (;;) {
        osl::StreamSocket client;
        const int error = server.listener_.Accept(client);
        if (error == EACCES) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                            "refused a peer of another user on pipe \"" + server.shortName_ + "\"");
            continue;
        }
        if (osl::IsPassingShortage(error)) {
            // The client waits in the backlog until descriptors come back.
            if (!paused) {
                tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                                "cannot accept a peer on pipe \"" + server.shortName_ + "\" (error " +
                                    std::to_string(error) + "); trying again");
                paused = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptPauseMs));
            continue;
        }
        if (error != 0) return nullptr;
        return PipeConnection::Adopt(std::move(client), PipeConnection::kAccepted, server.shortName_);
    }
}

void ClosePipeConnection(std::unique_ptr<PipeConnection> connection) {
    // A listening end is not kept: clients would connect and wait for
    // answers nobody gives.
    if (connection == nullptr || connection->GetMode() != PipeConnection::kClientEnd || !connection->HasPipe()) {
        return;
    }
    Pool& pool = GetPool();
    std::lock_guard<std::mutex> hold(pool.lock);
    pool.idle.push_front(std::move(connection));
}

void ClearPipeConnectionPool() {
    // The ends are swapped out under the lock and destroyed after it is released, so closing them
    // holds up no other user of the pool.
    std::list<std::unique_ptr<PipeConnection>> idle;
    {
        Pool& pool = GetPool();
        std::lock_guard<std::mutex> hold(pool.lock);
        idle.swap(pool.idle);
    }
}

// The message is encoded before the connection is touched, so kResultMalformed leaves the pipe as
// it was and another message can still be sent; DaemonRegistration::Serve relies on this for its
// refusal.
uint32_t SendDaemonMessage(PipeConnection* connection, const DaemonMessage& message) {
    if (connection == nullptr) return kResultPipeFailed;
    MessageBuffer payload(128);
    if (EncodeDaemonMessage(message, payload) != kResultDone) return kResultMalformed;
    uint8_t header[kDaemonMessageHeaderSize];
    EncodeDaemonHeader(static_cast<uint32_t>(payload.GetLength()), header);

    osl::StreamSocket& socket = connection->socket_;
    // Only a failed header is retried, once, and only on a client end that may reconnect; a failed
    // payload write is not.
    if (!socket.IsValid() || socket.Write(header, sizeof header) != sizeof header) {
        connection->DropPipe();
        if (connection->mode_ != PipeConnection::kClientEnd || !connection->reconnects_) return kResultPipeFailed;
        // The manager may have restarted since this end was last used.
        std::unique_ptr<PipeConnection> fresh = OpenPipeConnection(connection->shortName_, PipeConnection::kClientEnd);
        if (fresh == nullptr) return kResultPipeFailed;
        connection->TakeSocket(std::move(fresh->socket_));
        // socket refers to the connection's own socket_, so this writes to the one just taken
        // over.
        if (socket.Write(header, sizeof header) != sizeof header) {
            connection->DropPipe();
            return kResultPipeFailed;
        }
    }
    const std::vector<uint8_t>& bytes = payload.GetBytes();
    if (socket.Write(bytes.data(), bytes.size()) != bytes.size()) {
        connection->DropPipe();
        return kResultPipeFailed;
    }
    return kResultDone;
}

// firstByteMs limits the wait for a message to begin; the rest must arrive by end. With a limit of
// 1000 ms and a first byte after 700, wholeWithinLimit leaves 300 for the rest, otherwise a fresh
// 1000 begins. A failed read drops the pipe, since a stream cut within a message has no known next
// boundary.
uint32_t PipeConnection::Receive(std::unique_ptr<DaemonMessage>& out, int firstByteMs, bool wholeWithinLimit) {
    using Clock = std::chrono::steady_clock;
    out.reset();
    if (!socket_.IsValid()) return kResultPipeFailed;
    const std::chrono::milliseconds limit(GetTimeLimitMs());
    Clock::time_point end = Clock::now() + limit;
    // What is left of the limit, never below zero.
    const auto left = [&end] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        return static_cast<int>(std::max<int64_t>(ms, 0));
    };
    uint8_t header[kDaemonMessageHeaderSize];
    if (os2::ReadWithin(socket_, header, 1, firstByteMs) != 1) {
        DropPipe();
        return kResultPipeFailed;
    }
    if (!wholeWithinLimit) end = Clock::now() + limit;
    if (os2::ReadWithin(socket_, header + 1, sizeof header - 1, left()) != sizeof header - 1) {
        DropPipe();
        return kResultPipeFailed;
    }
    uint32_t length = 0;
    if (DecodeDaemonHeader(header, length) != kResultDone) {
        DropPipe();
        return kResultMalformed;
    }
    std::vector<uint8_t> bytes(length);
    // The payload shares the header's deadline and gets only the time the header left over.
    if (os2::ReadWithin(socket_, bytes.data(), length, left()) != length) {
        DropPipe();
        return kResultPipeFailed;
    }
    MessageBuffer payload(std::move(bytes));
    if (DecodeDaemonMessage(payload, out) != kResultDone) {
        DropPipe();
        return kResultMalformed;
    }
    return kResultDone;
}

uint32_t ReceiveDaemonMessage(PipeConnection* connection, std::unique_ptr<DaemonMessage>& out) {
    out.reset();
    if (connection == nullptr) return kResultPipeFailed;
    // A client served by the manager sends a whole message within the
    // limit or is dropped, so it cannot hold a connection by saying
    // nothing; on every other end the next message may take its time.
    if (connection->GetMode() == PipeConnection::kAccepted) {
        return connection->Receive(out, PipeConnection::GetTimeLimitMs(), true);
    }
    return connection->Receive(out, osl::StreamSocket::kNoLimit, false);
}

// Unlike ReceiveDaemonMessage, this limits the wait for the first byte on every kind of end, and
// the rest then gets a limit of its own: at 1000 ms a reply may take almost 2000 in all.
uint32_t ReceiveDaemonReply(PipeConnection* connection, std::unique_ptr<DaemonMessage>& out) {
    out.reset();
    if (connection == nullptr) return kResultPipeFailed;
    return connection->Receive(out, PipeConnection::GetTimeLimitMs(), false);
}

// The daemon manager's state and its serving of the pipe: the manager
// mutex, the daemon table, the lock that keeps the manager single, and the
// loop that answers the requests of one accepted connection.
//
// One manager per user: beside probing the pipe for a running one, the
// manager holds an exclusive lock on a file beside its pipe for its whole
// life, so two started at once never both serve, and one that was killed
// leaves no lock behind (its stale socket is replaced); and one beside the
// daemon profile, so a second login with another runtime folder starts no
// second manager on the same profile.
//
// Bounded: at most kMaxConnections connections are served at once. Each
// must bring a whole request within the pipe's time limit or is closed, and
// one more takes the place of the one that has waited longest for a
// request; only when every served connection is busy is it closed
// unanswered. Registered daemons are the daemon table's and do not count.
#pragma once

#include "daemons/manager/DaemonMessage.h"
#include "daemons/manager/PipeConnection.h"
#include "daemons/manager/SignalCallbackList.h"
#include "daemons/qdaemon/DaemonTable.h"
#include "daemons/qdaemon/ManagerLock.h"
#include "platform/osl/mutex.h"

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class DaemonManager {
public:
    enum InitStatus : uint32_t {
        kInitDone = 0,
        kInitRunning = 1,    // another manager serves, or is starting
        kInitNoProfile = 2,
        kInitFailed = 3,
    };
    static constexpr size_t kMaxConnections = 64;

    explicit DaemonManager(std::string shortName = std::string(kManagerPipeName));
    ~DaemonManager();
    DaemonManager(const DaemonManager&) = delete;
    DaemonManager& operator=(const DaemonManager&) = delete;

    // The manager mutex: the daemon table and the daemon profile.
    osl::Mutex& GetMutex() { return mutex_; }
    DaemonTable& GetTable() { return table_; }

    // Finds out whether another manager runs (and tells it so with a drop),
    // takes the single-instance lock and registers the signal callback.
    InitStatus InitManager(bool profileOpened);
    // Lets go of the lock and the signal callback.
    void ReleaseManager();

    // Whether one more connection may be served; each admitted one ends
    // with ConnectionEnded. At the bound, the served connection that has
    // waited longest for a request is closed to make room.
    bool AdmitConnection();
    void ConnectionEnded();
    // Answers the requests on connection until the client leaves, it
    // registers, or it asks for the shut-down; true for the shut-down
    // (every daemon has been told and dropped: the process is to end).
    bool Serve(std::unique_ptr<PipeConnection> connection);

private:
    // Requests answered from the daemon profile (3 to 5, 7, 8, 14 to 18);
    // any other type gets kResultMalformed.
    void HandleProfileRequest(const DaemonMessage& request, DaemonMessage& reply);
    static uint32_t OnSignal(void* userData, const SignalRecord& record);

    const std::string shortName_;
    osl::Mutex mutex_;
    DaemonTable table_{mutex_};
    int lockFd_ = -1;
    std::unique_ptr<ManagerLock> profileLock_;
    SignalCallbackList::Node* signalNode_ = nullptr;
    // A connection Serve works on, and since when it waits for a request
    // (none while it carries one out).
    struct Served {
        PipeConnection* connection;
        std::optional<std::chrono::steady_clock::time_point> waitingSince;
        bool closing = false;
    };
    void SetWaiting(std::list<Served>::iterator served, bool waiting);

    std::mutex countLock_;
    size_t connections_ = 0;     // guarded by countLock_
    std::list<Served> served_;   // guarded by countLock_
};

// The client's side of a shut-down: sends the manager of shortName a
// type-0 request and waits (bounded) for its reply. kResultDone when it
// was sent; kResultPipeFailed when no manager runs.
uint32_t RequestShutdown(std::string_view shortName = kManagerPipeName);

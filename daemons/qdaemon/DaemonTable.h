// The daemons that registered with the manager, each with the connection it
// registered on, and what the manager does with them: register, ping, ask
// the state, command (start, stop, pause, continue, shut down) and wait for
// the new state, start a daemon's program, relay property requests, and at
// the end shut all of them down.
//
// Invariants:
// - Entries are kept in descending byte order of their names and never
//   removed (only their connection is cleared), so a pointer to an entry
//   stays valid for the table's life and the order decides the order of
//   the shut-down.
// - The manager mutex (re-entrant; it also guards the daemon profile)
//   guards the array. It is never held while waiting for an entry mutex or
//   for a daemon: an entry is found under it and locked after it has been
//   let go. So the lock order is entry mutex, then manager mutex (a record
//   read under an entry), never the other way round.
// - An entry mutex guards the entry's connection and value and every
//   exchange on the connection; each wait for a daemon's reply is bounded
//   (ReceiveDaemonReply), so one silent daemon holds up only its own entry.
// - Bounded: at most kMaxEntries names; a new name past that is refused.
#pragma once

#include "daemons/manager/DaemonMessage.h"
#include "daemons/manager/DaemonRecord.h"
#include "daemons/manager/PipeConnection.h"
#include "platform/osl/mutex.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct DaemonEntry {
    char name[DaemonMessage::kMaxName + 1] = {};
    std::unique_ptr<PipeConnection> connection;  // guarded by mutex; null when the daemon has gone
    uint32_t value = 0;                          // guarded by mutex; the daemon's number, not interpreted
    osl::Mutex mutex;
};

class DaemonTable {
public:
    static constexpr size_t kMaxEntries = 256;
    // Polls for a state or a registration, one second apart.
    static constexpr uint32_t kPolls = 9;
    static constexpr uint32_t kAutostartDelaySeconds = 5;

    explicit DaemonTable(osl::Mutex& managerMutex) : managerMutex_(managerMutex) {}
    DaemonTable(const DaemonTable&) = delete;
    DaemonTable& operator=(const DaemonTable&) = delete;

    // The entry of name (case-sensitive) with its mutex taken, or null.
    DaemonEntry* FindDaemon(std::string_view name);
    void ReleaseDaemon(DaemonEntry* entry);
    // Registers name on connection, which the entry takes over; the entry
    // is returned with its mutex taken. Null (connection left with the
    // caller) when a live daemon holds the name, the table is full or the
    // manager is shutting down.
    DaemonEntry* RegisterDaemon(std::string_view name, std::unique_ptr<PipeConnection>& connection, uint32_t value);
    // The following are called with the entry's mutex held.
    bool PingDaemon(DaemonEntry& entry);
    uint32_t QueryDaemonState(DaemonEntry& entry, uint32_t& state);
    uint32_t ControlDaemon(DaemonEntry& entry, uint32_t command, uint32_t required, uint32_t target, uint32_t refusal);

    // The requests about running daemons: each fills reply (a reply of the
    // request's type) from request.
    // Registers the request's name on connection and answers there; true
    // when the entry took the connection over. A refused connection stays
    // with the caller.
    bool HandleRegister(const DaemonMessage& request, std::unique_ptr<PipeConnection>& connection);
    void HandleState(const DaemonMessage& request, DaemonMessage& reply);
    void HandleControl(const DaemonMessage& request, DaemonMessage& reply);
    void HandleRelay(const DaemonMessage& request, DaemonMessage& reply);
    // Tells every daemon to shut down, then drops them all (type 0). From
    // then on no registration is taken.
    void ShutDownAll();
    // Sends every daemon a drop and forgets its connection.
    void DropAll();

    // Starts the daemon name of record when it is not running and commands it to
    // start: 0, 3 (not stopped), 11 (no program of the bin folder, or it
    // cannot be started), or what the command gave.
    uint32_t StartDaemon(std::string_view name, const DaemonRecord& record);
    // Starts, one after the other, the daemons of the profile marked
    // automatic (of its first kMaxEntries), kAutostartDelaySeconds after it
    // is called.
    void StartAutomaticDaemons();

    // The names in table order.
    std::vector<std::string> GetNames();

private:
    // Forgets the entry's connection when it no longer answers a ping.
    void ForgetWhenSilent(DaemonEntry& entry);
    static void ClearConnection(DaemonEntry& entry);
    // One request and its reply on the entry's connection; kResultDone with
    // reply set, or the failure (the connection is then shut).
    static uint32_t Exchange(DaemonEntry& entry, const DaemonMessage& request, std::unique_ptr<DaemonMessage>& reply);

    osl::Mutex& managerMutex_;
    std::vector<std::unique_ptr<DaemonEntry>> entries_;  // guarded by managerMutex_
    bool shuttingDown_ = false;                          // guarded by managerMutex_
};

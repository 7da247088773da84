/*
 * Turns a client's request about a daemon into exchanges with that daemon over the connection it
 * registered on. A handler finds the entry by name, which also locks it, talks through Exchange
 * and releases the entry again; a ping tells whether a daemon still answers behind it. Commands go
 * through ControlDaemon, which checks the state, sends the command and polls for the outcome;
 * StartDaemon first launches the program and waits for it to register. Entries stay once added, so
 * loops over all daemons collect pointers under the manager mutex and lock each entry after
 * letting it go.
 */
#include "daemons/qdaemon/DaemonTable.h"

#include "daemons/manager/DaemonProfileOps.h"
#include "daemons/manager/ProcessRecord.h"
#include "daemons/manager/ThreadObject.h"
#include "daemons/qdaemon/DaemonProgram.h"
#include "platform/tools/diagnostics.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr std::string_view kComponent = "qdaemon";
constexpr std::string_view kNotAccessible = "daemon is not accessable";
constexpr TimeValue kPollInterval{1, 0};
constexpr uint32_t kStartOptions = kExecuteBackground | kExecuteNoInput;

// What each command needs of the daemon and what it leads to.
struct CommandRule {
    uint32_t command;
    // The state the daemon must report before the command is sent; in any other state nothing is
    // sent and refusal is the result.
    uint32_t required;
    // The state polled for once the daemon has accepted the command.
    uint32_t target;
    uint32_t refusal;
};
// StartDaemon takes the first row by its index, so the start command must stay there. A pause for
// a daemon that reports stopped gives kResultNotReachable; a continue for one that reports running
// gives kResultNotPaused.
constexpr CommandRule kCommandRules[] = {
    {kCommandStart, kStateStopped, kStateRunning, kResultInUse},
    {kCommandStop, kStateRunning, kStateStopped, kResultNotReachable},
    {kCommandPause, kStateRunning, kStatePaused, kResultNotReachable},
    {kCommandContinue, kStatePaused, kStateRunning, kResultNotPaused},
    {kCommandShutDown, kStateRunning, kStateStopped, kResultNotReachable},
};

std::unique_ptr<DaemonMessage> RequestFor(const DaemonEntry& entry, uint8_t type, uint32_t arg = 0) {
    auto message = NewDaemonMessage(type);
    // Copies the message's whole name field, terminator included, so the entry's array must not be
    // shorter than the message's.
    std::memcpy(message->name, entry.name, sizeof message->name);
    message->arg = arg;
    return message;
}

// The folder of a Path: up to its last "/", the whole Path without one.
std::string FolderOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string(path);
    // "/opt/bin/x" gives "/opt/bin". For "/x" the slash is at 0, and keeping one character gives
    // "/" instead of an empty folder.
    return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

}  // namespace

// Searches under the manager mutex but waits for the entry's mutex only after letting it go, so a
// busy daemon does not block the whole table. The pointer survives that gap because entries are
// never erased. An entry is also found when its daemon has gone, so callers ping or check the
// connection; each must hand the entry back to ReleaseDaemon.
DaemonEntry* DaemonTable::FindDaemon(std::string_view name) {
    DaemonEntry* found = nullptr;
    {
        osl::Guard hold(managerMutex_);
        for (const std::unique_ptr<DaemonEntry>& entry : entries_) {
            if (name == entry->name) {
                found = entry.get();
                break;
            }
        }
    }
    if (found != nullptr) found->mutex.Acquire();
    return found;
}

void DaemonTable::ReleaseDaemon(DaemonEntry* entry) {
    if (entry != nullptr) entry->mutex.Release();
}

// A new name gets an entry at its sorted place. A known name keeps its entry, and the new
// connection replaces the old one only if the old daemon no longer answers a ping. The connection
// is moved from only on success, so after null the caller can still answer on it.
DaemonEntry* DaemonTable::RegisterDaemon(std::string_view name, std::unique_ptr<PipeConnection>& connection,
                                         uint32_t value) {
    if (name.empty() || name.size() > DaemonMessage::kMaxName || connection == nullptr) return nullptr;
    DaemonEntry* existing = nullptr;
    {
        osl::Guard hold(managerMutex_);
        // Checked under the same hold as the insertion, so a new name is either in the table
        // before ShutDownAll collects the entries or refused.
        if (shuttingDown_) return nullptr;
        // Stops at the first name not greater than the new one: with "c" and "a" in the table, "b"
        // passes "c", stops at "a" and is inserted before it, which keeps the order descending.
        auto at = entries_.begin();
        while (at != entries_.end() && std::string_view((*at)->name) > name) ++at;
        if (at != entries_.end() && std::string_view((*at)->name) == name) {
            existing = at->get();
        } else {
            if (entries_.size() >= kMaxEntries) {
                tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                                "the daemon table is full; \"" + std::string(name) + "\" is not registered");
                return nullptr;
            }
            auto entry = std::make_unique<DaemonEntry>();
            // The array starts zeroed and the name is at most kMaxName long, so a terminator
            // always remains.
            std::memcpy(entry->name, name.data(), name.size());
            entry->connection = std::move(connection);
            entry->value = value;
            // Nobody else can see the entry yet, so this takes no wait.
            entry->mutex.Acquire();
            return entries_.insert(at, std::move(entry))->get();
        }
    }
    // Taken with the manager mutex already released, since both this wait and the ping can last.
    // Two registrations of one name meet here: the second then pings the daemon of the first.
    existing->mutex.Acquire();
    if (PingDaemon(*existing)) {
        existing->mutex.Release();
        return nullptr;
    }
    ClearConnection(*existing);
    existing->connection = std::move(connection);
    existing->value = value;
    return existing;
}

// Needs the entry's mutex held, so that no other request comes between this one and its reply. A
// result of kResultDone says only that a matching reply arrived; whether the daemon did what was
// asked is in reply->result.
uint32_t DaemonTable::Exchange(DaemonEntry& entry, const DaemonMessage& request,
                               std::unique_ptr<DaemonMessage>& reply) {
    reply.reset();
    if (entry.connection == nullptr) return kResultPipeFailed;
    uint32_t result = SendDaemonMessage(entry.connection.get(), request);
    if (result == kResultDone) result = ReceiveDaemonReply(entry.connection.get(), reply);
    // A reply must be marked done and repeat the request's type. A ping's answer arriving for a
    // state query would shift each later answer by one, so the connection is given up.
    if (result == kResultDone && (reply->done != 1 || reply->type != request.type)) {
        // An answer to something else: the connection is out of step.
        reply.reset();
        entry.connection->Shutdown();
        result = kResultMalformed;
    }
    return result;
}

bool DaemonTable::PingDaemon(DaemonEntry& entry) {
    if (entry.connection == nullptr) return false;
    std::unique_ptr<DaemonMessage> reply;
    return Exchange(entry, *RequestFor(entry, kMessagePing), reply) == kResultDone && reply->result == kResultDone;
}

// The result is either the failure of the exchange or the daemon's own refusal; state is written
// only on kResultDone.
uint32_t DaemonTable::QueryDaemonState(DaemonEntry& entry, uint32_t& state) {
    std::unique_ptr<DaemonMessage> reply;
    uint32_t result = Exchange(entry, *RequestFor(entry, kMessageQueryState), reply);
    if (result != kResultDone) return result;
    result = reply->result;
    if (result == kResultDone) state = reply->arg;
    return result;
}

// Queries the state, sends the command only if it equals required, then polls until target is
// reached. The caller holds the entry's mutex throughout, so other requests for this daemon wait
// until the polling ends.
uint32_t DaemonTable::ControlDaemon(DaemonEntry& entry, uint32_t command, uint32_t required, uint32_t target,
                                    uint32_t refusal) {
    uint32_t state = 0;
    uint32_t result = QueryDaemonState(entry, state);
    if (result != kResultDone) return result;
    if (state != required) return refusal;
    std::unique_ptr<DaemonMessage> reply;
    result = Exchange(entry, *RequestFor(entry, kMessageControl, command), reply);
    if (result != kResultDone) return result;
    if (reply->result != kResultDone) return reply->result;

    result = QueryDaemonState(entry, state);
    // The state is asked once at once and then up to kPolls times, one second apart, so a quick
    // daemon costs no sleep. A failed query ends the loop early.
    for (uint32_t poll = 0; result == kResultDone && state != target && poll < kPolls; ++poll) {
        SleepFor(kPollInterval);
        result = QueryDaemonState(entry, state);
    }
    if (result == kResultDone && state != target) result = kResultStateTimeout;
    // A daemon that ends or hangs up while stopping has stopped.
    if (result != kResultDone && target == kStateStopped) result = kResultDone;
    return result;
}

void DaemonTable::ClearConnection(DaemonEntry& entry) {
    if (entry.connection != nullptr) ClosePipeConnection(std::move(entry.connection));
    // Leaves the pointer null however the closing call takes its argument; null is what marks the
    // daemon as gone.
    entry.connection.reset();
    entry.value = 0;
}

void DaemonTable::ForgetWhenSilent(DaemonEntry& entry) {
    if (!PingDaemon(entry)) ClearConnection(entry);
}

// On success the connection has moved into the entry, so the reply goes out through the entry; on
// refusal it goes out on the caller's own.
bool DaemonTable::HandleRegister(const DaemonMessage& request, std::unique_ptr<PipeConnection>& connection) {
    auto reply = NewDaemonMessage(kMessageRegister);
    std::memcpy(reply->name, request.name, sizeof reply->name);
    reply->done = 1;
    reply->arg = request.arg;
    DaemonEntry* entry = RegisterDaemon(request.GetName(), connection, request.arg);
    if (entry == nullptr) {
        reply->result = kResultInUse;
        (void)SendDaemonMessage(connection.get(), *reply);
        return false;
    }
    // Answered under the entry's mutex: no request of the manager's may
    // reach the daemon before its registration's reply.
    if (SendDaemonMessage(entry->connection.get(), *reply) != kResultDone) ClearConnection(*entry);
    ReleaseDaemon(entry);
    return true;
}

// Asks the daemon itself first. If no entry exists, the ping fails or the state reply is
// malformed, the profile answers instead: a daemon recorded there counts as stopped, and for any
// other name the profile's error is returned.
void DaemonTable::HandleState(const DaemonMessage& request, DaemonMessage& reply) {
    bool answered = false;
    if (DaemonEntry* entry = FindDaemon(request.GetName()); entry != nullptr) {
        if (PingDaemon(*entry)) {
            uint32_t state = 0;
            const uint32_t result = QueryDaemonState(*entry, state);
            if (result != kResultMalformed) {
                reply.result = result;
                if (result == kResultDone) reply.arg = state;
                answered = true;
            }
        }
        ReleaseDaemon(entry);
    }
    if (answered) return;
    // Not running: the profile says whether it exists at all.
    DaemonRecord record;
    DaemonProfile* profile = GetDaemonProfile();
    reply.result = profile != nullptr ? profile->ReadDaemonRecord(request.GetName(), record) : kDaemonNotInProfile;
    if (reply.result == kResultDone) reply.arg = kStateStopped;
}

// The profile is consulted before the table, so a registered daemon without a readable record is
// refused with the profile's result. Start is handled apart because it may have to launch a
// program; the other commands need a daemon that answers.
void DaemonTable::HandleControl(const DaemonMessage& request, DaemonMessage& reply) {
    reply.arg = request.arg;
    DaemonRecord record;
    DaemonProfile* profile = GetDaemonProfile();
    reply.result = profile != nullptr ? profile->ReadDaemonRecord(request.GetName(), record) : kDaemonNotInProfile;
    if (reply.result != kResultDone) return;
    if (request.arg == kCommandStart) {
        reply.result = StartDaemon(request.GetName(), record);
        return;
    }
    const CommandRule* rule = nullptr;
    for (const CommandRule& r : kCommandRules) {
        if (r.command == request.arg) rule = &r;
    }
    if (rule == nullptr) {
        reply.result = kResultMalformed;
        return;
    }
    DaemonEntry* entry = FindDaemon(request.GetName());
    if (entry != nullptr && PingDaemon(*entry)) {
        reply.result = ControlDaemon(*entry, rule->command, rule->required, rule->target, rule->refusal);
    } else {
        reply.result = kResultNotReachable;
    }
    if (entry != nullptr) {
        // The command may have ended the daemon, so it is pinged once more and a dead connection
        // is cleared before the entry is released.
        ForgetWhenSilent(*entry);
        ReleaseDaemon(entry);
    }
}

// Launches the program only when no daemon answers under the name, then commands it to start.
// Launching is not enough: the program must register and report kStateStopped first, so one
// already running gives kResultInUse.
uint32_t DaemonTable::StartDaemon(std::string_view name, const DaemonRecord& record) {
    DaemonEntry* entry = FindDaemon(name);
    if (entry != nullptr && !PingDaemon(*entry)) {
        // Let go before the launch, because the new program's registration needs this same entry's
        // mutex.
        ReleaseDaemon(entry);
        entry = nullptr;
    }
    if (entry == nullptr) {
        // The length is bounded by the array, so a path that fills it without a terminator is not
        // read past its end.
        const std::string_view path(record.path, ::strnlen(record.path, sizeof record.path));
        const std::optional<std::string> program = DaemonProgram::Locate(path);
        if (!program) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                            "daemon \"" + std::string(name) + "\" is not started: \"" + std::string(path) +
                                "\" is no program of " + DaemonProgram::GetFolder());
            return kResultMalformed;
        }
        std::unique_ptr<ProcessRecord> process;
        if (ExecuteProcess(*program, {}, kStartOptions, FolderOf(path), nullptr, nullptr, process) != kExecuteDone) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                            "daemon \"" + std::string(name) + "\": cannot start " + *program);
            return kResultMalformed;
        }
        // The process record is not needed further: whether the program came up is judged by its
        // registration alone.
        FreeProcessRecord(process);
        // Up to kPolls tries, each after a one-second sleep. An entry that does not answer is
        // released at once, so that a registration waiting for it can go on.
        for (uint32_t poll = 0; entry == nullptr && poll < kPolls; ++poll) {
            SleepFor(kPollInterval);
            entry = FindDaemon(name);
            if (entry != nullptr && !PingDaemon(*entry)) {
                ReleaseDaemon(entry);
                entry = nullptr;
            }
        }
    }
    // A program that never registered is not reported.
    if (entry == nullptr) return kResultDone;
    const CommandRule& rule = kCommandRules[0];
    const uint32_t result = ControlDaemon(*entry, rule.command, rule.required, rule.target, rule.refusal);
    ForgetWhenSilent(*entry);
    ReleaseDaemon(entry);
    return result;
}

// The reply is first filled with the values for an unreachable daemon and overwritten only after a
// successful exchange, so each early end leaves a complete answer. The request is passed on
// unchanged.
void DaemonTable::HandleRelay(const DaemonMessage& request, DaemonMessage& reply) {
    reply.result = kResultNotReachable;
    switch (request.type) {
        case kMessagePropertyCount:
            reply.arg = request.arg;
            break;
        case kMessageGetProperties:
            reply.arg = 0;
            reply.properties.clear();
            break;
        default:
            reply.data2 = 0;
            reply.data3Text = kNotAccessible;
            break;
    }
    DaemonEntry* entry = FindDaemon(request.GetName());
    if (entry == nullptr) return;
    // No ping first: a broken connection shows as the defaults.
    std::unique_ptr<DaemonMessage> answer;
    if (entry->connection != nullptr && Exchange(*entry, request, answer) == kResultDone) {
        reply.result = answer->result;
        switch (request.type) {
            case kMessagePropertyCount:
                reply.arg = answer->arg;
                break;
            case kMessageGetProperties:
                reply.arg = answer->arg;
                reply.properties = std::move(answer->properties);
                reply.data2 = answer->data2;
                reply.data3Text = std::move(answer->data3Text);
                break;
            default:
                reply.data2 = answer->data2;
                // An empty text from the daemon keeps the default text, while its result and data2
                // are still passed on.
                if (!answer->data3Text.empty()) reply.data3Text = std::move(answer->data3Text);
                break;
        }
    }
    ReleaseDaemon(entry);
}

// Commands the daemons one at a time in table order, from the highest name down. Only the reply to
// each command is awaited, not the stopped state; the drop follows once all have been told.
void DaemonTable::ShutDownAll() {
    std::vector<DaemonEntry*> all;
    {
        osl::Guard hold(managerMutex_);
        // Set under the same hold as the collecting of entries, so no new name can be added that
        // this loop would miss.
        shuttingDown_ = true;
        for (const std::unique_ptr<DaemonEntry>& entry : entries_) all.push_back(entry.get());
    }
    for (DaemonEntry* entry : all) {
        entry->mutex.Acquire();
        if (entry->connection != nullptr) {
            std::unique_ptr<DaemonMessage> ignored;
            (void)Exchange(*entry, *RequestFor(*entry, kMessageControl, kCommandShutDown), ignored);
        }
        entry->mutex.Release();
    }
    DropAll();
}

// A drop expects no reply, so the connection is closed right after it is sent. The entries stay
// with a null connection, which lets later finds and the pointers collected here remain valid.
void DaemonTable::DropAll() {
    std::vector<DaemonEntry*> all;
    {
        osl::Guard hold(managerMutex_);
        for (const std::unique_ptr<DaemonEntry>& entry : entries_) all.push_back(entry.get());
    }
    for (DaemonEntry* entry : all) {
        entry->mutex.Acquire();
        if (entry->connection != nullptr) {
            (void)SendDaemonMessage(entry->connection.get(), *RequestFor(*entry, kMessageDrop));
            ClearConnection(*entry);
        }
        entry->mutex.Release();
    }
}

// Copies the records under the manager mutex and starts the daemons after releasing it, since the
// delay and each start can take seconds. A daemon that fails to start does not keep the next from
// being tried.
void DaemonTable::StartAutomaticDaemons() {
    std::vector<std::pair<std::string, DaemonRecord>> records;
    {
        osl::Guard hold(managerMutex_);
        DaemonProfile* profile = GetDaemonProfile();
        if (profile == nullptr) return;
        uint32_t count = 0;
        (void)profile->CountDaemons(count);
        if (count == 0) return;
        count = std::min<uint32_t>(count, kMaxEntries);
        records.reserve(count);
        for (uint32_t index = 0; index < count; ++index) {
            char name[DaemonMessage::kMaxName + 1] = {};
            // Entries without a readable name or record are skipped, so fewer records than count
            // may be collected.
            if (profile->GetDaemonName(index, name, sizeof name) != kDaemonDone || name[0] == '\0') continue;
            DaemonRecord record;
            if (profile->ReadDaemonRecord(name, record) == kDaemonDone) records.emplace_back(name, record);
        }
    }
    SleepFor({kAutostartDelaySeconds, 0});
    for (const auto& [name, record] : records) {
        if (record.onDemand == 0) (void)StartDaemon(name, record);
    }
}

// Returns copies, usable after the mutex is released. Names whose daemon has gone are included.
std::vector<std::string> DaemonTable::GetNames() {
    osl::Guard hold(managerMutex_);
    std::vector<std::string> names;
    for (const std::unique_ptr<DaemonEntry>& entry : entries_) names.emplace_back(entry->name);
    return names;
}

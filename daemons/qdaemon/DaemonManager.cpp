/*
 * Runs the manager's side of the daemon pipes: it makes sure one manager serves, limits the
 * connections and answers their requests. InitManager comes first and takes the locks that
 * ReleaseManager gives back. For each connection AdmitConnection makes room, Serve loops over its
 * requests until the pipe ends, and ConnectionEnded lowers the count again. Serve hands daemon
 * requests to table_ and the rest to HandleProfileRequest, while a registering daemon's connection
 * moves into the table. countLock_ guards the count and served_, through which AdmitConnection can
 * wake a connection that another thread is serving.
 */
#include "daemons/qdaemon/DaemonManager.h"

#include "daemons/manager/DaemonProfileOps.h"
#include "platform/os2/daemon_pipe.h"
#include "platform/osl/local_pipe.h"
#include "platform/tools/diagnostics.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr std::string_view kComponent = "qdaemon";
constexpr size_t kSettingBuffer = 1024;

// Signal kinds the manager acts on: every daemon is dropped.
constexpr uint32_t kFirstDropSignal = 1;
constexpr uint32_t kLastDropSignal = 4;

// Splits a block of NUL-terminated names that ends with an empty name. For "ab\0c\0\0", at goes 0,
// 3, 5 and the result is "ab" and "c". A last name without its terminator is still taken, as the
// search stops at the end of the block, and an empty block gives no names.
std::vector<std::string> UnpackNames(const std::vector<char>& packed) {
    std::vector<std::string> names;
    size_t at = 0;
    while (at < packed.size() && packed[at] != '\0' && names.size() < kMaxDaemonNames) {
        size_t end = at;
        while (end < packed.size() && packed[end] != '\0') ++end;
        names.emplace_back(packed.data() + at, end - at);
        at = end + 1;
    }
    return names;
}

}  // namespace

DaemonManager::DaemonManager(std::string shortName) : shortName_(std::move(shortName)) {}

DaemonManager::~DaemonManager() {
    ReleaseManager();
}

// Checks from the cheapest sign of another manager to the widest: the pipe, the lock in the
// runtime folder, then the lock beside the profile. The early returns leave nothing held, since
// whatever was taken by then is released first.
DaemonManager::InitStatus DaemonManager::InitManager(bool profileOpened) {
    if (std::unique_ptr<PipeConnection> probe = OpenPipeConnection(shortName_, PipeConnection::kClientEnd); probe) {
        // The running manager is already serving this probe. The drop message is one that Serve
        // skips without a reply, so nothing has to be read back before closing.
        auto drop = NewDaemonMessage(kMessageDrop);
        (void)SendDaemonMessage(probe.get(), *drop);
        ClosePipeConnection(std::move(probe));
        return kInitRunning;
    }
    std::string folder;
    if (const int error = osl::LocalPipe::RuntimeFolder(folder); error != 0) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent,
                        std::string("no runtime folder: ") + std::strerror(error));
        return kInitFailed;
    }
    const std::string lockName = folder + "/" + os2::DaemonPipe::PipeName(shortName_) + ".lock";
    // O_CLOEXEC matters because a flock belongs to the open file: a child program that inherited
    // the descriptor would keep the lock after the manager had closed its own. The file itself
    // stays in place; the lock on it is what counts.
    const int fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent,
                        "cannot open " + lockName + ": " + std::strerror(errno));
        return kInitFailed;
    }
    // Finds a manager that holds the lock but did not answer the pipe. The kernel drops the lock
    // when its holder ends, however that happens, so a file left behind does not block the next
    // start.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return kInitRunning;
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent,
                        "cannot lock " + lockName + ": " + std::strerror(error));
        return kInitFailed;
    }
    lockFd_ = fd;
    // Tested after the lock, so a second start reports the running manager rather than a missing
    // profile. The next step uses GetDaemonProfile() without a null check, so callers may pass
    // true only once the profile is open.
    if (!profileOpened) {
        ReleaseManager();
        return kInitNoProfile;
    }
    // A manager of another login (another runtime folder) is not found by
    // the probe above; the lock beside the profile they share finds it.
    profileLock_ = std::make_unique<ManagerLock>(GetDaemonProfile()->GetFileName());
    std::string why;
    if (const ManagerLock::Result taken = profileLock_->Take(folder, why); taken == ManagerLock::kHeld) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, why);
        ReleaseManager();
        return kInitRunning;
    } else if (taken == ManagerLock::kFailed) {
        // A profile folder it cannot write a lock into (read-only, say) still
        // has the runtime folder's lock; the manager serves as before.
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        why + "; a manager of another login would not be found");
    }
    // Registered last, when both locks have been dealt with, so a signal finds a manager that is
    // fully set up.
    signalNode_ = AddSignalCallback(&DaemonManager::OnSignal, this);
    return kInitDone;
}

// Undoes InitManager as far as it got. Each part is marked as gone once released, so the
// destructor can call this again after a signal or a failed start without closing a descriptor
// twice.
void DaemonManager::ReleaseManager() {
    if (signalNode_ != nullptr) {
        (void)RemoveSignalCallback(signalNode_);
        signalNode_ = nullptr;
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    profileLock_.reset();
}

// The manager comes in through userData, as a static function has no object. The daemons are
// dropped before the locks are given back, so a new manager cannot take the locks while this one
// still holds its table.
uint32_t DaemonManager::OnSignal(void* userData, const SignalRecord& record) {
    if (record.kind >= kFirstDropSignal && record.kind <= kLastDropSignal) {
        auto* manager = static_cast<DaemonManager*>(userData);
        manager->table_.DropAll();
        manager->ReleaseManager();
    }
    return 0;
}

// Under the limit this just counts. At the limit it wakes the connection that has waited longest
// for a request; the count then stands one above the limit until ConnectionEnded is called for it.
// False means that nobody could be moved and the new connection is not counted.
bool DaemonManager::AdmitConnection() {
    std::lock_guard<std::mutex> hold(countLock_);
    if (connections_ >= kMaxConnections) {
        // The one that has said nothing for longest makes room; its serving
        // thread wakes, finds its pipe gone and ends.
        auto longest = served_.end();
        for (auto it = served_.begin(); it != served_.end(); ++it) {
            // Passes over connections already told to end, so that two admissions in a row do not
            // pick the same one, and those without a waiting time, which are having a request
            // handled or have not begun to wait.
            if (it->closing || !it->waitingSince) continue;
            if (longest == served_.end() || *it->waitingSince < *longest->waitingSince) longest = it;
        }
        if (longest == served_.end()) return false;
        longest->closing = true;
        // The raw pointer is still good here: Serve takes its entry out of served_ under this same
        // lock before it closes the connection or gives it away.
        longest->connection->Shutdown();
    }
    ++connections_;
    return true;
}

// The waiting time is renewed at each receive, so it measures the silence since the last request
// was finished, not the age of the connection.
void DaemonManager::SetWaiting(std::list<Served>::iterator served, bool waiting) {
    std::lock_guard<std::mutex> hold(countLock_);
    if (waiting) {
        served->waitingSince = std::chrono::steady_clock::now();
    } else {
        served->waitingSince.reset();
    }
}

void DaemonManager::ConnectionEnded() {
    std::lock_guard<std::mutex> hold(countLock_);
    if (connections_ > 0) --connections_;
}

// Serves one connection on the calling thread until the pipe fails, the daemon registers or a
// shutdown is asked for. Returns true for the shutdown alone, which tells the caller to end the
// manager.
bool DaemonManager::Serve(std::unique_ptr<PipeConnection> connection) {
    if (connection == nullptr) return false;
    std::list<Served>::iterator served;
    {
        std::lock_guard<std::mutex> hold(countLock_);
        served = served_.insert(served_.end(), Served{connection.get(), std::nullopt});
    }
    // Known to AdmitConnection only while this thread owns the connection.
    struct Forget {
        DaemonManager& manager;
        std::list<Served>::iterator served;
        // May run several times: after the first call served is the end iterator and further calls
        // do nothing. Serve calls it by hand where the entry has to go early, and the destructor
        // covers any other way out.
        void operator()() {
            std::lock_guard<std::mutex> hold(manager.countLock_);
            if (served != manager.served_.end()) manager.served_.erase(served);
            served = manager.served_.end();
        }
        ~Forget() { (*this)(); }
    } forget{*this, served};
    bool shutDown = false;
    while (connection != nullptr) {
        std::unique_ptr<DaemonMessage> request;
        // The connection can be chosen to make room only between these two calls, so a request
        // being handled is not cut off by a newcomer.
        SetWaiting(served, true);
        const uint32_t received = ReceiveDaemonMessage(connection.get(), request);
        SetWaiting(served, false);
        if (received != kResultDone) break;
        // Messages marked done are replies, not requests; answering them could set two ends
        // replying to each other. They are skipped and the connection stays open.
        if (request->done != 0 || request->type == kMessageDrop) continue;
        if (request->type == kMessageRegister) {
            // The connection is the daemon table's from here on.
            forget();
            // A refused connection is closed below: nobody would serve it.
            (void)table_.HandleRegister(*request, connection);
            break;
        }
        auto reply = NewDaemonMessage(request->type);
        std::memcpy(reply->name, request->name, sizeof reply->name);
        // Marks the message as a reply; with the type and name copied from the request, the client
        // can match it to what it asked.
        reply->done = 1;
        switch (request->type) {
            case kMessageShutDown:
                // Runs before the reply is sent, so a client that has received the reply knows
                // that ShutDownAll has returned.
                table_.ShutDownAll();
                shutDown = true;
                break;
            case kMessageControl:
                table_.HandleControl(*request, *reply);
                break;
            case kMessageQueryState:
                table_.HandleState(*request, *reply);
                break;
            case kMessagePropertyCount:
            case kMessageGetProperties:
            case kMessagePropertyRequest:
                table_.HandleRelay(*request, *reply);
                break;
            default:
                HandleProfileRequest(*request, *reply);
                break;
        }
        if (SendDaemonMessage(connection.get(), *reply) == kResultMalformed) {
            // What was found cannot travel (a list or text beyond the
            // limits); the client still gets an answer.
            auto refusal = NewDaemonMessage(request->type);
            std::memcpy(refusal->name, request->name, sizeof refusal->name);
            refusal->done = 1;
            refusal->result = kResultMalformed;
            (void)SendDaemonMessage(connection.get(), *refusal);
        }
        if (shutDown) break;
    }
    // The entry has to go before the connection does, or AdmitConnection could call Shutdown on a
    // freed object. After a registration this call finds nothing left to do.
    forget();
    ClosePipeConnection(std::move(connection));
    return shutDown;
}

void DaemonManager::HandleProfileRequest(const DaemonMessage& request, DaemonMessage& reply) {
    DaemonProfile* profile = GetDaemonProfile();
    const std::string_view name = request.GetName();
    // A range test, so it depends on the order of the message types: a new settings request
    // belongs between these two to get the check that its daemon exists.
    const bool settings = request.type >= kMessageListSections && request.type <= kMessageRemoveSetting;
    // Without a profile, a ping or an unknown type gets the same answer as from the default case
    // below; the other requests are told that the daemon is not in the profile.
    if (profile == nullptr) {
        reply.result = request.type == kMessagePing || request.type > kLastMessageType ? kResultMalformed
                                                                                        : kResultNotInProfile;
        return;
    }
    if (settings && !profile->DaemonExists(name)) {
        reply.result = kResultNotInProfile;
        return;
    }
    // Sections from the pipe are always named (an empty name too).
    const std::optional<std::string_view> section(request.argText);
    switch (request.type) {
        case kMessageReadRecord:
            reply.result = profile->ReadDaemonRecord(name, *reply.record);
            break;
        case kMessageCount:
            reply.result = profile->CountDaemons(reply.arg);
            break;
        case kMessageNameByIndex: {
            reply.arg = request.arg;
            char found[DaemonMessage::kMaxName + 1] = {};
            reply.result = profile->GetDaemonName(request.arg, found, sizeof found);
            if (reply.result == kResultDone) (void)reply.SetName(found);
            break;
        }
        case kMessageAddRecord:
            // The record comes from the client and may be absent, so it is tested before use.
            reply.result = request.record != nullptr ? profile->AddDaemonRecord(*request.record) : kResultMalformed;
            break;
        case kMessageRemoveRecord:
            reply.result = profile->RemoveDaemonRecord(name);
            break;
        case kMessageListSections:
        case kMessageListKeys: {
            const bool keys = request.type == kMessageListKeys;
            // Asked twice: the first call, without a buffer, gives the size needed and the second
            // fills a buffer of that size. A size of 0 skips the second call and the reply carries
            // no names.
            const uint32_t size = keys ? profile->ListDaemonKeys(name, section, nullptr, 0)
                                       : profile->ListDaemonSections(name, nullptr, 0);
            std::vector<char> packed(size);
            if (size > 0) {
                (void)(keys ? profile->ListDaemonKeys(name, section, packed.data(), size)
                            : profile->ListDaemonSections(name, packed.data(), size));
            }
            reply.names = UnpackNames(packed);
            break;
        }
        case kMessageReadSetting: {
            // Zeroed first, as the call's result is ignored: if nothing is written, the reply
            // carries an empty text.
            char value[kSettingBuffer] = {};
            (void)profile->ReadDaemonValue(name, section, request.data1Text, value, sizeof value, request.data3Text);
            reply.data2Text = value;
            break;
        }
        case kMessageWriteSetting:
            // A write the profile refuses (a key with "=", a line break in
            // the value) or cannot store is no success.
            if (!profile->WriteDaemonValue(name, section, request.data1Text, request.data2Text)) {
                reply.result = kResultMalformed;
            }
            break;
        case kMessageRemoveSetting:
            (void)profile->RemoveDaemonValue(name, section, request.data1Text);
            break;
        default:
            reply.result = kResultMalformed;
            break;
    }
}

// Returns kResultPipeFailed when no manager can be reached and the send error when the request
// could not go out. kResultDone means that the request was sent; a missing reply does not change
// it.
uint32_t RequestShutdown(std::string_view shortName) {
    std::unique_ptr<PipeConnection> connection = OpenPipeConnection(shortName, PipeConnection::kClientEnd);
    if (connection == nullptr) return kResultPipeFailed;
    auto request = NewDaemonMessage(kMessageShutDown);
    const uint32_t sent = SendDaemonMessage(connection.get(), *request);
    if (sent != kResultDone) return sent;
    std::unique_ptr<DaemonMessage> reply;
    // The reply says nothing more; the manager ends after sending it.
    (void)ReceiveDaemonReply(connection.get(), reply);
    ClosePipeConnection(std::move(connection));
    return kResultDone;
}

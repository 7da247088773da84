/*
 * Runs a daemon's end of its connection to the manager. Register sends the daemon's name and keeps
 * the connection once the manager accepts; Serve then loops on it, letting Answer turn requests
 * into handler calls and replies, and gives the connection up when the loop ends. Stop may come
 * from another thread: it sets stopped_ and shuts the socket down, and lock_ guards the connection
 * pointer between the two.
 */
#include "daemons/manager/DaemonRegistration.h"

#include <cstring>

DaemonRegistration::~DaemonRegistration() = default;

bool DaemonRegistration::IsRegistered() const {
    std::lock_guard<std::mutex> hold(lock_);
    return connection_ != nullptr;
}

uint32_t DaemonRegistration::Register(std::string_view identifier, uint32_t value, std::string_view shortName) {
    if (IsRegistered()) return kResultInUse;
    auto request = NewDaemonMessage(kMessageRegister);
    if (!request->SetName(identifier)) return kResultMalformed;
    request->arg = value;
    std::unique_ptr<PipeConnection> connection = OpenPipeConnection(shortName, PipeConnection::kClientEnd);
    if (connection == nullptr) return kResultPipeFailed;
    uint32_t result = SendDaemonMessage(connection.get(), *request);
    std::unique_ptr<DaemonMessage> reply;
    if (result == kResultDone) result = ReceiveDaemonMessage(connection.get(), reply);
    if (result != kResultDone) return result;
    if (reply->done != 1 || reply->type != kMessageRegister) return kResultMalformed;
    if (reply->result != kResultDone) return reply->result;  // the manager keeps this connection unserved
    connection->KeepPeer();
    // Clears a Stop of an earlier registration, or the next Serve would return at once.
    stopped_ = false;
    std::lock_guard<std::mutex> hold(lock_);
    connection_ = std::move(connection);
    return kResultDone;
}

std::unique_ptr<DaemonMessage> DaemonRegistration::Answer(DaemonRequestHandler& handler,
                                                          const DaemonMessage& request) {
    auto reply = NewDaemonMessage(request.type);
    std::memcpy(reply->name, request.name, sizeof reply->name);
    reply->done = 1;
    switch (request.type) {
        case kMessagePing:
            break;
        case kMessageQueryState:
            reply->arg = handler.GetState();
            break;
        case kMessageControl:
            reply->arg = request.arg;
            // A command number above kCommandShutDown is answered as malformed and never reaches
            // the handler.
            reply->result = request.arg <= kCommandShutDown ? handler.Control(request.arg) : kResultMalformed;
            break;
        case kMessagePropertyCount:
            reply->arg = handler.CountProperties();
            break;
        case kMessageGetProperties:
            reply->properties = handler.GetProperties(request.arg);
            reply->arg = static_cast<uint32_t>(reply->properties.size());
            break;
        case kMessagePropertyRequest:
            // The handler writes its code and message straight into the reply, so a refusal also
            // carries whatever it put there.
            if (!handler.HandleProperties(request.properties, reply->data2, reply->data3Text)) {
                reply->result = kResultRefused;
            }
            if (reply->data3Text.size() > kMaxDaemonText) reply->data3Text.resize(kMaxDaemonText);
            break;
        default:
            reply->result = kResultMalformed;
            break;
    }
    return reply;
}

uint32_t DaemonRegistration::Serve(DaemonRequestHandler& handler) {
    PipeConnection* connection;
    {
        // The lock covers just fetching the pointer; holding it through a blocking receive would
        // make Stop wait too.
        std::lock_guard<std::mutex> hold(lock_);
        connection = connection_.get();
    }
    uint32_t result = kResultPipeFailed;
    while (connection != nullptr && !stopped_) {
        std::unique_ptr<DaemonMessage> request;
        result = ReceiveDaemonMessage(connection, request);
        if (result != kResultDone) break;
        // A message marked done is a reply, so it gets no answer.
        if (request->done != 0) continue;
        if (request->type == kMessageDrop) break;
        std::unique_ptr<DaemonMessage> reply = Answer(handler, *request);
        // A pipe failure needs no check here: SendDaemonMessage has then dropped the pipe, and the
        // next receive reports it.
        if (SendDaemonMessage(connection, *reply) == kResultMalformed) {
            // What the daemon gave cannot travel; the manager still gets an answer.
            auto refusal = NewDaemonMessage(request->type);
            std::memcpy(refusal->name, request->name, sizeof refusal->name);
            refusal->done = 1;
            refusal->result = kResultMalformed;
            (void)SendDaemonMessage(connection, *refusal);
        }
    }
    // Stop wins over whatever the last receive gave, even kResultDone.
    if (stopped_) result = kResultPipeFailed;
    // The connection is the manager's no longer: it is never pooled.
    std::lock_guard<std::mutex> hold(lock_);
    connection_.reset();
    return result;
}

void DaemonRegistration::Stop() {
    // Set before the shutdown, so that a Serve woken by it finds the flag and does not go on.
    stopped_ = true;
    std::lock_guard<std::mutex> hold(lock_);
    if (connection_ != nullptr) connection_->Shutdown();
}

#include "daemons/manager/DaemonClient.h"

uint32_t DaemonClient::Call(DaemonMessage& request, std::unique_ptr<DaemonMessage>& reply,
                            std::string_view shortName) {
    reply.reset();
    std::unique_ptr<PipeConnection> connection = OpenPipeConnection(shortName, PipeConnection::kClientEnd);
    if (connection == nullptr) return kResultPipeFailed;
    request.done = 0;
    uint32_t result = SendDaemonMessage(connection.get(), request);
    if (result == kResultDone && request.type != kMessageDrop) {
        result = ReceiveDaemonMessage(connection.get(), reply);
        // A reply to another request than this one leaves the pipe out of
        // step; it is not kept for the next caller.
        if (result == kResultDone && (reply->done != 1 || reply->type != request.type)) {
            reply.reset();
            connection->Shutdown();
            return kResultMalformed;
        }
    }
    if (result == kResultDone) ClosePipeConnection(std::move(connection));
    return result;
}

bool DaemonClient::IsManagerRunning(std::string_view shortName) {
    std::unique_ptr<PipeConnection> connection = OpenPipeConnection(shortName, PipeConnection::kClientEnd);
    const bool running = connection != nullptr;
    ClosePipeConnection(std::move(connection));
    return running;
}

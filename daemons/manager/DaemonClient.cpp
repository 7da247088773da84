#include "daemons/manager/DaemonClient.h"

#include <filesystem>
#include <system_error>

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

std::optional<std::string> DaemonClient::ManagerProgram(std::string_view shortName) {
    osl::StreamSocket socket;
    if (os2::DaemonPipe::Open(shortName, socket) != 0) return std::nullopt;
    pid_t process = 0;
    const bool known = socket.PeerProcess(process) == 0 && process > 0;
    // A connection the manager accepted must bring a message: it is told
    // the client is gone rather than left waiting.
    std::unique_ptr<PipeConnection> connection =
        PipeConnection::Adopt(std::move(socket), PipeConnection::kClientEnd, std::string(shortName));
    connection->KeepPeer();
    (void)SendDaemonMessage(connection.get(), *NewDaemonMessage(kMessageDrop));
    connection->Shutdown();
    if (!known) return std::nullopt;
    std::error_code error;
    const std::filesystem::path program =
        std::filesystem::canonical("/proc/" + std::to_string(process) + "/exe", error);
    if (error) return std::nullopt;
    return program.string();
}

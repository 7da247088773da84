// Bytes a peer sends on the daemon manager's pipe: every message is read
// through ReceiveDaemonMessage from a real socket until the bytes end or
// one is refused. Nothing crashes or hangs, and whatever is accepted can
// be sent again and reads back the same.
#include "daemons/manager/PipeConnection.h"

#include <sys/socket.h>

#include <cstdlib>
#include <vector>

namespace {

// Fits a local socket's buffer, so the whole input is written before reading.
constexpr size_t kMaxInput = 64 * 1024;

std::vector<uint8_t> Wire(const DaemonMessage& message) {
    MessageBuffer payload(128);
    if (EncodeDaemonMessage(message, payload) != kResultDone) std::abort();
    uint8_t header[kDaemonMessageHeaderSize];
    EncodeDaemonHeader(static_cast<uint32_t>(payload.GetLength()), header);
    std::vector<uint8_t> bytes(header, header + sizeof header);
    bytes.insert(bytes.end(), payload.GetBytes().begin(), payload.GetBytes().end());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    osl::StreamSocket peer, mine;
    if (osl::StreamSocket::Pair(peer, mine) != 0) std::abort();
    if (size != 0 && peer.Write(data, size) != size) std::abort();
    ::shutdown(peer.Descriptor(), SHUT_WR);
    auto connection = PipeConnection::Adopt(std::move(mine), PipeConnection::kAccepted, "fuzz");

    std::unique_ptr<DaemonMessage> message;
    while (ReceiveDaemonMessage(connection.get(), message) == kResultDone) {
        const std::vector<uint8_t> wire = Wire(*message);
        std::unique_ptr<DaemonMessage> again;
        MessageBuffer payload(std::vector<uint8_t>(wire.begin() + kDaemonMessageHeaderSize, wire.end()));
        if (DecodeDaemonMessage(payload, again) != kResultDone || Wire(*again) != wire) std::abort();
    }
    if (connection->HasPipe()) std::abort();  // a failed receive drops the pipe
    return 0;
}

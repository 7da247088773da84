/*
 * Connect splits a URL, opens the stream its scheme names and runs the client handshake, while the
 * constructor answers the handshake on an accepted stream. A finished handshake puts a framer and
 * a message port on the stream, and Send fails while there is no port. The send lock keeps
 * outgoing requests apart. Incoming messages are parked in incoming_ and handed out one stream per
 * call under the receive lock, with the busy lock spanning the calls that take a block apart.
 * Closing sends the framer's close message before it closes the stream.
 */
#include "rox/RoxTransport.h"

#include "platform/osl/local_pipe.h"
#include "platform/osl/socket_address.h"
#include "platform/osl/stream_socket.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/text.h"
#include "rox/ORoxSystemException.h"
#include "rox/RoxJavaStream.h"
#include "rox/RoxLastError.h"
#include "rox/RoxLimits.h"
#include "rox/RoxPipeStream.h"
#include "rox/RoxRequest.h"
#include "rox/RoxRequestEngine.h"
#include "rox/RoxSocketStream.h"
#include "rox/RoxValueMarshal.h"

#include <charconv>
#include <string>

namespace {

constexpr uint32_t kHandshakeLength = 12;

// The parts of "scheme://host:port" (host may be a bracketed IPv6 text).
struct UrlParts {
    std::string_view scheme, host, port;

    bool Parse(std::string_view url) {
        const size_t colon = url.find("://");
        if (colon == std::string_view::npos) return false;
        scheme = url.substr(0, colon);
        std::string_view rest = url.substr(colon + 3);
        size_t hostEnd = rest.rfind(':');
        if (!rest.empty() && rest.front() == '[') {
            const size_t close = rest.find(']');
            if (close == std::string_view::npos) return false;
            // In an IPv6 host only a colon right after the bracket starts the port: "[::1]:2002"
            // gives host "[::1]", brackets kept, and port "2002". Without that colon the port
            // stays empty.
            hostEnd = close + 1 < rest.size() && rest[close + 1] == ':' ? close + 1 : std::string_view::npos;
        }
        host = rest.substr(0, hostEnd);
        port = hostEnd == std::string_view::npos ? std::string_view() : rest.substr(hostEnd + 1);
        return true;
    }
};

std::unique_ptr<RoxStream> OpenSocket(const UrlParts& url, bool localOnly) {
    uint16_t port = 0;
    const auto [end, error] = std::from_chars(url.port.data(), url.port.data() + url.port.size(), port);
    // The whole text must be a number that fits 16 bits, so an empty port, "80x" and "65536" all
    // fail.
    if (error != std::errc() || end != url.port.data() + url.port.size()) return nullptr;
    // No name is looked up, so a dead resolver never stalls a connect; only
    // "localhost", which the client's settings accept, stands for this machine.
    const std::string_view host = tools::EqualsNoCase(url.host, "localhost") ? "127.0.0.1" : url.host;
    osl::SocketAddress address = osl::SocketAddress::FromNumericHost(host, port);
    if (localOnly && address.GetHostName() != "127.0.0.1") {
        address = osl::SocketAddress::FromNumericHost("127.0.0.1", port);
    }
    osl::StreamSocket socket;
    if (!address.IsValid() || osl::StreamSocket::Connect(address, socket) != 0) return nullptr;
    // Settings are best effort: a connection works without them. The
    // buffers keep the system's own sizes, which grow with the traffic: a
    // send buffer smaller than loopback's segment lets one segment out at a
    // time, each then waiting for the peer's delayed acknowledgement
    // (about 40 ms), which every request over 64 KiB met.
    (void)socket.SetNoDelay(true);
    // As a served connection's: a peer that stops reading (another server
    // this one delivers to, say) holds no writer and no lock.
    auto stream = std::make_unique<RoxSocketStream>(std::move(socket));
    stream->QueueSends(RoxSendQueue::Peer::kServer);
    return stream;
}

std::unique_ptr<RoxStream> OpenPipe(const UrlParts& url) {
    osl::StreamSocket socket;
    // Only the exact port text "nouser" turns the flag off; a missing port leaves it on.
    if (osl::LocalPipe::Open(url.host, url.port != "nouser", socket) != 0) return nullptr;
    return std::make_unique<RoxPipeStream>(std::move(socket));
}

}  // namespace

RoxTransport::RoxTransport(std::unique_ptr<RoxStream> accepted) : stream_(std::move(accepted)) {
    if (!stream_) return;
    // A stream that is already ready had its handshake answered elsewhere, so it only needs the
    // framer.
    if (stream_->GetState() == RoxStream::kReady) {
        MakeFramer();
    } else if (stream_->GetState() == RoxStream::kOpen) {
        ServerHandshake();
    }
}

RoxTransport::~RoxTransport() { Shutdown(); }

// The framer refers to the stream and the port to the framer, so stream_ must be set before this
// runs.
void RoxTransport::MakeFramer() {
    framer_ = std::make_unique<RoxFramer>(*stream_);
    port_ = std::make_unique<RoxMessagePort>(*framer_);
}

void RoxTransport::ServerHandshake() {
    if (!AnswerHandshake(*stream_)) return;
    MakeFramer();
}

bool RoxTransport::AnswerHandshake(RoxStream& stream) {
    uint8_t bytes[kHandshakeLength];
    if (stream.Read(bytes, kHandshakeLength, RoxLimits::GetSilenceMs()) != kHandshakeLength) {
        stream.Close();
        return false;
    }
    RoxMarshalStream in = RoxMarshalStream::FromBytes(bytes, kHandshakeLength);
    in.SetPosition(0);
    try {
        const uint32_t magic = unmarshalULong(in);
        const uint8_t first = unmarshalByte(in);
        (void)unmarshalByte(in);
        const uint16_t value = unmarshalUShort(in);
        if (magic != kMagic) {
            stream.Close();
            return false;
        }
        // The answer echoes the peer's first byte and closing value but states this side's own
        // version. The version the peer sent is read past and not compared, which leaves the
        // decision to the client.
        RoxMarshalStream answer;
        marshalULong(answer, magic);
        marshalByte(answer, first);
        marshalByte(answer, kProtocolVersion);
        marshalUShort(answer, value);
        if (stream.Write(answer.GetData(), kHandshakeLength) != kHandshakeLength) {
            stream.Close();
            return false;
        }
    } catch (const ORoxSystemException&) {
        stream.Close();
        return false;
    }
    stream.SetState(RoxStream::kReady);
    return true;
}

bool RoxTransport::Connect(std::string_view url, bool localOnly) {
    // The old connection goes first, so even a URL that does not parse leaves the transport
    // unconnected. An unknown scheme passes a null stream on, which Handshake reports as false.
    Shutdown();
    framer_.reset();
    port_.reset();
    stream_.reset();
    UrlParts parts;
    if (!parts.Parse(url)) return false;
    std::unique_ptr<RoxStream> stream;
    if (parts.scheme == "rox") stream = OpenSocket(parts, localOnly);
    else if (parts.scheme == "local") stream = OpenPipe(parts);
    else if (parts.scheme == "java") stream = OpenJava(parts.host);
    return Handshake(std::move(stream));
}

std::unique_ptr<RoxStream> RoxTransport::OpenJava(std::string_view className) {
    auto stream = std::make_unique<RoxJavaStream>();
    RoxJavaStream* java = stream.get();
    // The Java side drives the receiving: every chunk it writes runs the
    // engine's single step while bytes wait, once the handshake is done.
    java->SetReceiveDriver([this, java](size_t) {
        // engine_ is looked up at each run, so SetEngine may come after the connect; until then
        // the bytes stay queued.
        while (engine_ && java->GetState() == RoxStream::kReady && java->GetQueuedBytes() > 0) {
            if (!engine_->ReceiveOne()) break;
        }
    });
    if (!ConnectJavaComponent(java, std::string(className).c_str(), nullptr)) return nullptr;
    return stream;
}

bool RoxTransport::Handshake(std::unique_ptr<RoxStream> stream) {
    stream_ = std::move(stream);
    if (!stream_ || stream_->GetState() != RoxStream::kOpen) return stream_ && stream_->GetState() == RoxStream::kReady;
    RoxMarshalStream hello;
    marshalULong(hello, kMagic);
    marshalByte(hello, kFirstVersion);
    marshalByte(hello, kProtocolVersion);
    marshalUShort(hello, kClientValue);
    uint8_t bytes[kHandshakeLength];
    if (stream_->Write(hello.GetData(), kHandshakeLength) != kHandshakeLength ||
        stream_->Read(bytes, kHandshakeLength, RoxLimits::GetSilenceMs()) != kHandshakeLength) {
        stream_->Close();
        return false;
    }
    RoxMarshalStream in = RoxMarshalStream::FromBytes(bytes, kHandshakeLength);
    in.SetPosition(0);
    try {
        const uint32_t magic = unmarshalULong(in);
        (void)unmarshalByte(in);
        const uint8_t version = unmarshalByte(in);
        (void)unmarshalUShort(in);
        if (magic != kMagic) {
            stream_->Close();
        } else if (version == kProtocolVersion) {
            // The framer comes before the ready state, because the Java receive driver starts
            // taking messages as soon as it sees kReady.
            MakeFramer();
            stream_->SetState(RoxStream::kReady);
        } else if (version != 0) {
            // Only a version mismatch, such as an answer of 3 against 2, records this error; a
            // wrong magic just closes the stream.
            RoxLastError::Set(RoxLastError::kIncompatibleProtocol);
            stream_->Close();
        }
    } catch (const ORoxSystemException&) {
    }
    return stream_->GetState() == RoxStream::kReady;
}

int RoxTransport::Send(RoxRequest& request) {
    osl::Guard guard(sendLock_);
    if (!IsUsable() || !port_) return -1;
    RoxMessage message;
    message.streams.push_back(request.headerStream);
    message.streams.push_back(request.parameterStream);
    if (request.flags & RoxRequest::kOneWay) return port_->Send(message, true);
    // One-way requests may still be held on the block path. They leave first, so this request
    // cannot overtake them, and if they cannot be sent it is not sent either.
    if (port_->Flush() != 0) return -1;
    return port_->Send(message, false);
}

std::unique_ptr<RoxRequest> RoxTransport::Receive(Receiver receiver) {
    bool takeBusy = false;
    std::unique_ptr<RoxRequest> request;
    {
        osl::Guard guard(receiveLock_);
        request = TakeNext(receiver, &takeBusy);
    }
    // Taken outside the receive lock: the next receives take that lock
    // while the busy lock is held.
    if (takeBusy) busyLock_.Acquire();
    return request;
}

// Each call takes one stream, and the port is read only when none is left. For a block of three
// requests taken by the reader, the first call leaves two and asks for the busy lock, the second
// leaves one, and the third empties the block and releases the lock. A message with a single
// request never takes it.
std::unique_ptr<RoxRequest> RoxTransport::TakeNext(Receiver receiver, bool* takeBusy) {
    if (incoming_.streams.empty() && IsUsable() && port_) {
        if (port_->Receive(incoming_) != 0) {
            Close();
        } else if (incoming_.streams.empty()) {
            // A message (or block) with nothing in it carries no request:
            // the peer does not speak the protocol, and the reader that
            // asked would have nothing to wait for but the next byte.
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "rox", "connection closed: an empty message");
            Close();
        }
    }
    std::unique_ptr<RoxRequest> request;
    if (!incoming_.streams.empty()) {
        // The stream leaves the list before it is parsed, so a header that does not read is not
        // met again by the next call.
        RoxMarshalStream stream = incoming_.streams.front();
        incoming_.streams.erase(incoming_.streams.begin());
        try {
            request = RoxRequest::MakeIncoming(engine_, stream);
        } catch (...) {
            // The throw skips the release below, so a bad last request must give the busy lock
            // back here, or it would stay held after the block is gone.
            if (busyHeld_ && incoming_.streams.empty()) {
                busyHeld_ = false;
                busyLock_.Release();
            }
            NoteLeft();
            throw;
        }
    }
    if (!busyHeld_ && request && !(request->flags & RoxRequest::kReply) && !incoming_.streams.empty()) {
        // A caller only notes that the lock is owed, as the reader is the one that will work
        // through the block.
        if (receiver == Receiver::kCaller) {
            busyOwed_ = true;
        } else {
            *takeBusy = true;
            busyHeld_ = true;
        }
    } else if (busyHeld_ && incoming_.streams.empty()) {
        busyHeld_ = false;
        busyLock_.Release();
    }
    NoteLeft();
    return request;
}

// The flags change under the receive lock, but the busy lock is acquired after that lock is let
// go. Waiting for it inside would reverse the lock order.
void RoxTransport::HoldHandedBlock() {
    {
        osl::Guard guard(receiveLock_);
        if (!busyOwed_) return;
        busyOwed_ = false;
        busyHeld_ = true;
    }
    busyLock_.Acquire();
}

void RoxTransport::NoteLeft() {
    // The atomic copy lets HasBlockLeft answer without the receive lock, which a reader may hold
    // for as long as it waits for a message.
    blockLeft_.store(!incoming_.streams.empty());
}

void RoxTransport::EnterBlock() {
    if (port_) port_->EnterBlock();
}

void RoxTransport::LeaveBlock() {
    if (port_) port_->LeaveBlock();
}

int RoxTransport::FlushBlock() {
    // This is the lock Send takes, so a flush cannot fall in the middle of another thread's
    // request.
    osl::Guard guard(sendLock_);
    return port_ ? port_->Flush() : -1;
}

void RoxTransport::Shutdown() {
    // Sends nothing when no handshake finished or the stream is already shutting down or closed.
    if (framer_ && IsUsable()) framer_->Close();
}

void RoxTransport::Close() {
    // The close message has to go first, since the stream is no longer usable once closed.
    Shutdown();
    if (stream_) stream_->Close();
}

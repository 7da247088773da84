// Request headers from a peer: making the record of a received message
// (its header and the exception block) never crashes and never reads past
// the bytes given; a record that was made sends a message that is read
// back into the same message again.
//
// Input: a message as it arrives, header first.
#include "rox/ORoxSystemException.h"
#include "rox/RoxRequest.h"
#include "rox/RoxRequestEngine.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

[[noreturn]] void Fail() { std::abort(); }

// Keeps the last message sent.
class Capture : public RoxRequestEngine {
public:
    uint32_t NextRequestId() override { return 1; }
    uint32_t GetOwnIdentifier() override { return 1; }
    void Send(RoxRequest& request) override {
        const RoxMarshalStream& header = request.headerStream;
        const RoxMarshalStream& parameters = request.parameterStream;
        message.assign(header.GetData(), header.GetData() + header.GetLength());
        message.insert(message.end(), parameters.GetData(), parameters.GetData() + parameters.GetLength());
    }
    void Deliver(RoxRequest* request) override { delete request; }

    std::vector<uint8_t> message;
};

std::unique_ptr<RoxRequest> Receive(Capture& engine, const uint8_t* data, size_t size) {
    RoxMarshalStream stream = RoxMarshalStream::FromBytes(data, static_cast<uint32_t>(size));
    return RoxRequest::MakeIncoming(&engine, stream);
}

// Sends the record's header and exception again as a new request.
std::vector<uint8_t> Resend(Capture& engine, RoxRequest& received) {
    RoxRequest out;
    out.engine = &engine;
    out.requestId = received.requestId;
    out.SetContextId(received.contextId);
    out.methodIndex = received.methodIndex;
    out.flags = received.flags & ~(RoxRequest::kIncoming | RoxRequest::kReply | RoxRequest::kOneWay);
    out.exceptionValue = received.exceptionValue;
    out.exceptionType = received.exceptionType;
    received.exceptionValue = nullptr;
    received.exceptionType = nullptr;
    engine.message.clear();
    out.Execute();
    return engine.message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    Capture engine;
    std::unique_ptr<RoxRequest> received;
    try {
        received = Receive(engine, data, size);
    } catch (const ORoxSystemException&) {
        return 0;
    }
    const std::vector<uint8_t> first = Resend(engine, *received);
    if (first.empty()) Fail();
    std::unique_ptr<RoxRequest> again = Receive(engine, first.data(), first.size());
    if (Resend(engine, *again) != first) Fail();
    return 0;
}

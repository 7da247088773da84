// The record of one call: whom it addresses, its flags, the header and
// parameter streams, and an exception it carries. Marshal functions of
// types read and write their values at the parameter stream, with the
// request's contexts for the words a connection translates.
//
// A call goes out through the marshal walk (its in-parameters), the sending
// phase of Execute (header, send, wait for the reply) and the unmarshal
// walk (its results, or the exception the reply carries). The receiving
// side makes a record of the message, whose Execute finds the context and
// calls its stub, which reads the arguments, calls the object, writes the
// results and executes the record again to send the reply.
//
// A two-way request that fails on the receiving side is always answered:
// an unknown context, a context without a stub, a method index the stub
// does not serve and arguments that do not read all come back to the
// caller as ORoxSystemException, never as silence.
#pragma once

#include "rox/RoxContextId.h"
#include "rox/RoxEngineUses.h"
#include "rox/RoxMarshalStream.h"
#include "rox/RoxParamDesc.h"
#include "rox/RoxThreadIdentity.h"
#include "rox/RoxTypeInfo.h"
#include "rox/RoxValueContext.h"

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class RoxRequestEngine;
struct RoxContext;

// Texts of the failures met while making and executing requests.
constexpr const char* kRoxNoConnection = "no connection.";
constexpr const char* kRoxConnectionLost = "connection lost";
constexpr const char* kRoxNoStubObject = "could not found any stub object for given context id";
constexpr const char* kRoxNoStubDispatch = "could not found any stub dispatch method for given context id";
constexpr const char* kRoxUnknownSystemRequest = "unknown system request";
constexpr const char* kRoxMethodNotServed = "the stub does not serve the method index";

struct RoxRequest {
    static constexpr uint32_t kOneWay = 0x80000000;
    static constexpr uint32_t kReply = 0x40000000;
    static constexpr uint32_t kIncoming = 0x20000000;
    static constexpr uint32_t kResend = 0x10000000;
    // Walk masks: what the marshal walk writes, what the unmarshal walk reads.
    static constexpr uint8_t kIn = 1;
    static constexpr uint8_t kOut = 2;
    // System requests, addressed to the null context id.
    static constexpr uint16_t kFindService = 1;
    static constexpr uint16_t kPeerNumber = 2;

    uint32_t requestId = 0;
    RoxContextId contextId = kRoxNullContextId;
    RoxRequestEngine* engine = nullptr;
    uint16_t methodIndex = 0;
    uint32_t flags = 0;
    RoxValueContext* readContext = nullptr;
    RoxValueContext* writeContext = nullptr;
    RoxMarshalStream headerStream;
    RoxMarshalStream parameterStream;
    int32_t nestingCount = 0;
    int32_t executingThread = -1;
    void* exceptionValue = nullptr;
    const RoxTypeInfo* exceptionType = nullptr;
    RoxThreadIdentity identity = {0, 0};
    // Anys being read or written inside one another.
    int32_t anyNesting = 0;
    // A reply was sent for this record.
    bool answered = false;
    // Set only on the releases made when a connection is dropped: the
    // context they release, which has no engine any more.
    RoxContext* droppedContext = nullptr;
    // The words of a context id of more than one word that the record owns.
    std::vector<uint32_t> contextWords;
    // An outgoing request holds its engine until it is freed, so the engine
    // is not freed under it; the thread that took the hold.
    std::shared_ptr<RoxEngineUses> engineUses;
    std::thread::id holder;

    RoxRequest() = default;
    // Frees a carried exception and lets the held engine go.
    ~RoxRequest();
    RoxRequest(const RoxRequest&) = delete;
    RoxRequest& operator=(const RoxRequest&) = delete;

    // A request to context: its id and engine, a request id from that
    // engine; it holds the engine until it is freed. "no connection." when
    // the context has no engine.
    static std::unique_ptr<RoxRequest> MakeOutgoing(const RoxContext* context, uint16_t methodIndex, uint32_t flags);
    // A request to the null context id, on engine when one is given.
    static std::unique_ptr<RoxRequest> MakeSystem(RoxRequestEngine* engine, uint16_t methodIndex, uint32_t flags);
    // The record of a received message: reads the header and the exception
    // block; the parameters follow at the stream's position.
    static std::unique_ptr<RoxRequest> MakeIncoming(RoxRequestEngine* engine, const RoxMarshalStream& received);

    // Copies id, and its words when there are more than one.
    void SetContextId(const RoxContextId& id);

    // The marshal walk: moves the executing thread's pending exception into
    // a reply, then writes the parameters of mask unless an exception is
    // carried.
    void Marshal(void* const* values, const RoxParamDesc* table, int32_t count, uint8_t mask);
    // The unmarshal walk: a carried exception becomes the thread's pending
    // one; otherwise reads the parameters of mask. When the outermost walk
    // ends the parameter stream starts empty, ready for the results.
    void Unmarshal(void* const* values, const RoxParamDesc* table, int32_t count, uint8_t mask);
    // The parameters of mask alone, as a value nested in others travels.
    void WriteParameters(void* const* values, const RoxParamDesc* table, int32_t count, uint8_t mask);
    void ReadParameters(void* const* values, const RoxParamDesc* table, int32_t count, uint8_t mask);

    // Serves an incoming record (the receiving phase), or sends the record
    // (the sending phase). The stub's result, or 1.
    int Execute();

private:
    int Receive();
    int Serve();
    void SendNow();
    void Answer();
    int RunSystemRequest();
    void FindService();
    void PeerNumber();
    void TakePendingException();
    void DropException();
    void WriteExceptionBlock();
    void ReadExceptionBlock();
};

// Parameters of the system requests, for both sides.
constexpr int32_t kRoxFindServiceCount = 4;
extern const RoxParamDesc kRoxFindServiceParams[kRoxFindServiceCount];
extern const RoxParamDesc kRoxPeerNumberParams[1];

ROX_EXPORT RoxRequest* ROX_newRequest(const RoxContext* context, uint16_t methodIndex, uint32_t flags);
ROX_EXPORT int ROX_marshal(RoxRequest* request, void* const* values, const RoxParamDesc* table, int32_t count);
ROX_EXPORT int ROX_unmarshal(RoxRequest* request, void* const* values, const RoxParamDesc* table, int32_t count);
ROX_EXPORT int ROX_executeRequest(RoxRequest* request);
ROX_EXPORT int ROX_request(const RoxContext* context, uint16_t methodIndex, uint32_t flags, void* const* values,
                           const RoxParamDesc* table, int32_t count);
ROX_EXPORT void ROX_deleteRequest(RoxRequest* request);

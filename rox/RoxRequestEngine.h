// What a request needs of the connection it belongs to: the request-id
// counter, the value contexts of the transport (they also translate the
// origin words of thread identities), the connection's own identifier, the
// resolving of service names for the peer, and the sending and delivery of
// request records. Each connection's engine implements it.
#pragma once

#include "rox/RoxIfc.h"
#include "rox/RoxValueContext.h"

#include <cstdint>

struct Rik;
struct RoxRequest;

class RoxRequestEngine {
public:
    // Outcomes of Resolve.
    static constexpr int kResolved = 0;
    static constexpr int kNotFound = 1;
    static constexpr int kTryAgain = 2;

    virtual ~RoxRequestEngine() = default;

    // Starts at 1, one higher for every request made for the connection.
    virtual uint32_t NextRequestId() = 0;
    // Passed to every value reader and writer of the connection's requests.
    virtual RoxValueContext* GetReadContext() { return nullptr; }
    virtual RoxValueContext* GetWriteContext() { return nullptr; }
    // The number by which this side of the connection knows itself.
    virtual uint32_t GetOwnIdentifier() = 0;
    // Finds the service name for the peer: kResolved with an acquired
    // reference in out, kTryAgain when the peer should ask again, anything
    // else when there is none.
    virtual int Resolve(const char* name, const Rik& key, RoxIfc* out) {
        (void)name, (void)key, (void)out;
        return kNotFound;
    }
    // Sends the record's header and parameter streams as one message. A
    // request that is neither one-way nor a reply then waits for its reply
    // and takes over the reply's parameter stream and exception.
    virtual void Send(RoxRequest& request) = 0;
    // Takes an incoming record (and its ownership) to be executed as if it
    // had been received.
    virtual void Deliver(RoxRequest* request) = 0;
};

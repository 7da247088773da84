// The peer whose remote calls a thread is serving. Whoever dispatches a
// peer's calls names its host for the serving thread, so work done for a
// call can tell where the call came from (failed logins are slowed per
// login and per peer). The name is the host alone: every connection of a
// peer comes from another port.
//
// Threads: each thread has its own name; scopes nest and give the outer
// name back when they end.
#pragma once

#include <string>

namespace binding {

// The host of the peer this thread serves ("127.0.0.1", "[::1]"); empty on
// a thread that serves none.
std::string ServedPeer();

// Names the peer this thread serves while it lives.
class ServedPeerScope {
public:
    explicit ServedPeerScope(std::string host);
    ~ServedPeerScope();
    ServedPeerScope(const ServedPeerScope&) = delete;
    ServedPeerScope& operator=(const ServedPeerScope&) = delete;

private:
    std::string outer_;
};

}  // namespace binding

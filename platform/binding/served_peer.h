// The peer whose remote calls a thread is serving. Whoever dispatches a
// peer's calls names its host for the serving thread, so work done for a
// call can tell where the call came from (failed logins are slowed per
// login and per peer). The name is the host alone: every connection of a
// peer comes from another port.
//
// Whoever serves the peer may also want to hear when it logs in (a peer
// not logged in keeps a set-up place with a deadline), to know while a
// login of it is being answered (which must not be cut off) and when that
// login has failed (its answer only waits now), and to tell whether its
// connection has gone; the scope carries those calls too.
//
// Threads: each thread has its own name; scopes nest and give the outer
// name back when they end.
#pragma once

#include <functional>
#include <string>

namespace binding {

// What whoever serves a peer answers for it; each may be empty.
struct ServedPeerHooks {
    std::function<bool(bool)> loggedIn;      // answers ServedPeerLoggedIn
    std::function<void()> refused;           // called by ServedPeerRefused
    std::function<void()> answeringLogin;    // called by ServedPeerAnswersLogin
    std::function<void()> loginFailed;       // called by ServedPeerLoginFailed
    std::function<bool()> gone;              // answers ServedPeerGone
};

// The host of the peer this thread serves ("127.0.0.1", "[::1]"); empty on
// a thread that serves none.
std::string ServedPeer();

// Tells whoever serves this thread's peer that the peer logged in, as an
// administrator or not (administrators may have places others have not).
// False when it has no room for one more logged-in client: the login is
// then refused, and the connection closed once the refusal is answered.
// True on a thread that serves no peer.
bool ServedPeerLoggedIn(bool administrator = false);

// Tells whoever serves this thread's peer that the login now answered was
// refused for a limit of its own: the connection is closed once the
// refusal is answered, as for a refusal of ServedPeerLoggedIn.
void ServedPeerRefused();

// Whether the connection of this thread's peer has gone (closed by either
// side); false on a thread that serves none.
bool ServedPeerGone();

// Names the peer this thread serves while it lives.
class ServedPeerScope {
public:
    explicit ServedPeerScope(std::string host, ServedPeerHooks hooks = {});
    ~ServedPeerScope();
    ServedPeerScope(const ServedPeerScope&) = delete;
    ServedPeerScope& operator=(const ServedPeerScope&) = delete;

private:
    std::string outer_;
    ServedPeerHooks outerHooks_;
};

// Tells whoever serves this thread's peer that the call now served is a
// login: its connection is kept until the call's answer has gone.
void ServedPeerAnswersLogin();

// Tells whoever serves this thread's peer that the login now answered has
// failed: only its late answer is left to send.
void ServedPeerLoginFailed();

}  // namespace binding

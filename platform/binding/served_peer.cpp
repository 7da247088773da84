#include "platform/binding/served_peer.h"

#include <utility>

namespace binding {

namespace {

thread_local std::string tServedPeerHost;
thread_local std::function<bool()> tServedPeerLoggedIn;

}  // namespace

std::string ServedPeer() { return tServedPeerHost; }

bool ServedPeerLoggedIn() { return !tServedPeerLoggedIn || tServedPeerLoggedIn(); }

ServedPeerScope::ServedPeerScope(std::string host, std::function<bool()> loggedIn)
    : outer_(std::exchange(tServedPeerHost, std::move(host))),
      outerLoggedIn_(std::exchange(tServedPeerLoggedIn, std::move(loggedIn))) {}

ServedPeerScope::~ServedPeerScope() {
    tServedPeerHost = std::move(outer_);
    tServedPeerLoggedIn = std::move(outerLoggedIn_);
}

}  // namespace binding

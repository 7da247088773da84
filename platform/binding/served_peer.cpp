/*
 * Keeps the served peer's host and hooks in thread-local variables, which a scope swaps in and
 * later restores, while the free functions forward to whichever hooks are current and fall back to
 * a default when one is empty.
 */
#include "platform/binding/served_peer.h"

#include <utility>

namespace binding {

namespace {

thread_local std::string tServedPeerHost;
thread_local ServedPeerHooks tServedPeerHooks;

}  // namespace

std::string ServedPeer() { return tServedPeerHost; }

bool ServedPeerLoggedIn(bool administrator) {
    return !tServedPeerHooks.loggedIn || tServedPeerHooks.loggedIn(administrator);
}

void ServedPeerRefused() {
    if (tServedPeerHooks.refused) tServedPeerHooks.refused();
}

bool ServedPeerGone() { return tServedPeerHooks.gone && tServedPeerHooks.gone(); }

ServedPeerScope::ServedPeerScope(std::string host, ServedPeerHooks hooks)
    : outer_(std::exchange(tServedPeerHost, std::move(host))),
      outerHooks_(std::exchange(tServedPeerHooks, std::move(hooks))) {}

// Writes to the variables of the thread it runs on, so a scope must end on the thread that began
// it, inner scopes first.
ServedPeerScope::~ServedPeerScope() {
    tServedPeerHost = std::move(outer_);
    tServedPeerHooks = std::move(outerHooks_);
}

void ServedPeerAnswersLogin() {
    if (tServedPeerHooks.answeringLogin) tServedPeerHooks.answeringLogin();
}

void ServedPeerLoginFailed() {
    if (tServedPeerHooks.loginFailed) tServedPeerHooks.loginFailed();
}

}  // namespace binding

#include "platform/binding/served_peer.h"

#include <utility>

namespace binding {

namespace {

thread_local std::string tServedPeerHost;

}  // namespace

std::string ServedPeer() { return tServedPeerHost; }

ServedPeerScope::ServedPeerScope(std::string host) : outer_(std::exchange(tServedPeerHost, std::move(host))) {}

ServedPeerScope::~ServedPeerScope() { tServedPeerHost = std::move(outer_); }

}  // namespace binding

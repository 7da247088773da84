#include "rox/RoxSocketStream.h"

namespace {

std::string UrlOf(const osl::SocketAddress& address) {
    std::string host = address.GetHostName();
    if (address.Family() == AF_INET6) host = "[" + host + "]";
    return "rox://" + host + ":" + std::to_string(address.Port());
}

}  // namespace

std::string RoxSocketStream::GetLocalUrl() const { return UrlOf(socket_.LocalAddress()); }
std::string RoxSocketStream::GetPeerUrl() const { return UrlOf(socket_.PeerAddress()); }

size_t RoxSocketStream::Read(void* buffer, size_t n, int silenceMs) { return socket_.Read(buffer, n, silenceMs); }
size_t RoxSocketStream::Write(const void* buffer, size_t n) { return socket_.Write(buffer, n); }

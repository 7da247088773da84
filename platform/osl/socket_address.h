// Host names and socket addresses (IPv4 and IPv6): the machine's own host
// name, an address resolved from a host name, comparison of addresses, and
// the host text of an address. The host text is always numeric: a reverse
// lookup could stall a caller on a dead resolver, so none is ever made.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace osl {

// Size of the buffer GetLocalHostName is meant to fill.
constexpr size_t kHostNameBufferSize = 255;

// Writes the machine's host name, terminated, into buffer. 0 on success, else
// an errno value (EINVAL for no buffer, ENAMETOOLONG when it does not fit).
[[nodiscard]] int GetLocalHostName(char* buffer, size_t size);

class SocketAddress {
public:
    // Longest host text FromHostName accepts.
    static constexpr size_t kMaxHostLength = 255;

    // An invalid address.
    SocketAddress() = default;

    // The first address the resolver gives for host: a name, a numeric IPv4
    // text or an IPv6 text (brackets allowed). Invalid when there is none or
    // host is empty, too long or holds a NUL. Blocks while the resolver works.
    static SocketAddress FromHostName(std::string_view host, uint16_t port = 0);
    // The address a numeric IPv4 text (dotted quad) or IPv6 text (brackets
    // allowed) names; invalid for anything else. Never asks the resolver.
    static SocketAddress FromNumericHost(std::string_view host, uint16_t port = 0);
    // Copies an IPv4 or IPv6 address, e.g. a peer from accept(); invalid for
    // any other family or a length too short for the family.
    static SocketAddress FromSockaddr(const sockaddr* address, socklen_t length);

    bool IsValid() const { return length_ != 0; }
    // AF_INET, AF_INET6, or AF_UNSPEC when invalid.
    int Family() const;
    uint16_t Port() const;
    void SetPort(uint16_t port);
    bool IsLoopback() const;
    // True when one of the machine's network interfaces carries this host.
    bool IsInterfaceAddress() const;

    // The numeric host text ("127.0.0.1", "::1"); empty when invalid.
    std::string GetHostName() const;

    // Same machine address, ports aside; an IPv4-mapped IPv6 address equals
    // its IPv4 form.
    bool SameHost(const SocketAddress& other) const;
    // SameHost and the same port.
    bool operator==(const SocketAddress& other) const;

    const sockaddr* Data() const { return reinterpret_cast<const sockaddr*>(&storage_); }
    socklen_t Length() const { return length_; }

private:
    sockaddr_storage storage_{};
    socklen_t length_ = 0;
};

}  // namespace osl

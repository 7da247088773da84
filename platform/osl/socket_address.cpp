/*
 * Builds IPv4 and IPv6 socket addresses from host names, numeric text or raw sockaddrs, and
 * compares them by machine. The three factories meet in FromSockaddr, which admits just those two
 * families and sets the stored length; what cannot be converted comes back as a default-made
 * address. Comparisons and the loopback test go through KeyOf, so an IPv4 address and its
 * IPv4-mapped IPv6 form count as the same host. The port is kept in network byte order inside the
 * stored sockaddr and converted in Port and SetPort.
 */
#include "platform/osl/socket_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace osl {

namespace {

// An address reduced to what identifies the machine: the family, the address
// bytes and, for IPv6, the scope. IPv4-mapped IPv6 addresses become IPv4.
struct HostKey {
    int family = AF_UNSPEC;
    // Zeroed so that the twelve bytes an IPv4 key leaves unused compare equal.
    unsigned char bytes[16] = {};
    uint32_t scope = 0;

    bool operator==(const HostKey& o) const {
        return family == o.family && std::memcmp(bytes, o.bytes, sizeof bytes) == 0 && scope == o.scope;
    }
};

HostKey KeyOf(const sockaddr_storage& s, socklen_t length) {
    HostKey key;
    // An address of length 0 gets the unspecified key, so two such addresses count as the same
    // host.
    if (length == 0) return key;
    if (s.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(s);
        key.family = AF_INET;
        std::memcpy(key.bytes, &in.sin_addr, 4);
    } else if (s.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(s);
        if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
            key.family = AF_INET;
            // In a mapped address the IPv4 part is the last 4 of the 16 bytes. The scope is
            // dropped, since a plain IPv4 key has none to match.
            std::memcpy(key.bytes, in6.sin6_addr.s6_addr + 12, 4);
        } else {
            key.family = AF_INET6;
            std::memcpy(key.bytes, &in6.sin6_addr, 16);
            key.scope = in6.sin6_scope_id;
        }
    }
    return key;
}

struct AddrInfoFree {
    void operator()(addrinfo* p) const { freeaddrinfo(p); }
};

}  // namespace

int GetLocalHostName(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return EINVAL;
    if (gethostname(buffer, size) != 0) {
        // Saved before the buffer is emptied; on each failure from here on the caller finds an
        // empty string, not part of a name.
        const int error = errno;
        buffer[0] = '\0';
        return error != 0 ? error : ENAMETOOLONG;
    }
    // A name that exactly fills the buffer may come back unterminated.
    if (std::memchr(buffer, '\0', size) == nullptr) {
        buffer[0] = '\0';
        return ENAMETOOLONG;
    }
    return 0;
}

SocketAddress SocketAddress::FromHostName(std::string_view host, uint16_t port) {
    // Brackets as written around IPv6 hosts are taken off. A bare "[]" has size 2, becomes empty
    // and is refused by the next test.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // The name goes on as a C string, so text after a NUL would be silently ignored if it were let
    // through.
    if (host.empty() || host.size() > kMaxHostLength || host.find('\0') != std::string_view::npos) return {};

    const std::string name(host);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    // This may query a name server and block; FromNumericHost never does.
    if (getaddrinfo(name.c_str(), nullptr, &hints, &raw) != 0) return {};
    std::unique_ptr<addrinfo, AddrInfoFree> list(raw);

    // The resolver's order is kept: the first entry of a usable family wins and the others are not
    // tried.
    for (const addrinfo* ai = list.get(); ai != nullptr; ai = ai->ai_next) {
        SocketAddress address = FromSockaddr(ai->ai_addr, ai->ai_addrlen);
        if (address.IsValid()) {
            address.SetPort(port);
            return address;
        }
    }
    return {};
}

SocketAddress SocketAddress::FromNumericHost(std::string_view host, uint16_t port) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // INET6_ADDRSTRLEN is 46 and counts the NUL, so the longest text taken has 45 characters.
    if (host.empty() || host.size() >= INET6_ADDRSTRLEN || host.find('\0') != std::string_view::npos) return {};
    const std::string text(host);
    SocketAddress result;
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    if (inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        result = FromSockaddr(reinterpret_cast<const sockaddr*>(&v4), sizeof v4);
    } else if (inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        result = FromSockaddr(reinterpret_cast<const sockaddr*>(&v6), sizeof v6);
    }
    // Does nothing when neither form matched, because SetPort acts on the two known families
    // alone.
    result.SetPort(port);
    return result;
}

SocketAddress SocketAddress::FromSockaddr(const sockaddr* address, socklen_t length) {
    // The family field must lie within the given length before it is read.
    if (address == nullptr || length < static_cast<socklen_t>(sizeof(sa_family_t))) return {};
    socklen_t needed = 0;
    if (address->sa_family == AF_INET) needed = sizeof(sockaddr_in);
    else if (address->sa_family == AF_INET6) needed = sizeof(sockaddr_in6);
    else return {};
    // A length too short for its family is refused, since the copy below would read past the
    // caller's data. A longer one is fine; the surplus is left out.
    if (length < needed) return {};
    SocketAddress result;
    std::memcpy(&result.storage_, address, needed);
    result.length_ = needed;
    return result;
}

int SocketAddress::Family() const {
    return IsValid() ? storage_.ss_family : AF_UNSPEC;
}

uint16_t SocketAddress::Port() const {
    if (Family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(storage_).sin_port);
    if (Family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(storage_).sin6_port);
    return 0;
}

void SocketAddress::SetPort(uint16_t port) {
    if (Family() == AF_INET) reinterpret_cast<sockaddr_in&>(storage_).sin_port = htons(port);
    else if (Family() == AF_INET6) reinterpret_cast<sockaddr_in6&>(storage_).sin6_port = htons(port);
}

bool SocketAddress::IsLoopback() const {
    const HostKey key = KeyOf(storage_, length_);
    // The whole 127 block counts, not one address; mapped IPv6 forms arrive here as IPv4 through
    // KeyOf.
    if (key.family == AF_INET) return key.bytes[0] == 127;
    if (key.family == AF_INET6) {
        static constexpr unsigned char kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        return std::memcmp(key.bytes, kLoopback6, 16) == 0;
    }
    return false;
}

bool SocketAddress::IsInterfaceAddress() const {
    if (!IsValid()) return false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
        const sockaddr* a = entry->ifa_addr;
        // getifaddrs lists interfaces without an address too, with a null pointer.
        if (a == nullptr) continue;
        // getifaddrs gives no length, so it follows from the family; 0 marks other families, which
        // are skipped.
        socklen_t length = 0;
        if (a->sa_family == AF_INET) length = sizeof(sockaddr_in);
        if (a->sa_family == AF_INET6) length = sizeof(sockaddr_in6);
        if (length == 0) continue;
        // For IPv6 the scope must match as well, so a link-local address without its scope is not
        // found.
        found = FromSockaddr(a, length).SameHost(*this);
    }
    freeifaddrs(list);
    return found;
}

std::string SocketAddress::GetHostName() const {
    if (!IsValid()) return {};
    char text[NI_MAXHOST];
    // NI_NUMERICHOST gives the address as text without a reverse lookup, so despite the method's
    // name no host name is fetched.
    if (getnameinfo(Data(), length_, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) return {};
    return text;
}

bool SocketAddress::SameHost(const SocketAddress& other) const {
    return KeyOf(storage_, length_) == KeyOf(other.storage_, other.length_);
}

bool SocketAddress::operator==(const SocketAddress& other) const {
    // Equality follows the host key, not the raw bytes: a mapped and a plain IPv4 address with the
    // same port are equal although their families differ.
    return SameHost(other) && Port() == other.Port();
}

}  // namespace osl

/*
 * Checks how the local host name is read and how socket addresses are made, printed and compared.
 * Two constant tables drive the loops: one goes through both FromHostName and FromNumericHost, so
 * the two routes must agree, and the other compares addresses in both directions. Malformed texts
 * and raw sockaddr structures cover ways an address ends up invalid. The tests share only these
 * tables, so they can run in any order.
 */
#include "platform/osl/socket_address.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

TEST(HostName, FitsTheBufferAndIsTerminated) {
    char buffer[osl::kHostNameBufferSize];
    // The fill leaves no zero byte behind, so strnlen stops short of the buffer's end only if the
    // call wrote a terminator.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(osl::GetLocalHostName(buffer, sizeof buffer), 0);
    const size_t length = strnlen(buffer, sizeof buffer);
    EXPECT_GT(length, 0u);
    EXPECT_LT(length, sizeof buffer);
}

TEST(HostName, TooSmallOrMissingBufferFails) {
    char tiny[2] = {'x', 'x'};
    // A size of 1 has room for the terminator alone: tiny[0] becomes zero, and tiny[1] keeps its
    // 'x' because nothing may be written past the size given.
    EXPECT_NE(osl::GetLocalHostName(tiny, 1), 0);
    EXPECT_EQ(tiny[0], '\0');
    EXPECT_EQ(tiny[1], 'x');
    EXPECT_EQ(osl::GetLocalHostName(nullptr, 10), EINVAL);
    EXPECT_EQ(osl::GetLocalHostName(tiny, 0), EINVAL);
}

struct Numeric {
    const char* host;
    int family;
    // What GetHostName gives back: "[::1]" loses its brackets, while a mapped IPv4 address keeps
    // its IPv6 form.
    const char* text;
};
// Each row must be a loopback address, since the loop over this table expects IsLoopback.
constexpr Numeric kNumeric[] = {
    {"127.0.0.1", AF_INET, "127.0.0.1"},
    {"127.0.0.2", AF_INET, "127.0.0.2"},
    {"::1", AF_INET6, "::1"},
    {"[::1]", AF_INET6, "::1"},
    {"::ffff:127.0.0.1", AF_INET6, "::ffff:127.0.0.1"},
};

TEST(SocketAddress, NumericHostsResolveToThemselves) {
    for (const auto& c : kNumeric) {
        const auto a = osl::SocketAddress::FromHostName(c.host, 4711);
        ASSERT_TRUE(a.IsValid()) << c.host;
        EXPECT_EQ(a.Family(), c.family) << c.host;
        EXPECT_EQ(a.Port(), 4711) << c.host;
        EXPECT_EQ(a.GetHostName(), c.text) << c.host;
        EXPECT_TRUE(a.IsLoopback()) << c.host;
    }
}

TEST(SocketAddress, LocalhostIsALoopbackAddress) {
    const auto a = osl::SocketAddress::FromHostName("localhost", 80);
    ASSERT_TRUE(a.IsValid());
    EXPECT_TRUE(a.IsLoopback());
    EXPECT_EQ(a.Port(), 80);
    EXPECT_TRUE(a.SameHost(osl::SocketAddress::FromHostName(a.GetHostName())));
}

TEST(SocketAddress, MalformedHostTextsAreRefusedWithoutALookup) {
    // The explicit length 14 counts nine characters, the zero byte and "evil"; read as a C string
    // the text would end early and pass for 127.0.0.1.
    const std::string kCases[] = {
        "",
        "[]",
        std::string("127.0.0.1\0evil", 14),
        std::string(osl::SocketAddress::kMaxHostLength + 1, 'a'),
    };
    for (const auto& host : kCases) {
        const auto a = osl::SocketAddress::FromHostName(host);
        EXPECT_FALSE(a.IsValid()) << host.size();
        EXPECT_EQ(a.Family(), AF_UNSPEC);
        EXPECT_EQ(a.GetHostName(), "");
        EXPECT_FALSE(a.IsLoopback());
    }
}

// Numeric texts only, never a lookup: a name, a short IPv4 form or a scope
// is no numeric host.
TEST(SocketAddress, NumericHostTakesOnlyNumericTexts) {
    for (const auto& c : kNumeric) {
        const auto a = osl::SocketAddress::FromNumericHost(c.host, 4711);
        ASSERT_TRUE(a.IsValid()) << c.host;
        EXPECT_EQ(a.Family(), c.family) << c.host;
        EXPECT_EQ(a.Port(), 4711) << c.host;
        EXPECT_EQ(a.GetHostName(), c.text) << c.host;
        EXPECT_TRUE(a.SameHost(osl::SocketAddress::FromHostName(c.host))) << c.host;
    }
    const std::string kRefused[] = {
        "", "[]", "localhost", "example.org", "127.1", "127.0.0.1:80", "[::1", "::1%lo", " 127.0.0.1",
        std::string("127.0.0.1\0evil", 14), std::string(64, '1'),
    };
    for (const auto& host : kRefused) {
        EXPECT_FALSE(osl::SocketAddress::FromNumericHost(host).IsValid()) << testing::PrintToString(host);
    }
}

TEST(SocketAddress, LoopbackIsAnInterfaceAddressAndTestNetIsNot) {
    EXPECT_TRUE(osl::SocketAddress::FromNumericHost("127.0.0.1").IsInterfaceAddress());
    EXPECT_TRUE(osl::SocketAddress::FromNumericHost("::ffff:127.0.0.1").IsInterfaceAddress());
    EXPECT_FALSE(osl::SocketAddress::FromNumericHost("192.0.2.1").IsInterfaceAddress());
    EXPECT_FALSE(osl::SocketAddress().IsInterfaceAddress());
}

struct Pair {
    const char* a;
    uint16_t portA;
    const char* b;
    uint16_t portB;
    bool sameHost;
    bool equal;
};
constexpr Pair kPairs[] = {
    {"127.0.0.1", 1, "127.0.0.1", 1, true, true},
    {"127.0.0.1", 1, "127.0.0.1", 2, true, false},
    {"127.0.0.1", 1, "127.0.0.2", 1, false, false},
    {"127.0.0.1", 1, "::ffff:127.0.0.1", 1, true, true},
    {"::1", 1, "[::1]", 1, true, true},
    {"::1", 1, "127.0.0.1", 1, false, false},
    {"::1", 1, "::2", 1, false, false},
};

TEST(SocketAddress, ComparesMachineAddressAndPort) {
    for (const auto& c : kPairs) {
        const auto a = osl::SocketAddress::FromHostName(c.a, c.portA);
        const auto b = osl::SocketAddress::FromHostName(c.b, c.portB);
        ASSERT_TRUE(a.IsValid() && b.IsValid()) << c.a << " " << c.b;
        EXPECT_EQ(a.SameHost(b), c.sameHost) << c.a << " " << c.b;
        EXPECT_EQ(b.SameHost(a), c.sameHost) << c.b << " " << c.a;
        EXPECT_EQ(a == b, c.equal) << c.a << ":" << c.portA << " " << c.b << ":" << c.portB;
    }
    EXPECT_FALSE(osl::SocketAddress().SameHost(osl::SocketAddress::FromHostName("127.0.0.1")));
}

TEST(SocketAddress, FromSockaddrChecksFamilyAndLength) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(99);
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto* raw = reinterpret_cast<const sockaddr*>(&in);

    const auto ok = osl::SocketAddress::FromSockaddr(raw, sizeof in);
    ASSERT_TRUE(ok.IsValid());
    EXPECT_EQ(ok.Port(), 99);
    EXPECT_EQ(ok.GetHostName(), "127.0.0.1");

    EXPECT_FALSE(osl::SocketAddress::FromSockaddr(raw, sizeof in - 1).IsValid());
    EXPECT_FALSE(osl::SocketAddress::FromSockaddr(raw, 0).IsValid());
    EXPECT_FALSE(osl::SocketAddress::FromSockaddr(nullptr, sizeof in).IsValid());

    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    // The length is measured against the family: 16 bytes hold a sockaddr_in but not the 28 of a
    // sockaddr_in6.
    EXPECT_FALSE(osl::SocketAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&in6), sizeof in).IsValid());
    EXPECT_TRUE(osl::SocketAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&in6), sizeof in6).IsValid());

    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    // The structure is longer than either internet one, so the family alone is the ground for
    // refusal.
    EXPECT_FALSE(osl::SocketAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&un), sizeof un).IsValid());
}

}  // namespace

/*
 * Drives the rox C interface against a peer running as a process of its own. The peer's first
 * output line gives the port; a raw socket then checks the handshake bytes, and a client
 * environment makes objects by name over a registered connection. Later lines from the peer tell
 * when references reached zero and when it ended, so the order of the reads is part of what is
 * tested.
 */
#include "rox/XFactory.h"

#include "platform/osl/socket_address.h"
#include "platform/osl/stream_socket.h"
#include "rox/RoxConnection.h"
#include "rox/RoxEnvironment.h"
#include "tests/rox/RoxPeerProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

const uint8_t kHandshake[12] = {0x0A, 0x05, 0x24, 0xF5, 0x80, 0x03, 0x02, 0x03, 0x02, 0x08, 0x00, 0x7F};

// The peer offers "kelvarn.test.Thing" through its XFactory and tells when
// the thing's last reference went.
TEST(XFactoryTwoProcesses, AFactoryNameGivesAProxyWhoseReleaseReachesThePeerOnce) {
    RoxPeerProcess peer(TW_ROX_TEST_BIN "/rox_test_peer");
    ASSERT_TRUE(peer.IsStarted());
    const std::optional<std::string> first = peer.ReadLine();
    ASSERT_TRUE(first && first->starts_with("port "));
    // The number starts after the five characters of "port ": "port 40123" gives 40123.
    const auto port = static_cast<uint16_t>(std::stoi(first->substr(5)));

    // The handshake as it travels; the peer answers it in kind.
    {
        osl::StreamSocket raw;
        ASSERT_EQ(osl::StreamSocket::Connect(osl::SocketAddress::FromNumericHost("127.0.0.1", port), raw), 0);
        ASSERT_EQ(raw.Write(kHandshake, sizeof kHandshake), sizeof kHandshake);
        uint8_t answer[12] = {};
        ASSERT_EQ(raw.Read(answer, sizeof answer, 10000), sizeof answer);
        // Built from pointer ranges, the strings keep the 0x00 near the end of the handshake; a C
        // string would stop there and leave the last byte uncompared.
        EXPECT_EQ(std::string(answer, answer + 12), std::string(kHandshake, kHandshake + 12));
    }

    RoxEnvironment client(0);
    RoxConnection* connection = client.RegisterServer("rox://127.0.0.1:" + std::to_string(port));
    ASSERT_NE(connection, nullptr);

    RoxIfc thing{nullptr, nullptr};
    ASSERT_EQ(ROX_createObject(&client, connection, "kelvarn.test.Thing", &kXInterfaceKey, &thing), 1);
    EXPECT_EQ(thing.methodTable, RoxXInterfaceProxyTable());
    RoxIfc none{nullptr, nullptr};
    EXPECT_EQ(ROX_createObject(&client, connection, "kelvarn.test.Other", &kXInterfaceKey, &none), 0);
    // A name the peer does not offer gives 0 and leaves the reference null, so there is nothing to
    // release.
    EXPECT_EQ(none.object, nullptr);
    RoxReleaseIfc(thing);
    EXPECT_EQ(peer.ReadLine(), "released");

    // The thing asked as a factory makes itself again over the connection.
    RoxIfc factory{nullptr, nullptr};
    ASSERT_EQ(ROX_createObject(&client, connection, "kelvarn.test.Thing", &kXFactoryKey, &factory), 1);
    ASSERT_EQ(factory.methodTable, RoxXFactoryProxyTable());
    ROX_String* name = ROX_newString("again");
    RoxIfc again{nullptr, nullptr};
    const auto make = reinterpret_cast<RoxInstancedObjectMethod>(factory.methodTable[3]);
    EXPECT_EQ(make(factory.object, &name, nullptr, &kXInterfaceKey, &again), 1);
    ROX_deleteString(name);
    EXPECT_NE(again.object, nullptr);
    RoxReleaseIfc(again);
    RoxReleaseIfc(factory);
    // Both references belong to the one thing, so a single "released" is due after the second has
    // gone. The next line read being "end" shows that no other was printed.
    EXPECT_EQ(peer.ReadLine(), "released");

    EXPECT_EQ(client.DeregisterServer(connection), 1);
    EXPECT_EQ(peer.ReadLine(), "end");
    const std::optional<os2::ExitStatus> status = peer.Wait();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
}

}  // namespace

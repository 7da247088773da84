// qadmind's own checks: which property requests pass, and where it listens.
#include "daemons/qadmind/AdminDaemon.h"

#include "daemons/qadmind/AdminTypes.h"

#include <gtest/gtest.h>

namespace {

// Checks what qadmind decides by itself: which property change it accepts, the URL it listens on
// and the properties it lists. HandleRequest gets a verify flag followed by the value, and answers
// with a bool, a code and a message. ListenUrl needs no object and gives either a URL or a reason.
// Requested names are compared exactly, so "port" passes and "Port" is unknown, although the
// listing spells it "Port".
TEST(AdminDaemonTest, OnlyANonZeroPortPassesTheCheck) {
    struct Case {
        DaemonPropertyValue value;
        bool accepted;
        uint32_t code;
        const char* message;
    } cases[] = {
        {DaemonPropertyValue::Number("port", 9000), true, AdminDaemon::kAccepted, ""},
        {DaemonPropertyValue::Number("port", 0), false, AdminDaemon::kZeroPort, "Port must not be 0"},
        {DaemonPropertyValue::Number("Port", 9000), false, AdminDaemon::kUnknownProperty, "Unknown Property"},
        {DaemonPropertyValue::String("port", "9000"), false, AdminDaemon::kUnknownProperty, "Unknown Property"},
        {DaemonPropertyValue::String("name", "x"), false, AdminDaemon::kUnknownProperty, "Unknown Property"},
        // Settings no peer changes.
        {DaemonPropertyValue::String("password", "x"), false, AdminDaemon::kUnknownProperty, "Unknown Property"},
        {DaemonPropertyValue::String("listenaddress", "0.0.0.0"), false, AdminDaemon::kUnknownProperty,
         "Unknown Property"},
        {DaemonPropertyValue::Boolean("allowcleartextremote", true), false, AdminDaemon::kUnknownProperty,
         "Unknown Property"},
    };
    AdminDaemon daemon;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.name);
        // The odd start value lets a missing write show: the code must be set on acceptance as
        // well as on refusal.
        uint32_t code = 99;
        std::string message;
        EXPECT_EQ(daemon.HandleRequest({DaemonPropertyValue::Boolean("verify", false), c.value}, code, message),
                  c.accepted);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(message, c.message);
    }
}

TEST(AdminDaemonTest, ItListensOnLoopbackUnlessClearTextRemoteIsAllowed) {
    const std::string path = admin::ListenPath();
    struct Case {
        uint32_t port;
        const char* address;
        bool allow;
        std::optional<std::string> url;
    } cases[] = {
        {8120, "", false, "rox://127.0.0.1:8120" + path},
        {8120, "127.0.0.1", false, "rox://127.0.0.1:8120" + path},
        {8121, "::1", false, "rox://[::1]:8121" + path},
        {8120, "10.1.2.3", false, std::nullopt},
        {8120, "10.1.2.3", true, "rox://10.1.2.3:8120" + path},
        {8120, "localhost", true, std::nullopt},
        {0, "", false, std::nullopt},
        {70000, "", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + std::to_string(c.port));
        std::string why;
        EXPECT_EQ(AdminDaemon::ListenUrl(c.port, c.address, c.allow, why), c.url);
        // A reason is given exactly when there is no URL.
        EXPECT_EQ(why.empty(), c.url.has_value());
    }
}

TEST(AdminDaemonTest, ThePortIsTheOneListedProperty) {
    AdminDaemon daemon;
    std::vector<DaemonPropertyValue> values;
    EXPECT_EQ(daemon.PropertyCount(), 1u);
    // The second argument limits how many values are handed out: 0 yields none although one
    // property exists, and after the call with 1 the vector holds a single entry.
    EXPECT_EQ(daemon.GetProperties(values, 0), 0u);
    ASSERT_EQ(daemon.GetProperties(values, 1), 1u);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "Port");
    EXPECT_EQ(values[0].number, AdminDaemon::kDefaultPort);
}

}  // namespace

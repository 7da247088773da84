/*
 * Parses a table of URL texts and compares the four parts and the kind derived from them. Parsing
 * does not fail on odd input: missing parts come back empty and an unfamiliar scheme gives
 * kUnknown.
 */
#include "rox/RoxUrl.h"

#include <gtest/gtest.h>

namespace {

TEST(RoxUrl, PartsAndKinds) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        const char* port;
        const char* path;
        RoxUrl::Kind kind;
    };
    // Text without a scheme lands in host. The scheme is matched by case, so ROX is unknown. The
    // port is kept as text, as nouser shows. Brackets let an IPv6 host hold colons and are
    // dropped: [::1]:7540 gives ::1 and 7540.
    const Case cases[] = {
        {"rox://h:2000/x", "rox", "h", "2000", "x", RoxUrl::kRemote},
        {"local://p", "local", "p", "", "", RoxUrl::kLocal},
        {"plainhost", "", "plainhost", "", "", RoxUrl::kUnknown},
        {"dll://libserver.so", "dll", "libserver.so", "", "", RoxUrl::kModule},
        {"exe://server", "exe", "server", "", "", RoxUrl::kExecutable},
        {"java://h:1/a/b", "java", "h", "1", "a/b", RoxUrl::kJava},
        {"local://p:nouser", "local", "p", "nouser", "", RoxUrl::kLocal},
        {"rox://h/x", "rox", "h", "", "x", RoxUrl::kRemote},
        {"ftp://h:21", "ftp", "h", "21", "", RoxUrl::kUnknown},
        {"ROX://h:1", "ROX", "h", "1", "", RoxUrl::kUnknown},
        {"", "", "", "", "", RoxUrl::kUnknown},
        {"rox://[::1]:7540", "rox", "::1", "7540", "", RoxUrl::kRemote},
        {"rox://[fe80::1%eth0]:1/p", "rox", "fe80::1%eth0", "1", "p", RoxUrl::kRemote},
        {"rox://[::1]/x", "rox", "::1", "", "x", RoxUrl::kRemote},
        {"rox://[::1]", "rox", "::1", "", "", RoxUrl::kRemote},
    };
    for (const Case& c : cases) {
        // Names the failing text, since all rows share the same checks.
        SCOPED_TRACE(c.text);
        const RoxUrl url = RoxUrl::Parse(c.text);
        EXPECT_EQ(url.scheme, c.scheme);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.path, c.path);
        EXPECT_EQ(url.GetKind(), c.kind);
    }
}

}  // namespace

// Calendar URLs: making, splitting and comparing, including logins that hold
// URL delimiters and ports that stand for the local server.
#include "core/remote/TwScheduleUrl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using binding::Narrow;
using binding::UString;

// A row for making a URL and splitting it again. parsedPort differs from port where the given port
// cannot be written into a URL.
struct MakeCase {
    const char16_t* host;
    const char16_t* port;
    const char16_t* user;
    const char* url;
    const char16_t* parsedPort;  // what ParseScheduleUrl gives back
};

// The rows cover what is dropped and what must survive. Ports "0", "70000" and "51x" are left out
// of the URL, so they come back empty. Delimiters in a login are percent-encoded, and so is "%"
// itself: "x%41" becomes "x%2541" and decodes back to "x%41", not to "xA". The address ::1 gains
// brackets in the URL and loses them again on parsing.
TEST(TwScheduleUrlTest, MadeUrlsSplitBackIntoTheirParts) {
    const MakeCase cases[] = {
        {u"calsrv", u"5100", u"jdoe", ".schedule://jdoe@calsrv:5100/", u"5100"},
        {u"calsrv", u"", u"jdoe", ".schedule://jdoe@calsrv/", u""},
        {u"calsrv", u"0", u"jdoe", ".schedule://jdoe@calsrv/", u""},
        {u"calsrv", u"70000", u"jdoe", ".schedule://jdoe@calsrv/", u""},
        {u"calsrv", u"51x", u"jdoe", ".schedule://jdoe@calsrv/", u""},
        {u"calsrv", u"5100", u"", ".schedule://calsrv:5100/", u"5100"},
        {u"calsrv", u"5100", u"a/b:c@d%e", ".schedule://a%2Fb%3Ac%40d%25e@calsrv:5100/", u"5100"},
        {u"calsrv", u"1", u"x%41", ".schedule://x%2541@calsrv:1/", u"1"},
        {u"::1", u"5100", u"jdoe", ".schedule://jdoe@[::1]:5100/", u"5100"},
        {u"calsrv", u"5100", u"j\u00f6rg", ".schedule://j\xc3\xb6rg@calsrv:5100/", u"5100"},
    };
    for (const MakeCase& c : cases) {
        SCOPED_TRACE(c.url);
        UString url;
        // The path argument shows up in no expected URL; they end at the "/" after the host and
        // port.
        MakeScheduleUrl(url, c.host, c.port, c.user, u"ignored/path");
        EXPECT_EQ(Narrow(url), c.url);

        // path starts filled to prove that a successful parse overwrites it even when the URL has
        // no path.
        UString host, port, user, path(u"stale");
        ASSERT_TRUE(ParseScheduleUrl(url, host, port, user, path));
        EXPECT_EQ(host, UString(c.host));
        EXPECT_EQ(port, UString(c.parsedPort));
        EXPECT_EQ(user, UString(c.user));
        EXPECT_EQ(path, UString());
    }
}

TEST(TwScheduleUrlTest, PartsThatCannotStandInAUrlGiveNoUrl) {
    // url starts filled, so the first check holds only if the refused call clears it. A line feed
    // in the host or a control character in the login is refused outright, not encoded.
    UString url(u"stale");
    MakeScheduleUrl(url, u"cal\nsrv", u"5100", u"jdoe", u"");
    EXPECT_TRUE(url.IsEmpty());
    MakeScheduleUrl(url, u"calsrv", u"5100", u"jd\x01oe", u"");
    EXPECT_TRUE(url.IsEmpty());
}

TEST(TwScheduleUrlTest, OnlyScheduleUrlsParse) {
    // 99999 is above the highest port, 65535, and fails the whole parse, whereas MakeScheduleUrl
    // drops such a port and still gives a URL.
    const char16_t* notSchedule[] = {
        u"ftp://jdoe@calsrv:5100/",
        u"mailto:jdoe@example.org",
        u"http://calsrv/.schedule://x/",  // the scheme counts, not text somewhere inside
        u".schedule:jdoe",                // no authority
        u".schedule://jdoe@calsrv:99999/",
        u"",
    };
    for (const char16_t* text : notSchedule) {
        SCOPED_TRACE(Narrow(text));
        // Preset values show that a failed parse leaves the caller's strings as they were.
        UString host(u"h"), port(u"p"), user(u"u"), path(u"x");
        EXPECT_FALSE(ParseScheduleUrl(text, host, port, user, path));
        EXPECT_EQ(host, UString(u"h"));
        EXPECT_EQ(path, UString(u"x"));
    }

    UString host, port, user, path;
    // The scheme matches in upper case too, and the path comes back without its leading slash.
    ASSERT_TRUE(ParseScheduleUrl(u".SCHEDULE://jdoe@calsrv/Events/x", host, port, user, path));
    EXPECT_EQ(path, UString(u"Events/x"));
    EXPECT_TRUE(port.IsEmpty());
}

struct SameCase {
    const char16_t* a;
    const char16_t* b;
    bool same;
};

// Host names match across letter case, logins do not, and port 0 equals no port. "a@b@calsrv"
// splits at the last "@", giving the login "a@b", the same as "a%40b"; "a%2540b" decodes once to
// "a%40b" and so differs.
TEST(TwScheduleUrlTest, SameCalendarComparesPartsWithoutResolvingNames) {
    const SameCase cases[] = {
        {u".schedule://jdoe@calsrv:5100/", u".schedule://jdoe@CalSrv:5100/", true},
        {u".schedule://jdoe@calsrv:5100/", u".schedule://jdoe@calsrv:5101/", false},
        {u".schedule://jdoe@calsrv:5100/", u".schedule://JDoe@calsrv:5100/", false},
        {u".schedule://jdoe@calsrv:5100/a", u".schedule://jdoe@calsrv:5100/b", false},
        {u".schedule://jdoe@calsrv/", u".schedule://jdoe@calsrv:0/", true},
        {u".schedule://jdoe@127.0.0.1:5100/", u".schedule://jdoe@[::ffff:127.0.0.1]:5100/", true},
        {u".schedule://jdoe@[::1]:5100/", u".schedule://jdoe@[0:0:0:0:0:0:0:1]:5100/", true},
        // A name and an address are not resolved into each other.
        {u".schedule://jdoe@localhost:5100/", u".schedule://jdoe@127.0.0.1:5100/", false},
        // Only the full numeric forms are addresses; a short form stays a name.
        {u".schedule://jdoe@127.1:5100/", u".schedule://jdoe@127.0.0.1:5100/", false},
        // Logins compare decoded: an encoded "@" is the login's own.
        {u".schedule://a%40b@calsrv/", u".schedule://a@b@calsrv/", true},
        {u".schedule://a%40b@calsrv/", u".schedule://a%2540b@calsrv/", false},
        {u"mailto:jdoe@example.org", u"mailto:jdoe@example.org", true},
        {u"mailto:jdoe@example.org", u"mailto:JDOE@example.org", false},
        {u".schedule://jdoe@calsrv/", u"mailto:jdoe@calsrv", false},
    };
    for (const SameCase& c : cases) {
        SCOPED_TRACE(Narrow(c.a) + " vs " + Narrow(c.b));
        EXPECT_EQ(IsSameScheduleUrl(c.a, c.b), c.same);
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(IsSameScheduleUrl(c.b, c.a), c.same);
        // The key that finds a calendar among many says the same.
        EXPECT_EQ(ScheduleUrlKey(c.a) == ScheduleUrlKey(c.b), c.same);
    }
}

}  // namespace

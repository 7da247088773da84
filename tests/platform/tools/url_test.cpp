/*
 * Pins down how a URL text is split into parts, changed through setters and written out again. A
 * parsed URL gives back its text as it was; a setter either rewrites that text or returns false
 * and leaves it alone. User, password and host are decoded when read and escaped when set, while
 * the path stays as written until its decoding is asked for. Text that cannot be parsed gives an
 * invalid object with empty text and port 0. Several tests parse the rewritten text again, to show
 * that the parts survive the trip.
 */
#include "platform/tools/url.h"

#include <gtest/gtest.h>

#include <string>

namespace tools {
namespace {

struct Parts {
    const char* text;
    const char* scheme;
    const char* user;
    const char* password;
    const char* host;
    uint16_t port;
    const char* path;
    const char* query;
    const char* fragment;
};

TEST(UrlTest, ParsesAndGivesBackTheText) {
    constexpr Parts kCases[] = {
        {"rox://*:4243", "rox", "", "", "*", 4243, "", "", ""},
        {"rox://host:2000/qadmind.daemons.example.org", "rox", "", "", "host", 2000,
         "/qadmind.daemons.example.org", "", ""},
        {"local://name", "local", "", "", "name", 0, "", "", ""},
        {"local://", "local", "", "", "", 0, "", "", ""},
        {"ftp://test/", "ftp", "", "", "test", 0, "/", "", ""},
        {".schedule://srv:4242/anna", ".schedule", "", "", "srv", 4242, "/anna", "", ""},
        {".component:tw/formular?uid=a/1/0&mode=2", ".component", "", "", "", 0, "tw/formular",
         "uid=a/1/0&mode=2", ""},
        {".rox:tw/open", ".rox", "", "", "", 0, "tw/open", "", ""},
        {"http://u:p:w@[::1]:8080/a/b?q=1#frag", "http", "u", "p:w", "::1", 8080, "/a/b", "q=1", "frag"},
        {"http://a%40b:x%2Fy@h/", "http", "a@b", "x/y", "h", 0, "/", "", ""},
        {"file:///tmp/", "file", "", "", "", 0, "/tmp/", "", ""},
        {"rox://h:/x", "rox", "", "", "h", 0, "/x", "", ""},  // empty port: none
        {"rox://h:0/x", "rox", "", "", "h", 0, "/x", "", ""},
        {"x://h:00080", "x", "", "", "h", 80, "", "", ""},
        {"mail://h/bob@example.org", "mail", "", "", "h", 0, "/bob@example.org", "", ""},
        {"http://h/%zz?a#b#c", "http", "", "", "h", 0, "/%zz", "a", "b#c"},
        {"macro:", "macro", "", "", "", 0, "", "", ""},
    };
    for (const Parts& c : kCases) {
        const Url url(c.text);
        ASSERT_TRUE(url.IsValid()) << c.text;
        EXPECT_EQ(url.GetText(), c.text);
        EXPECT_EQ(url.GetScheme(), c.scheme) << c.text;
        EXPECT_EQ(url.GetUser(), c.user) << c.text;
        EXPECT_EQ(url.GetPassword(), c.password) << c.text;
        EXPECT_EQ(url.GetHost(), c.host) << c.text;
        EXPECT_EQ(url.GetPort(), c.port) << c.text;
        EXPECT_EQ(url.GetPath(), c.path) << c.text;
        EXPECT_EQ(url.GetQuery(), c.query) << c.text;
        EXPECT_EQ(url.GetFragment(), c.fragment) << c.text;
    }
}

TEST(UrlTest, MalformedTextIsInvalid) {
    // 65536 is one more than 16 bits hold, and the 20-digit port must not wrap round to a valid
    // number. The NUL case passes the length 10, nine characters plus the NUL, because a plain
    // literal would lose it.
    const std::string kCases[] = {
        "",
        "no scheme here",
        "/just/a/path",
        "://host",
        "ht tp://host",
        "a/b:c",
        "http://h:65536/",
        "http://h:99999999999999999999/",
        "http://h:12a/",
        "http://h:-1/",
        "http://[::1/",
        "http://[]:80/",
        "http://[::1]x/",
        "http://h]/",
        "http://h/\r\nX-Injected: 1",
        std::string("http://h/\0", 10),
        "http://a%0Ab@h/",  // decodes to a line feed
        "http://h%00/",
    };
    for (const std::string& text : kCases) {
        const Url url(text);
        EXPECT_FALSE(url.IsValid()) << text;
        // A failed parse must not leave the parts read before the error behind.
        EXPECT_EQ(url.GetText(), "") << text;
        EXPECT_EQ(url.GetPort(), 0) << text;
    }
    Url invalid("nothing");
    // Setters cannot turn an invalid URL into a valid one piece by piece.
    EXPECT_FALSE(invalid.SetPort(80));
    EXPECT_FALSE(invalid.SetHost("h"));
    EXPECT_EQ(invalid.GetText(), "");
}

TEST(UrlTest, SetPortZeroRemovesThePort) {
    struct Case {
        const char* text;
        uint16_t port;
        const char* expected;
    };
    constexpr Case kCases[] = {
        {"rox://h:4243/x?q", 0, "rox://h/x?q"},
        {".schedule://srv:4242/anna", 0, ".schedule://srv/anna"},
        {"rox://h/x", 8125, "rox://h:8125/x"},
        {"rox://h", 65535, "rox://h:65535"},
        {"http://[::1]:80/", 0, "http://[::1]/"},
        {"http://u@[::1]/", 443, "http://u@[::1]:443/"},
        {"rox://h:/x", 0, "rox://h/x"},
    };
    for (const Case& c : kCases) {
        Url url(c.text);
        ASSERT_TRUE(url.SetPort(c.port)) << c.text;
        EXPECT_EQ(url.GetText(), c.expected) << c.text;
        EXPECT_EQ(url.GetPort(), c.port) << c.text;
        // Parsing the new text again shows that the text, not just a stored number, carries the
        // port.
        const Url again(url.GetText());
        EXPECT_EQ(again.GetPort(), c.port) << c.expected;
        EXPECT_EQ(again.GetHost(), url.GetHost()) << c.expected;
    }
}

// A calendar URL is built by setting parts of a template and read back by
// parsing; whatever the parts hold must come back the same.
TEST(UrlTest, BuiltPartsReadBack) {
    struct Case {
        const char* host;
        uint16_t port;
        const char* user;
        const char* password;
        const char* expected;
    };
    // A ":" in the user becomes "%3A" because it would otherwise start the password, whereas the
    // one in "p@ss/w:rd" may stay, since the first colon has already split the two. A host with
    // colons gets brackets, and the "%" before "eth0" becomes "%25" so that it reads back as a
    // "%".
    constexpr Case kCases[] = {
        {"srv", 4242, "anna", "", "ftp://anna@srv:4242/"},
        {"srv", 0, "anna@home", "", "ftp://anna%40home@srv/"},
        {"srv", 1, "a:b", "p@ss/w:rd", "ftp://a%3Ab:p%40ss%2Fw:rd@srv:1/"},
        {"fe80::1%eth0", 9, "", "", "ftp://[fe80::1%25eth0]:9/"},
        {"100%/?#", 0, "", "", "ftp://100%25%2F%3F%23/"},
        {"srv", 0, "", "", "ftp://srv/"},
    };
    for (const Case& c : kCases) {
        // The template's host is replaced in each case, while its path "/" is never set and must
        // still be there at the end. Empty user and password leave no "@" behind.
        Url url("ftp://test/");
        ASSERT_TRUE(url.SetHost(c.host));
        ASSERT_TRUE(url.SetPort(c.port));
        ASSERT_TRUE(url.SetUser(c.user));
        ASSERT_TRUE(url.SetPassword(c.password));
        EXPECT_EQ(url.GetText(), c.expected);
        const Url back(url.GetText());
        ASSERT_TRUE(back.IsValid()) << url.GetText();
        EXPECT_EQ(back.GetHost(), c.host);
        EXPECT_EQ(back.GetPort(), c.port);
        EXPECT_EQ(back.GetUser(), c.user);
        EXPECT_EQ(back.GetPassword(), c.password);
        EXPECT_EQ(back.GetPath(), "/");
    }
}

TEST(UrlTest, OtherSetters) {
    Url url(".schedule://srv:4242/anna?x#y");
    ASSERT_TRUE(url.SetScheme("mail"));
    ASSERT_TRUE(url.SetPath("bob@example.org"));
    EXPECT_EQ(url.GetText(), "mail://srv:4242/bob@example.org?x#y");
    // Setting an empty value also removes the "?" or "#" in front of it.
    ASSERT_TRUE(url.SetQuery(""));
    ASSERT_TRUE(url.SetFragment(""));
    EXPECT_EQ(url.GetText(), "mail://srv:4242/bob@example.org");

    // Values that would change the form are refused and change nothing.
    EXPECT_FALSE(url.SetScheme("ma il"));
    EXPECT_FALSE(url.SetScheme(""));
    // Written into the text, "a?b" would read back as the path "a" and the query "b".
    EXPECT_FALSE(url.SetPath("a?b"));
    EXPECT_FALSE(url.SetPath("a#b"));
    EXPECT_FALSE(url.SetQuery("a#b"));
    EXPECT_FALSE(url.SetHost("h\r\nX: y"));
    // The length 3 carries the NUL and the "b" into the setter; a plain literal would arrive as a
    // harmless "a".
    EXPECT_FALSE(url.SetUser(std::string("a\0b", 3)));
    EXPECT_FALSE(url.SetFragment("\n"));
    EXPECT_EQ(url.GetText(), "mail://srv:4242/bob@example.org");

    // Without an authority a path may not start like one.
    Url opaque(".rox:tw/open");
    EXPECT_FALSE(opaque.SetPath("//evil/x"));
    ASSERT_TRUE(opaque.SetQuery("a=1&b=2"));
    EXPECT_EQ(opaque.GetText(), ".rox:tw/open?a=1&b=2");
    // A host turns it into the "//" form with the path behind it.
    ASSERT_TRUE(opaque.SetHost("h"));
    // A "/" is put between host and path, because "h" directly followed by "tw/open" would give
    // the host "htw".
    EXPECT_EQ(opaque.GetText(), ".rox://h/tw/open?a=1&b=2");
    EXPECT_EQ(Url(opaque.GetText()).GetPath(), "/tw/open");
}

// Decoding "%2541" to "%41" would let a second pass turn it into "A", which is why an escaped "%"
// stays. The query is outside the path, so its "%20" stays too.
TEST(UrlTest, DecodePathDecodesAllButWhatWouldSplitTheUrl) {
    const struct {
        const char* text;
        bool decoded;
        const char* after;
    } cases[] = {
        {"file:///home/ann/My%20Calendar%2Ecal?x=%20#f", true, "file:///home/ann/My Calendar.cal?x=%20#f"},
        {".component:tw/%63mbview?cfg=standard", true, ".component:tw/cmbview?cfg=standard"},
        // Escapes of "?", "#" and "%" stay escaped; broken escapes stay as written.
        {"file:///a%3Fb%23c%2541%zz%4", true, "file:///a%3Fb%23c%2541%zz%4"},
        // A control character or a path that would read back as a host: nothing changes.
        {"file:///a%0Ab", false, "file:///a%0Ab"},
        {".component:%2F%2Fevil/x", false, ".component:%2F%2Fevil/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Url url(c.text);
        ASSERT_TRUE(url.IsValid());
        // True means that the path was acceptable, not that it changed: the row with "%3F" returns
        // true with its text as before.
        EXPECT_EQ(url.DecodePath(), c.decoded);
        EXPECT_EQ(url.GetText(), c.after);
    }
    EXPECT_FALSE(Url().DecodePath());
}

}  // namespace
}  // namespace tools

// The server settings: defaults, the "key = value" reader (good lines, lines
// it refuses, unknown keys), the file reader's limits, and that no text it
// produces ever carries the password.
#include "core/dataview/TwServerSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/items/TwResource.h"
#include "tests/support/test_support.h"

namespace {

using binding::Narrow;
using binding::UString;

// Checks that TwServerSettings starts from fixed defaults and changes only through text that Parse
// accepts as a whole. Most tests walk a table: each row goes to a fresh settings object, the
// return value is compared, and then the getters, so a refused row must still show the defaults. A
// refusal fills the error text, while odd but acceptable lines go to the list of warnings; a
// caller may pass null for either. The file tests write into a scratch folder and cover what only
// LoadFile can see: a missing file, its size, its kind and its permission bits.
TEST(TwServerSettingsTest, DefaultsAreTheSafeOnes) {
    const TwServerSettings settings;
    EXPECT_TRUE(settings.GetInteroperabilityPassword().IsEmpty());
    EXPECT_FALSE(settings.GetAllowAnonymousRemote());
    EXPECT_EQ(settings.GetListenAddress(), "127.0.0.1");
    EXPECT_TRUE(settings.GetProtectionKey().empty());
}

TEST(TwServerSettingsTest, ProtectionKeyIsPrintableAsciiAndNeverEchoed) {
    // The length limit is inclusive: exactly kMaxProtectionKeyBytes characters pass and one more
    // fails. A blank is refused even inside quotes, and so is an empty value; to have no key, the
    // line is left out.
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {"ProtectionKey = abcde", true},
        {"protectionkey = K3y!", true},
        {"ProtectionKey = " + std::string(TwServerSettings::kMaxProtectionKeyBytes, 'k'), true},
        {"ProtectionKey = " + std::string(TwServerSettings::kMaxProtectionKeyBytes + 1, 'k'), false},
        {"ProtectionKey = \"two words\"", false},
        {"ProtectionKey = gr\xc3\xbc\xc3\x9f", false},
        {"ProtectionKey =", false},
    };
    for (const auto& c : cases) {
        TwServerSettings settings;
        std::string error;
        EXPECT_EQ(settings.Parse(c.text, nullptr, &error), c.accepted) << c.text;
        if (c.accepted) {
            // The expected key is cut out of the row itself: in "ProtectionKey = abcde" the equals
            // sign is at index 14, so the value starts at 16. An accepted row therefore needs
            // exactly one blank after the equals sign.
            EXPECT_EQ(settings.GetProtectionKey(), c.text.substr(c.text.find('=') + 2)) << c.text;
        } else {
            EXPECT_TRUE(settings.GetProtectionKey().empty()) << c.text;
            // The error has to name the key so that the line can be found, but must not repeat the
            // refused value.
            EXPECT_NE(error.find("ProtectionKey"), std::string::npos) << error;
            EXPECT_EQ(error.find("two words"), std::string::npos) << error;
        }
    }
}

TEST(TwServerSettingsTest, ReadsKeysIgnoringCaseCommentsAndBlanks) {
    // The rows fix the line format: a value begins after the first equals sign, so later "#" and
    // "=" belong to it; blanks and tabs around it are dropped unless quotes enclose them; a
    // carriage return at the end is ignored. When a key is repeated the last line counts, so "ON"
    // followed by "0" gives false.
    const struct {
        const char* text;
        const char* password;
        bool anonymous;
        const char* address;
    } cases[] = {
        {"", "", false, "127.0.0.1"},
        {"# comment\n; another\n\n   \n", "", false, "127.0.0.1"},
        {"InteroperabilityPassword = s3cret\n", "s3cret", false, "127.0.0.1"},
        {"interoperabilitypassword=\"  spaced  \"\r\n", "  spaced  ", false, "127.0.0.1"},
        {"InteroperabilityPassword = has # and = inside", "has # and = inside", false, "127.0.0.1"},
        {"AllowAnonymousRemote = yes", "", true, "127.0.0.1"},
        {"AllowAnonymousRemote = ON\nAllowAnonymousRemote = 0", "", false, "127.0.0.1"},
        {"ListenAddress = ::1", "", false, "::1"},
        {"\tListenAddress\t=\t192.168.1.20\t", "", false, "192.168.1.20"},
        {"ListenAddress = 0.0.0.0\nAllowAnonymousRemote = true\nInteroperabilityPassword = x", "x", true,
         "0.0.0.0"},
    };
    for (const auto& c : cases) {
        TwServerSettings settings;
        std::string error;
        // Stops at the first refused row, because the getters would then show only defaults and
        // bury the real error under further failures.
        ASSERT_TRUE(settings.Parse(c.text, nullptr, &error)) << c.text << ": " << error;
        EXPECT_EQ(Narrow(settings.GetInteroperabilityPassword()), c.password) << c.text;
        EXPECT_EQ(settings.GetAllowAnonymousRemote(), c.anonymous) << c.text;
        EXPECT_EQ(settings.GetListenAddress(), c.address) << c.text;
    }
}

TEST(TwServerSettingsTest, ClearTextBeyondLoopbackMustBeAllowedExplicitly) {
    const struct {
        const char* text;
        bool loopback;
        bool allowed;
    } cases[] = {
        {"", true, false},
        {"ListenAddress = 127.0.0.2", true, false},
        {"ListenAddress = ::1", true, false},
        {"ListenAddress = 0.0.0.0", false, false},
        {"ListenAddress = 192.168.1.20\nAllowClearTextRemote = true", false, true},
        {"allowcleartextremote = no", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TwServerSettings settings;
        std::string why;
        ASSERT_TRUE(settings.Parse(c.text, nullptr, &why)) << why;
        EXPECT_EQ(settings.IsLoopbackListenAddress(), c.loopback);
        EXPECT_EQ(settings.GetAllowClearTextRemote(), c.allowed);
    }
    TwServerSettings settings;
    std::string why;
    // An unclear word is refused and not read as no, and the error names the key.
    EXPECT_FALSE(settings.Parse("AllowClearTextRemote = maybe", nullptr, &why));
    EXPECT_NE(why.find("AllowClearTextRemote"), std::string::npos) << why;
}

TEST(TwServerSettingsTest, BadLinesAreRefusedWholeWithTheLineAndKeyButNeverTheValue) {
    // A distinctive text that would be easy to find in an error. In the first two rows it stands
    // in a valid line before the bad one, which shows that even good lines of a refused text are
    // dropped.
    const std::string secret = "Tr0ub4dor";
    // Two rows depend on exact lengths. "Key = " adds 6 characters to kMaxLineLength, so the line
    // is too long, and that refuses it although an unknown key alone would only warn. The NUL row
    // passes the length 30 (24 for the key, 3 for " = ", 3 for the value), since a plain literal
    // would end at the NUL.
    const struct {
        std::string text;
        const char* mentions;
    } cases[] = {
        {"InteroperabilityPassword = " + secret + "\nListenAddress = localhost", "line 2: ListenAddress"},
        {"InteroperabilityPassword = " + secret + "\nListenAddress = 999.1.1.1", "line 2: ListenAddress"},
        {"AllowAnonymousRemote = maybe " + secret, "line 1: AllowAnonymousRemote"},
        {"just " + secret + " without equals", "line 1: expected"},
        {" = " + secret, "line 1: no key"},
        {"InteroperabilityPassword = \xff\xfe" + secret, "line 1: InteroperabilityPassword: not valid UTF-8"},
        {"InteroperabilityPassword = " + std::string(TwServerSettings::kMaxPasswordBytes + 1, 'p'),
         "line 1: InteroperabilityPassword: too long"},
        {"Key = " + std::string(TwServerSettings::kMaxLineLength, 'v'), "line 1: the line is too long"},
        {std::string("InteroperabilityPassword = a\0b", 30), "NUL"},
    };
    for (const auto& c : cases) {
        TwServerSettings settings;
        std::vector<std::string> warnings;
        std::string error;
        EXPECT_FALSE(settings.Parse(c.text, &warnings, &error)) << c.mentions;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        EXPECT_EQ(error.find(secret), std::string::npos) << error;
        // Nothing of a refused text is taken.
        EXPECT_TRUE(settings.GetInteroperabilityPassword().IsEmpty()) << c.mentions;
        EXPECT_EQ(settings.GetListenAddress(), "127.0.0.1");
        // A refused text reports through the error alone; the list of warnings stays empty.
        EXPECT_TRUE(warnings.empty());
    }
}

TEST(TwServerSettingsTest, PeerServersAreExactHostPortTextsAndHostNameDefaultsToLoopback) {
    TwServerSettings settings;
    EXPECT_TRUE(settings.GetPeerServers().empty());
    EXPECT_EQ(settings.GetHostName(), "127.0.0.1");
    std::string error;
    // A comma followed by a blank and a blank alone both separate entries, and the list keeps the
    // order in which they were written.
    ASSERT_TRUE(settings.Parse("PeerServers = 127.0.0.1:5100, calsrv.example.org:5200 10.0.0.2:80\n"
                               "HostName = calsrv.example.org",
                               nullptr, &error))
        << error;
    EXPECT_EQ(settings.GetPeerServers(),
              (std::vector<std::string>{"127.0.0.1:5100", "calsrv.example.org:5200", "10.0.0.2:80"}));
    EXPECT_EQ(settings.GetHostName(), "calsrv.example.org");
    // Listed exactly as written: no case folding, no resolving, no other port.
    const struct {
        const char* host;
        const char* port;
        bool listed;
    } lookups[] = {{"127.0.0.1", "5100", true},          {"calsrv.example.org", "5200", true},
                   {"CALSRV.example.org", "5200", false}, {"localhost", "5100", false},
                   {"127.0.0.1", "5200", false},         {"10.0.0.2", "", false}};
    for (const auto& l : lookups) EXPECT_EQ(settings.IsPeerServer(l.host, l.port), l.listed) << l.host << ":" << l.port;

    // A port is required and runs from 1 to 65535 without leading zeros, so that one peer has just
    // one spelling for the exact comparison. Bracketed IPv6 addresses are not accepted here, and a
    // host name may be neither empty nor hold a blank or an at sign.
    for (const char* bad : {"PeerServers = calsrv", "PeerServers = calsrv:0", "PeerServers = calsrv:65536",
                            "PeerServers = calsrv:05100", "PeerServers = cal/srv:5100", "PeerServers = [::1]:5100",
                            "HostName = cal srv", "HostName = cal@srv", "HostName = "}) {
        // A fresh object in each pass, because the outer one already holds three peers and a host
        // name and could not show that the defaults survive.
        TwServerSettings other;
        EXPECT_FALSE(other.Parse(bad, nullptr, &error)) << bad;
        EXPECT_TRUE(other.GetPeerServers().empty()) << bad;
        EXPECT_EQ(other.GetHostName(), "127.0.0.1") << bad;
    }
    std::string many = "PeerServers =";
    // The loop runs up to and including the limit, so it writes kMaxPeerServers + 1 entries, "
    // h0:1", " h1:1" and so on, one more than a list may hold.
    for (size_t i = 0; i <= TwServerSettings::kMaxPeerServers; ++i) many += " h" + std::to_string(i) + ":1";
    EXPECT_FALSE(settings.Parse(many, nullptr, &error));
}

TEST(TwServerSettingsTest, WebCalendarAddressIsOffByDefaultAndOnlyAWebAddress) {
    TwServerSettings settings;
    EXPECT_EQ(settings.GetWebCalendarAddress(), "");
    // This test keeps one object through several calls of Parse, so that it can tell whether a
    // refused text leaves an earlier value in place and not merely the default.
    ASSERT_TRUE(settings.Parse("WebCalendarAddress = https://calendar.example.org/add", nullptr, nullptr));
    EXPECT_EQ(settings.GetWebCalendarAddress(), "https://calendar.example.org/add");
    // Refused are the javascript scheme and any address with a blank, a double quote or an angle
    // bracket, even when the rest of it is a proper http address.
    for (const char* bad : {"WebCalendarAddress = javascript:alert(1)", "WebCalendarAddress = \"http://a.org/ x\"",
                            "WebCalendarAddress = http://a.org/\"onclick=\"y", "WebCalendarAddress = http://a.org/<b>"}) {
        std::string error;
        EXPECT_FALSE(settings.Parse(bad, nullptr, &error)) << bad;
        EXPECT_NE(error.find("line 1: WebCalendarAddress"), std::string::npos) << error;
    }
    // All four refusals came after the good address was set, and it is still there.
    EXPECT_EQ(settings.GetWebCalendarAddress(), "https://calendar.example.org/add");
    // A quoted empty text is a valid value here and switches the feature off again, unlike an
    // empty ProtectionKey or HostName, which is refused.
    ASSERT_TRUE(settings.Parse("WebCalendarAddress = \"\"", nullptr, nullptr));
    EXPECT_EQ(settings.GetWebCalendarAddress(), "");
}

TEST(TwServerSettingsTest, SmtpKeysTakeOnlyWhatAnSmtpCommandCanCarry) {
    // An empty envelope sender is allowed, but a filled one needs an at sign and may hold no angle
    // brackets. The row with a line break is read as two lines, "SmtpEnvelopeSender = a@b>" and
    // "RCPT"; the second has no equals sign, so the text fails on that count too. User and
    // password may not contain a blank, even in quotes.
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {"SmtpEnvelopeSender = bounces@example.org", true},
        {"SmtpEnvelopeSender = ", true},
        {"SmtpEnvelopeSender = a@b>\r\nRCPT", false},
        {"SmtpEnvelopeSender = \"Ann <a@b>\"", false},
        {"SmtpEnvelopeSender = no-at", false},
        {"SmtpStartTls = Require", true},
        {"SmtpStartTls = never", true},
        {"SmtpStartTls = sometimes", false},
        {"SmtpUser = mailer", true},
        {"SmtpUser = \"two words\"", false},
        {"SmtpPassword = s3cr3t-P4ss", true},
        {"SmtpPassword = \"s3cr3t P4ss\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TwServerSettings settings;
        std::string error;
        EXPECT_EQ(settings.Parse(c.text, nullptr, &error), c.accepted);
        // Only the first part of the password is searched for, so an error that quoted just the
        // piece before the blank would be caught as well.
        EXPECT_EQ(error.find("s3cr3t"), std::string::npos);
    }
    TwServerSettings settings;
    EXPECT_EQ(settings.GetSmtpStartTls(), "try");
    // The word for SmtpStartTls is matched without regard to case and kept in lower case, so code
    // that reads it can compare with "require" directly.
    ASSERT_TRUE(settings.Parse("SmtpStartTls = REQUIRE\nSmtpUser = mailer\nSmtpPassword = pw", nullptr, nullptr));
    EXPECT_EQ(settings.GetSmtpStartTls(), "require");
    EXPECT_EQ(settings.GetSmtpUser(), "mailer");
    EXPECT_EQ(settings.GetSmtpPassword(), "pw");
}

// What one server takes from its peers: bounded by default, settable only
// within the limits.
TEST(TwServerSettingsTest, ClientAndQueueCapsAreBoundedNumbers) {
    // The bounds are inclusive, and each is tested together with its neighbour outside. For
    // clients they are 1 and 4096; for bytes 16777216, which is 16 << 20, and 1073741824, which is
    // 1 << 30. The number with 23 digits does not fit into 64 bits and has to be refused, not
    // wrapped to something in range. Text after the digits, as in "12 clients", is refused too.
    const struct {
        std::string text;
        bool accepted;
        uint32_t clients;
        uint64_t bytes;
    } cases[] = {
        {"", true, 256, uint64_t{64} << 20},
        {"MaxClients = 1", true, 1, uint64_t{64} << 20},
        {"maxclients = 4096\nMaxQueuedBytes = 16777216", true, 4096, uint64_t{16} << 20},
        {"MaxQueuedBytes = 1073741824", true, 256, uint64_t{1} << 30},
        {"MaxClients = 0", false, 256, uint64_t{64} << 20},
        {"MaxClients = 4097", false, 256, uint64_t{64} << 20},
        {"MaxClients = -5", false, 256, uint64_t{64} << 20},
        {"MaxClients = 12 clients", false, 256, uint64_t{64} << 20},
        {"MaxQueuedBytes = 16777215", false, 256, uint64_t{64} << 20},
        {"MaxQueuedBytes = 1073741825", false, 256, uint64_t{64} << 20},
        {"MaxQueuedBytes = 99999999999999999999999", false, 256, uint64_t{64} << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TwServerSettings settings;
        std::string error;
        EXPECT_EQ(settings.Parse(c.text, nullptr, &error), c.accepted) << error;
        EXPECT_EQ(settings.GetMaxClients(), c.clients);
        EXPECT_EQ(settings.GetMaxQueuedBytes(), c.bytes);
        if (!c.accepted) {
            // Both keys begin with "Max", so one search shows that the error names a key,
            // whichever row failed.
            EXPECT_NE(error.find("Max"), std::string::npos) << error;
        }
    }
}

// Connections not yet logged in: their places, their deadline, and the
// bytes all peers' messages may hold.
TEST(TwServerSettingsTest, SetUpPlacesDeadlineAndHeldBytesAreBoundedNumbers) {
    const TwServerSettings defaults;
    // The deadline is given in milliseconds, so the default is ten seconds.
    EXPECT_EQ(defaults.GetLoginDeadlineMs(), 10000u);
    EXPECT_EQ(defaults.GetMaxSetUpClients(), 64u);
    EXPECT_EQ(defaults.GetMaxSetUpClientsPerAddress(), 16u);
    EXPECT_EQ(defaults.GetMaxHeldBytes(), uint64_t{256} << 20);
    // The three counts are set independently: raising MaxSetUpClients to 4096 leaves the places
    // for one address at 16. The deadline runs from 100 to 600000. The upper bound for held bytes,
    // 17179869184, is 16 << 30 and does not fit into 32 bits, which is why the shift starts from a
    // uint64_t.
    const struct {
        std::string text;
        bool accepted;
        uint32_t deadline, setUp, perAddress;
        uint64_t held;
    } cases[] = {
        {"LoginDeadline = 100\nMaxSetUpClients = 1\nMaxSetUpClientsPerAddress = 1", true, 100, 1, 1, uint64_t{256} << 20},
        {"LoginDeadline = 600000\nMaxSetUpClients = 4096", true, 600000, 4096, 16, uint64_t{256} << 20},
        {"MaxHeldBytes = 16777216", true, 10000, 64, 16, uint64_t{16} << 20},
        {"MaxHeldBytes = 17179869184", true, 10000, 64, 16, uint64_t{16} << 30},
        {"LoginDeadline = 99", false, 10000, 64, 16, uint64_t{256} << 20},
        {"LoginDeadline = 600001", false, 10000, 64, 16, uint64_t{256} << 20},
        {"MaxSetUpClients = 0", false, 10000, 64, 16, uint64_t{256} << 20},
        {"MaxSetUpClientsPerAddress = 4097", false, 10000, 64, 16, uint64_t{256} << 20},
        {"MaxHeldBytes = 16777215", false, 10000, 64, 16, uint64_t{256} << 20},
        {"MaxHeldBytes = 17179869185", false, 10000, 64, 16, uint64_t{256} << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TwServerSettings settings;
        std::string error;
        EXPECT_EQ(settings.Parse(c.text, nullptr, &error), c.accepted) << error;
        EXPECT_EQ(settings.GetLoginDeadlineMs(), c.deadline);
        EXPECT_EQ(settings.GetMaxSetUpClients(), c.setUp);
        EXPECT_EQ(settings.GetMaxSetUpClientsPerAddress(), c.perAddress);
        EXPECT_EQ(settings.GetMaxHeldBytes(), c.held);
    }
}

TEST(TwServerSettingsTest, LoginFailureDelayIsMillisecondsUpToItsCap) {
    EXPECT_EQ(TwServerSettings().GetLoginFailureDelayMs(), TwServerSettings::kDefaultLoginFailureDelayMs);
    // The refused rows expect the plain number 500, so they also fix the default constant at 500,
    // and the refusal of 5001 keeps the cap at 5000 or less. Zero is accepted and means no delay,
    // an empty value is not zero but an error, and a unit such as "1s" is not understood.
    const struct {
        std::string value;
        bool accepted;
        uint32_t ms;
    } cases[] = {
        {"0", true, 0},           {"250", true, 250}, {std::to_string(TwServerSettings::kMaxLoginFailureDelayMs), true,
                                                       TwServerSettings::kMaxLoginFailureDelayMs},
        {"5001", false, 500},     {"-1", false, 500}, {"1s", false, 500},
        {"99999999999", false, 500}, {"", false, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TwServerSettings settings;
        std::string error;
        EXPECT_EQ(settings.Parse("LoginFailureDelay = " + c.value, nullptr, &error), c.accepted) << error;
        EXPECT_EQ(settings.GetLoginFailureDelayMs(), c.ms);
    }
}

TEST(TwServerSettingsTest, CommitGroupLimitsStayWithinTheirBounds) {
    EXPECT_EQ(TwServerSettings().GetCommitGroupWrites(), 64u);
    EXPECT_EQ(TwServerSettings().GetCommitGroupDelayMs(), 2u);
    // The lower bounds differ: a group needs at least 1 write, while a delay of 0 is valid. A row
    // that sets one key expects the default of the other, so "CommitGroupDelay = 0" still gives 64
    // writes.
    const struct {
        std::string line;
        bool accepted;
        uint32_t writes;
        uint32_t ms;
    } cases[] = {
        {"CommitGroupWrites = 1", true, 1, 2},
        {"CommitGroupWrites = 4096", true, 4096, 2},
        {"CommitGroupWrites = 0", false, 64, 2},
        {"CommitGroupWrites = 4097", false, 64, 2},
        {"CommitGroupWrites = many", false, 64, 2},
        {"CommitGroupDelay = 0", true, 64, 0},
        {"CommitGroupDelay = 1000", true, 64, 1000},
        {"CommitGroupDelay = 1001", false, 64, 2},
        {"CommitGroupDelay = -2", false, 64, 2},
        {"CommitGroupWrites = 8\nCommitGroupDelay = 5", true, 8, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TwServerSettings settings;
        std::string error;
        EXPECT_EQ(settings.Parse(c.line, nullptr, &error), c.accepted) << error;
        EXPECT_EQ(settings.GetCommitGroupWrites(), c.writes);
        EXPECT_EQ(settings.GetCommitGroupDelayMs(), c.ms);
        if (!c.accepted) {
            // The common beginning of both key names, so the check fits every refused row.
            EXPECT_NE(error.find("CommitGroup"), std::string::npos) << error;
        }
    }
}

TEST(TwServerSettingsTest, MaxParticipantsIsACountFromOneToTenThousand) {
    EXPECT_EQ(TwServerSettings().GetMaxParticipants(), 500u);
    // Both ends are included: 1 and 10000 pass, 0 and 10001 do not. There is no word or number for
    // an unlimited count, and after a refusal the default of 500 stays.
    const struct {
        std::string line;
        bool accepted;
        uint32_t count;
    } cases[] = {
        {"MaxParticipants = 1", true, 1},
        {"MaxParticipants = 10000", true, 10000},
        {"MaxParticipants = 0", false, 500},
        {"MaxParticipants = 10001", false, 500},
        {"MaxParticipants = all", false, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TwServerSettings settings;
        std::string error;
        EXPECT_EQ(settings.Parse(c.line, nullptr, &error), c.accepted) << error;
        EXPECT_EQ(settings.GetMaxParticipants(), c.count);
        if (!c.accepted) EXPECT_NE(error.find("MaxParticipants"), std::string::npos) << error;
    }
}

TEST(TwServerSettingsTest, StorageCheckIntervalIsMillisecondsWithinItsBounds) {
    EXPECT_EQ(TwServerSettings().GetStorageCheckIntervalMs(), 1000u);
    // The interval runs from 10 to 60000 with both ends included. Zero lies below it, so this key
    // cannot be used to turn the check off.
    const struct {
        std::string value;
        bool accepted;
        uint32_t ms;
    } cases[] = {
        {"10", true, 10}, {"60000", true, 60000}, {"9", false, 1000}, {"0", false, 1000},
        {"60001", false, 1000}, {"1s", false, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TwServerSettings settings;
        std::string error;
        EXPECT_EQ(settings.Parse("StorageCheckInterval = " + c.value, nullptr, &error), c.accepted) << error;
        EXPECT_EQ(settings.GetStorageCheckIntervalMs(), c.ms);
        // The error spells out the permitted range, so a change of the bounds has to change this
        // text as well.
        if (!c.accepted) EXPECT_NE(error.find("from 10 to 60000"), std::string::npos) << error;
    }
}

TEST(TwServerSettingsTest, PasswordHashWorkDefaultsToThePresetAndStaysWithinWhatAVerifierAccepts) {
    // The settings count memory in KiB but the hash cost counts bytes, hence the factor 1024 in
    // the comparison: 65536 KiB are 67108864 bytes. The refused rows below expect 2 passes and
    // 65536 KiB as plain numbers, so they fail if the preset moves.
    const TwPasswordHashCost preset = GetDefaultPasswordHashCost();
    EXPECT_EQ(TwServerSettings().GetPasswordHashPasses(), preset.opsLimit);
    EXPECT_EQ(size_t{TwServerSettings().GetPasswordHashMemoryKiB()} * 1024, preset.memLimit);
    // Passes go from 1 to 4 and memory from 8 to 262144 KiB. The two keys do not affect each
    // other: 4 passes alone keep 65536 KiB, and 262144 KiB alone keep 2 passes.
    const struct {
        std::string line;
        bool accepted;
        uint32_t passes;
        uint32_t kib;
    } cases[] = {
        {"PasswordHashPasses = 1\nPasswordHashMemory = 8", true, 1, 8},
        {"PasswordHashPasses = 4", true, 4, 65536},
        {"PasswordHashMemory = 262144", true, 2, 262144},
        {"PasswordHashPasses = 0", false, 2, 65536},
        {"PasswordHashPasses = 5", false, 2, 65536},
        {"PasswordHashMemory = 7", false, 2, 65536},
        {"PasswordHashMemory = 262145", false, 2, 65536},
        {"PasswordHashMemory = lots", false, 2, 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TwServerSettings settings;
        std::string error;
        EXPECT_EQ(settings.Parse(c.line, nullptr, &error), c.accepted) << error;
        EXPECT_EQ(settings.GetPasswordHashPasses(), c.passes);
        EXPECT_EQ(settings.GetPasswordHashMemoryKiB(), c.kib);
        if (!c.accepted) {
            EXPECT_NE(error.find("PasswordHash"), std::string::npos) << error;
        } else {
            // Whatever the settings take, the process takes as its hash work.
            const TwPasswordHashCost saved = GetPasswordHashCost();
            // Memory goes from KiB back to bytes, widened to size_t before the multiplication. The
            // bounds of the settings must stay within what this call accepts, or a server could
            // load a value that it cannot apply.
            EXPECT_TRUE(SetPasswordHashCost({settings.GetPasswordHashPasses(),
                                             size_t{settings.GetPasswordHashMemoryKiB()} * 1024}));
            // The cost belongs to the whole process, so it is put back in the same pass. Otherwise
            // later tests would hash with whatever the last accepted row had set.
            EXPECT_TRUE(SetPasswordHashCost(saved));
        }
    }
}

TEST(TwServerSettingsTest, UnknownKeysWarnWithoutTheirValue) {
    TwServerSettings settings;
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(settings.Parse("InteroperabilityPasword = hunter2\nListen Address! = x\nListenAddress = ::1\n"
                               "ListenAddress = 10.0.0.1",
                               &warnings, &error))
        << error;
    // The count is asserted because the next checks index into the list.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find("line 1: unknown key InteroperabilityPasword"), std::string::npos) << warnings[0];
    // A key with unusual characters is described and not quoted, so its raw text does not get into
    // the warning.
    EXPECT_NE(warnings[1].find("line 2: unknown key (a key with unusual characters)"), std::string::npos)
        << warnings[1];
    EXPECT_NE(warnings[2].find("line 4: ListenAddress given again"), std::string::npos) << warnings[2];
    for (const std::string& w : warnings) EXPECT_EQ(w.find("hunter2"), std::string::npos) << w;
    // The repeated key only warns, and the later line wins over ::1.
    EXPECT_EQ(settings.GetListenAddress(), "10.0.0.1");
}

class SettingsFileTest : public ::testing::Test {
protected:
    // Only the path is prepared here. No file exists until a test calls Write, and the test for a
    // missing file relies on that.
    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        file_ = (folder_ / TwServerSettings::kFileName).string();
    }
    // Replaces the file's content and then sets its mode. The temporary stream is closed at the
    // end of its statement, so the text is on file before chmod runs. The explicit chmod is needed
    // because the umask affects a new file and an existing one keeps its old mode when rewritten.
    void Write(const std::string& text, mode_t mode) {
        std::ofstream(file_, std::ios::binary) << text;
        ASSERT_EQ(::chmod(file_.c_str(), mode), 0);
    }

    // Has to be declared before folder_, which is initialised from it; members are initialised in
    // the order of their declaration.
    test_support::TempFolder scratch_{"tw_settings"};
    const std::filesystem::path folder_ = scratch_.Path();
    std::string file_;
};

TEST_F(SettingsFileTest, MissingFileKeepsTheDefaults) {
    TwServerSettings settings;
    std::string error;
    // A missing file counts as success, so a server can run without one; LoadFile does not treat
    // it as an error.
    EXPECT_TRUE(settings.LoadFile(file_, nullptr, &error)) << error;
    EXPECT_EQ(settings.GetListenAddress(), "127.0.0.1");
}

TEST_F(SettingsFileTest, PasswordInAFileOthersMayReadIsWarnedAbout) {
    // A warning needs both a filled secret and a mode that lets others read. The password with
    // 0644 gives 1 and with 0600 gives 0, while 0644 on a file without a secret, or with an empty
    // password, gives 0.
    const struct {
        const char* text;
        mode_t mode;
        size_t warnings;
    } cases[] = {
        {"InteroperabilityPassword = pw\n", 0600, 0},
        {"InteroperabilityPassword = pw\n", 0644, 1},
        {"AllowAnonymousRemote = true\n", 0644, 0},
        {"InteroperabilityPassword =\n", 0644, 0},
        {"ProtectionKey = abcde\n", 0644, 1},
        {"ProtectionKey = abcde\n", 0600, 0},
    };
    for (const auto& c : cases) {
        Write(c.text, c.mode);
        TwServerSettings settings;
        std::vector<std::string> warnings;
        std::string error;
        ASSERT_TRUE(settings.LoadFile(file_, &warnings, &error)) << error;
        EXPECT_EQ(warnings.size(), c.warnings) << c.text << " " << std::oct << c.mode;
        // Looks for "= pw" because the bare letters could occur in ordinary words of a warning.
        for (const std::string& w : warnings) EXPECT_EQ(w.find("= pw"), std::string::npos);
    }
}

TEST_F(SettingsFileTest, FilesThatAreNoSettingsAreRefused) {
    // One byte over the limit. It is a single long comment line, so the error must speak of the
    // size, which shows that the size is judged before the text is parsed.
    Write(std::string(TwServerSettings::kMaxFileSize + 1, '#'), 0600);
    TwServerSettings settings;
    std::string error;
    EXPECT_FALSE(settings.LoadFile(file_, nullptr, &error));
    EXPECT_NE(error.find("larger"), std::string::npos) << error;

    // The directory takes the same path, so the file has to be removed first. LoadFile then finds
    // something that exists but cannot be read as settings, which is an error, unlike a missing
    // file.
    std::filesystem::remove(file_);
    std::filesystem::create_directory(file_);
    EXPECT_FALSE(settings.LoadFile(file_, nullptr, &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

}  // namespace

// What a connection may leave unread and how many sessions an account or an
// address holds: bounded by default, settable only within the limits.
TEST(TwServerSettingsTest, SendQueueAndSessionCapsStayWithinTheirBounds) {
    // The send queue is bounded by 1 << 20 and 1 << 30 bytes, the stall timeout by 1000 and 600000
    // milliseconds, and both session counts by 1 and 4096. 1048576 passes and 1048575 fails, for
    // example. The two session caps are not compared with each other: 1 for an account together
    // with 4096 for an address is accepted.
    const struct {
        std::string line;
        bool accepted;
        uint64_t queueBytes;
        uint32_t stallMs;
        uint32_t perAccount;
        uint32_t perAddress;
    } cases[] = {
        {"", true, uint64_t{4} << 20, 30000, 32, 128},
        {"MaxSendQueueBytes = 1048576\nSendStallTimeout = 1000", true, uint64_t{1} << 20, 1000, 32, 128},
        {"MaxSendQueueBytes = 1073741824\nSendStallTimeout = 600000", true, uint64_t{1} << 30, 600000, 32, 128},
        {"MaxSendQueueBytes = 1048575", false, uint64_t{4} << 20, 30000, 32, 128},
        {"MaxSendQueueBytes = 1073741825", false, uint64_t{4} << 20, 30000, 32, 128},
        {"SendStallTimeout = 999", false, uint64_t{4} << 20, 30000, 32, 128},
        {"SendStallTimeout = 600001", false, uint64_t{4} << 20, 30000, 32, 128},
        {"MaxSessionsPerAccount = 1\nMaxSessionsPerAddress = 4096", true, uint64_t{4} << 20, 30000, 1, 4096},
        {"MaxSessionsPerAccount = 0", false, uint64_t{4} << 20, 30000, 32, 128},
        {"MaxSessionsPerAddress = 4097", false, uint64_t{4} << 20, 30000, 32, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TwServerSettings settings;
        std::string error;
        EXPECT_EQ(settings.Parse(c.line, nullptr, &error), c.accepted) << error;
        // All four getters are read in every row, so a refused line must leave the other three
        // settings at their defaults as well.
        EXPECT_EQ(settings.GetMaxSendQueueBytes(), c.queueBytes);
        EXPECT_EQ(settings.GetSendStallTimeoutMs(), c.stallMs);
        EXPECT_EQ(settings.GetMaxSessionsPerAccount(), c.perAccount);
        EXPECT_EQ(settings.GetMaxSessionsPerAddress(), c.perAddress);
        if (!c.accepted) {
            // Three searches cover four keys, since "MaxSessionsPer" is the beginning of both the
            // account key and the address key.
            EXPECT_TRUE(error.find("MaxSendQueueBytes") != std::string::npos ||
                        error.find("SendStallTimeout") != std::string::npos ||
                        error.find("MaxSessionsPer") != std::string::npos)
                << error;
        }
    }
}

// The durable spool and its delivery to a real SMTP sink: a message leaves
// the spool only when the server took it, waits out a server that is down,
// survives a stop, and goes to failed/ with its reason when refused.
#include "platform/mail/smtp_delivery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/mail/spool.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;

// Without a port the result is 25, as for "mail.example.org". An IPv6 address needs brackets,
// which are removed: "[::1]:587" gives "::1" and 587. Ports 0 and 65536 fall just outside the
// range, and an empty port after the colon is refused instead of defaulting.
TEST(SmtpServerNameTest, HostAndOptionalPort) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
    };
    const Case cases[] = {
        {"mail.example.org", true, "mail.example.org", 25},
        {"127.0.0.1:2525", true, "127.0.0.1", 2525},
        {"[::1]:587", true, "::1", 587},
        {"[::1]", true, "::1", 25},
        {"", false, "", 0},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:25x", false, "", 0},
        {"evil/path", false, "", 0},
        {"user@host", false, "", 0},
        {"host\r\nRCPT TO:<x@y>", false, "", 0},
        {"-host", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string host;
        uint16_t port = 0;
        ASSERT_EQ(mail::ParseServerName(c.text, host, port), c.ok);
        // Host and port are compared only on success; a refused name makes no promise about them
        // here.
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
    // Starts at another value than the expected one, so the check below proves that the parser
    // wrote it. The capital in "Require" is accepted.
    mail::StartTls tls = mail::StartTls::kNever;
    EXPECT_TRUE(mail::ParseStartTls("Require", tls));
    EXPECT_EQ(tls, mail::StartTls::kRequire);
    EXPECT_FALSE(mail::ParseStartTls("sometimes", tls));
}

TEST(SpoolEntryTest, FormatReadsBackAndDamageIsRefused) {
    // The fields are server, recipient, sender and message, in that order; a fifth, the note, is
    // left out here and must read back empty.
    const mail::SpoolEntry entry{"127.0.0.1:25", "ann@example.org", "bob@example.org", "Subject: x\r\n\r\nbody\r\n"};
    const std::string bytes = mail::FormatSpoolEntry(entry);
    mail::SpoolEntry back;
    std::string why;
    ASSERT_TRUE(mail::ParseSpoolEntry(bytes, back, why)) << why;
    EXPECT_EQ(back.server, entry.server);
    EXPECT_EQ(back.recipient, entry.recipient);
    EXPECT_EQ(back.sender, entry.sender);
    EXPECT_EQ(back.message, entry.message);
    EXPECT_EQ(back.note, "");
    // A note the sender keeps comes back with it, and files without one
    // read as before.
    mail::SpoolEntry noted = entry;
    noted.note = "about item-1\tfor ann";
    ASSERT_TRUE(mail::ParseSpoolEntry(mail::FormatSpoolEntry(noted), back, why)) << why;
    EXPECT_EQ(back.note, noted.note);
    EXPECT_EQ(back.message, entry.message);
    // An entry is stored as lines, so a line break inside a note cannot be represented. Formatting
    // returns an empty string instead of bytes that would read back differently.
    EXPECT_TRUE(mail::FormatSpoolEntry({"h", "a@b", "", "x", "two\nlines"}).empty());

    // Written as it is, this recipient would become two "to" lines.
    EXPECT_TRUE(mail::FormatSpoolEntry({"h", "a@b\nto c@d", "", "x"}).empty());
    // The layout is a version line, then server, to, from and an optional note, a blank line and
    // the message. The cases break it one at a time: another version, a missing blank line,
    // swapped lines, an empty recipient, a stray CR, and text cut short. An empty sender is not
    // among the faults; entries with one are delivered below.
    const char* damaged[] = {
        "",
        "tidewell-spool 2\nserver h\nto a@b\nfrom \n\nx",
        "tidewell-spool 1\nserver h\nto a@b\nfrom \n",
        "tidewell-spool 1\nserver h\nto a@b\nfrom \nx",
        "tidewell-spool 1\nserver h\nfrom \nto a@b\n\nx",
        "tidewell-spool 1\nserver h\nto \nfrom \n\nx",
        "tidewell-spool 1\nserver h\r\nto a@b\nfrom \n\nx",
        "tidewell-spool 1\nserver h",
        "tidewell-spool 1\nserver h\nto a@b\nfrom \nnote x\r\n\nx",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(mail::ParseSpoolEntry(text, back, why));
        EXPECT_FALSE(why.empty());
    }
}

class SmtpDeliveryTest : public ::testing::Test {
protected:
    // Only the path of the spool is set, not created; that is left to StartDelivery. The retry
    // times are short so that several attempts fit well within the 20 seconds the tests wait.
    void SetUp() override {
        ASSERT_TRUE(root_.IsValid());
        settings_.spoolFolder = (root_.Path() / "mail-spool").string();
        settings_.firstRetry = 100ms;
        settings_.maxRetry = 400ms;
        settings_.timeout = 10s;
    }
    // Runs before the fixture's members are destroyed, so delivery is told to stop while the sink
    // and the temporary folder still exist.
    void TearDown() override { mail::StopDelivery(); }

    // Takes settings_ as they are at this moment, so a test changes them before calling it.
    void Start() {
        std::string why;
        ASSERT_TRUE(mail::StartDelivery(settings_, why)) << why;
    }

    static std::string Message(const std::string& subject) {
        return "From: bob@example.org\r\nTo: ann@example.org\r\nSubject: " + subject + "\r\n\r\nbody\r\n";
    }

    // The extension includes its dot, as in ".msg". With the error_code, a folder that cannot be
    // opened counts as 0 instead of throwing, which matters while polling for failed/ before it
    // may exist.
    size_t FilesIn(const std::filesystem::path& folder, const std::string& extension) const {
        size_t n = 0;
        std::error_code error;
        for (const auto& e : std::filesystem::directory_iterator(folder, error)) {
            if (e.is_regular_file() && e.path().extension() == extension) ++n;
        }
        return n;
    }
    std::filesystem::path Spool() const { return root_.Path() / "mail-spool"; }

    // Has to be declared before sink_, whose initializer uses its path; members are built in this
    // order and destroyed in reverse.
    test_support::TempFolder root_{"smtp"};
    test_support::SmtpSink sink_{root_.Path() / "sink"};
    mail::DeliverySettings settings_;
};

TEST_F(SmtpDeliveryTest, ASpooledMessageReachesTheServerAndLeavesTheSpool) {
    ASSERT_TRUE(sink_.Start());
    Start();
    struct stat info {};
    ASSERT_EQ(::stat(Spool().c_str(), &info), 0);
    // The mask keeps the permission bits only. Mail waits here in readable form, so nobody but the
    // owner may enter.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::string why;
    ASSERT_TRUE(mail::SpoolForDelivery({sink_.Server(), "ann@example.org", "bob@example.org", Message("one")}, why))
        << why;
    ASSERT_TRUE(sink_.WaitForCount(1, 20s));
    const auto got = sink_.Messages();
    EXPECT_EQ(got[0].from, "bob@example.org");
    EXPECT_EQ(got[0].to, std::vector<std::string>{"ann@example.org"});
    EXPECT_NE(got[0].data.find("Subject: one"), std::string::npos);
    // Polled, because the server can have the message a moment before the file is removed.
    EXPECT_TRUE(test_support::SmtpSink::WaitFor([&] { return FilesIn(Spool(), ".msg") == 0; }, 20s));
}

TEST_F(SmtpDeliveryTest, AMessageWaitsForAServerThatIsDownAndSurvivesAStop) {
    // Starting and stopping the sink yields a real address on which nobody listens any more.
    ASSERT_TRUE(sink_.Start());
    const std::string server = sink_.Server();
    const uint16_t port = sink_.Port();
    sink_.Stop();
    settings_.envelopeSender = "bounces@example.org";
    Start();
    std::string why;
    ASSERT_TRUE(mail::SpoolForDelivery({server, "ann@example.org", "bob@example.org", Message("later")}, why));
    // Tried and kept: the file stays while nobody listens.
    mail::StopDelivery();
    EXPECT_EQ(FilesIn(Spool(), ".msg"), 1u);

    // Nothing is spooled again after this, so the message that arrives can only come from the file
    // the first run left behind.
    Start();
    // Up again on the same port, which nobody took meanwhile.
    ASSERT_TRUE(sink_.Start());
    // The stored entry names the old port; on another one the message would never find the sink.
    EXPECT_EQ(sink_.Port(), port);
    ASSERT_TRUE(sink_.WaitForCount(1, 20s));
    EXPECT_EQ(sink_.Messages()[0].from, "bounces@example.org");
    EXPECT_TRUE(test_support::SmtpSink::WaitFor([&] { return FilesIn(Spool(), ".msg") == 0; }, 20s));
}

TEST_F(SmtpDeliveryTest, APermanentRefusalMovesTheMessageToFailedWithItsReason) {
    ASSERT_TRUE(sink_.Start());
    Start();
    std::string why;
    // The sink turns this recipient down with a 550 reply, a permanent error in SMTP, so no retry
    // is due.
    ASSERT_TRUE(mail::SpoolForDelivery({sink_.Server(), "refuse@example.org", "", Message("no")}, why));
    // Neither the entry nor the settings name a server, so this one fails without any connection
    // to the sink.
    ASSERT_TRUE(mail::SpoolForDelivery({"", "ann@example.org", "", Message("nowhere")}, why));
    const auto failed = Spool() / mail::kFailedFolder;
    ASSERT_TRUE(test_support::SmtpSink::WaitFor([&] { return FilesIn(failed, ".msg") == 2; }, 20s));
    EXPECT_EQ(FilesIn(Spool(), ".msg"), 0u);
    EXPECT_EQ(FilesIn(failed, ".reason"), 2u);
    std::string reasons;
    // Directory order is unspecified, so the reasons are joined and searched for both texts
    // instead of being matched to their messages.
    for (const auto& e : std::filesystem::directory_iterator(failed)) {
        if (e.path().extension() != ".reason") continue;
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        reasons += text.str();
    }
    EXPECT_NE(reasons.find("550"), std::string::npos) << reasons;
    EXPECT_NE(reasons.find("no SMTP server"), std::string::npos) << reasons;
    EXPECT_TRUE(sink_.Messages().empty());
}

TEST_F(SmtpDeliveryTest, TheServerOfTheSettingsTakesEveryMessageWhateverItsOutBoxNamed) {
    ASSERT_TRUE(sink_.Start());
    settings_.server = sink_.Server();
    Start();
    std::string why;
    // The entry's own address is not the sink's, so arrival there proves that the server of the
    // settings wins. The next entry, with no server at all, shows that it also fills a gap.
    ASSERT_TRUE(mail::SpoolForDelivery({"127.0.0.1:1", "ann@example.org", "bob@example.org", Message("elsewhere")}, why));
    ASSERT_TRUE(mail::SpoolForDelivery({"", "ann@example.org", "bob@example.org", Message("unnamed")}, why));
    ASSERT_TRUE(sink_.WaitForCount(2, 20s));
    EXPECT_TRUE(test_support::SmtpSink::WaitFor([&] { return FilesIn(Spool(), ".msg") == 0; }, 20s));
}

}  // namespace

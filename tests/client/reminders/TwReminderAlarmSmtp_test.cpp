// A mail reminder through the client's own mail set-up to a real SMTP sink:
// the out-box the settings publish takes the reminder's mail, addressed to
// the reminder's address, else the user's own, and sent from the user's;
// an address that is not one mailbox sends nothing.
#include "client/reminders/TwReminderAlarm.h"

#include <chrono>
#include <fstream>

#include "platform/mail/mail_system.h"
#include "platform/mail/smtp_delivery.h"
#include "platform/mail/spool.h"
#include "reminder_test_support.h"
#include "tests/support/smtp_sink.h"

namespace reminder_test {
namespace {

using namespace std::chrono_literals;

class TwReminderAlarmSmtpTest : public ReminderTest {
protected:
    void SetUp() override {
        ReminderTest::SetUp();
        ASSERT_TRUE(sink_.Start());
        std::ofstream(folder_.In("tidewell.ini"))
            << "[Client]\nUserEMail=ann@example.org\nSmtpServer=" << sink_.Server() << "\n";
        ASSERT_TRUE(TwClientSession::Get().StartMail());
    }
    void TearDown() override {
        ReminderTest::TearDown();
        EXPECT_FALSE(mail::IsDeliveryRunning());
        mail::UnregisterMailServices();
    }

    test_support::SmtpSink sink_{folder_.Path() / "sink"};
};

TEST_F(TwReminderAlarmSmtpTest, AMailReminderReachesTheSinkAtItsAddress) {
    struct Case {
        const char* what;
        const char16_t* action;
        const char* to;
    };
    // In this order: a mail that went out by mistake would arrive first.
    const Case cases[] = {
        {"two addresses", u"bob@example.org, eve@example.org", nullptr},
        {"the reminder's address", u"bob@example.org", "bob@example.org"},
        {"the user's own", u"", "ann@example.org"},
    };
    size_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        managers_.clear();
        clock_.now = At(10, 0);  // each case's event is due at 10:05
        // The one event "e", its reminder replaced.
        AddEvent(u"e", u"Review", At(10, 5), {{TwReminderType::kMail, 0, c.action}});
        TwReminderManager& manager = Start();
        clock_.now = At(10, 5);
        Fire(manager);
        if (c.to == nullptr) {
            EXPECT_TRUE(mail::Spool(folder_.In("mail-spool")).List().empty());
            continue;
        }
        ASSERT_TRUE(sink_.WaitForCount(++count, 20s));
        ASSERT_EQ(sink_.Messages().size(), count);
        const test_support::SinkMessage got = sink_.Messages().back();
        EXPECT_EQ(got.from, "ann@example.org");
        EXPECT_EQ(got.to, std::vector<std::string>{c.to});
        EXPECT_NE(got.data.find("Subject: Reminder: Review"), std::string::npos) << got.data;
        EXPECT_NE(got.data.find(std::string("To: ") + c.to), std::string::npos) << got.data;
        const size_t from = got.data.find("\nFrom: ");
        ASSERT_NE(from, std::string::npos) << got.data;
        EXPECT_NE(got.data.substr(from, got.data.find('\n', from + 1) - from).find("ann@example.org"), std::string::npos)
            << got.data;
        EXPECT_NE(got.data.find("text/html"), std::string::npos);
    }
    // Nothing is left waiting.
    EXPECT_TRUE(test_support::SmtpSink::WaitFor([&] { return mail::Spool(folder_.In("mail-spool")).List().empty(); }, 10s));
}

}  // namespace
}  // namespace reminder_test

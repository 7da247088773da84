// Notification mails of a running twserver: an event with a participant who
// is reached by mail goes out over SMTP to a real sink, and the item's times
// in its text are shown in the item's own zone, converted by the server's
// own data view (the ones it offers peers convert nothing before a login).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/dataview/TwContainerLayer.h"
#include "core/items/TwParticipant.h"
#include "platform/binding/property_set.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/platform/mail/mime_reader.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace {

namespace fs = std::filesystem;
using binding::UString;
using test_support::ServerProcess;
using twserver_test::Client;

// Upper limit for the wait on the sink, not a fixed delay. When it passes without a mail, the
// assertion fails and prints the server's output.
constexpr auto kDelivery = std::chrono::seconds(60);
// A zone three hours ahead of UTC all year, from the installed default data.
constexpr const char16_t* kZone = u"+03(Europe/Istanbul)";

// Prepares storage with one user, ann, but starts no server: each test does that itself, because
// settings and templates have to be written first. GoogleTest builds a new fixture for each test,
// so options set in one test don't reach another.
class TwServerMailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)binding::RemoteConnection::RegisterService(); }

    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        ASSERT_TRUE(fs::exists(test_support::ServerProgram()));
        // A fatal assertion inside a helper only returns from that helper. The wrapper makes it
        // end SetUp too, and GoogleTest then skips the test body.
        ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config(), data()));
        twserver_test::AddUsers(data(), {{u"ann", u"ann", u"ann-pw", {{u"IsSuperAdministrator", true}}}});
    }

    // Both folders stay the same for the whole test, so a second server started on them finds what
    // the first one stored.
    fs::path config() const { return scratch_.Path() / "config"; }
    fs::path data() const { return scratch_.Path() / "data"; }

    test_support::TempFolder scratch_{"tw_mail"};
};

// Sets the named fields of the record name (a struct of options, or the
// options themselves for an empty name).
void SetOption(binding::Sequence& options, const char16_t* record, const char16_t* field, const binding::Any& value) {
    // A name that matches nothing leaves the options as they were, without any report, so a
    // misspelt field only shows up later as a missing effect.
    for (size_t i = 0; i < options.Length(); ++i) {
        // Has to be a reference: the assignments below must land in the sequence itself, not in a
        // copy of the entry.
        auto& entry = options.Element<binding::PropertyValue>(i);
        // The options themselves are meant by a null record. An empty string would be compared
        // with the entry names like any other.
        if (record == nullptr) {
            if (entry.name == UString(field)) entry.value = value;
            continue;
        }
        binding::Sequence inner;
        if (entry.name != UString(record) || !entry.value.GetSequence(inner)) continue;
        for (size_t j = 0; j < inner.Length(); ++j) {
            auto& member = inner.Element<binding::PropertyValue>(j);
            if (member.name == UString(field)) member.value = value;
        }
        // The edit was made in inner, so it is put back into the entry that is sent to the server.
        entry.value.SetSequence(inner);
    }
}

TEST_F(TwServerMailTest, AnInvitationByMailShowsTheTimesInTheItemsZone) {
    // Declared before the server and therefore destroyed after it, so the sink is there for as
    // long as the server may send.
    test_support::SmtpSink sink(scratch_.Path() / "sink");
    ASSERT_TRUE(sink.Start());
    const fs::path templates = scratch_.Path() / "templates";
    fs::create_directories(templates);
    // The temporary stream is closed at the end of this statement, so the template is complete on
    // disk before the server starts. It asks for the start time twice, converted and as stored, so
    // that the two can be told apart in one mail.
    std::ofstream(templates / "eventrq.htm")
        << "<p>${Title}: ${StartDate,LocalDate} ${StartDate,LocalTime} (stored ${StartDate,Time})</p>";

    ServerProcess server(config(), data());
    ASSERT_TRUE(server.Ready()) << server.ReadAll();
    Client ann = twserver_test::Connect(server.Url());
    ASSERT_TRUE(ann.view);
    ann.view->login(UString(u"ann"), UString(u"ann-pw"));

    // The whole set is read, a few fields are changed and everything is sent back, so the other
    // options keep their values.
    binding::Sequence options = ann.view->getOptions();
    binding::Any text, number;
    text.SetString(binding::Wide(sink.Server()));
    SetOption(options, u"EMailSendOptions", u"ServerName", text);
    number.SetUInt16(1);
    SetOption(options, u"EMailSendOptions", u"ChangeCollectTimeout", number);
    text.SetString(binding::Wide(templates.string()));
    SetOption(options, nullptr, u"TemplateDirectory", text);
    ann.view->setOptions(options);

    TwParticipantList invited;
    TwParticipant bob;
    bob.ResourceUid.Set(UString(u"mailto:bob@example.org"));
    bob.Role = TwParticipantRole::kAttendee;
    bob.UpdateCalendar = 1;
    invited.Append(bob);
    TwValueHolder participants, start, end;
    InsertParticipantList(participants, invited);
    // Given in the view's zone, UTC: 12:00 in the event's zone.
    InsertDateTime(start, tools::DateTime(tools::Date(20260312), tools::Time(9000000)));
    // The digits are hours, minutes, seconds and hundredths: 9000000 above is 09:00:00.00 and
    // 10000000 is 10:00:00.00.
    InsertDateTime(end, tools::DateTime(tools::Date(20260312), tools::Time(10000000)));
    ann.view->updateContainer(UString(u"Client.Rights.Events"), UString(u"ann"),
                              twserver_test::Change(TwContainerLayer::UpdateAdded, UString(u"M1"),
                                                    {{u"Title", twserver_test::Text(UString(u"Review"))},
                                                     {u"TimeZoneUid", twserver_test::Text(UString(kZone))},
                                                     {u"StartDate", start},
                                                     {u"EndDate", end},
                                                     {u"Participants", participants}}));

    // The mail is sent by another process some time after the update returns. This must hold
    // before messages[0] is read, since the list could be empty otherwise.
    ASSERT_TRUE(sink.WaitForCount(1, kDelivery)) << server.Output();
    const std::vector<test_support::SinkMessage> messages = sink.Messages();
    // The recipient arrives without the mailto: prefix of the participant's uid.
    ASSERT_EQ(messages[0].to, std::vector<std::string>{"bob@example.org"});
    std::string html;
    for (const std::string& line : mailtest::LinesStarting(mailtest::ReadWithPython(messages[0].data), "part\t")) {
        if (line.find("text/html") == std::string::npos) continue;
        // The part's content is the last tab-separated field, written as hex digits.
        const std::string hex = line.substr(line.rfind('\t') + 1);
        // Two digits make one byte: "3c70" gives 0x3c and 0x70, which is "<p". The bound i + 1 <
        // size keeps a single trailing digit from being read as a byte.
        for (size_t i = 0; i + 1 < hex.size(); i += 2) html += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    // 09:00 UTC plus three hours is 12:00 in the event's zone, while the plain Time format leaves
    // the stored 09:00 alone.
    EXPECT_EQ(html, "<p>Review: 2026-03-12 12:00:00 (stored 09:00:00)</p>");
    // Lets go of the client's connection before the server is asked to stop.
    ann = Client();
    EXPECT_EQ(server.Stop(), 0) << server.Output();
}

// Texts come from the resource file and the installed templates, and a mail
// of an organiser without a mail address goes from SmtpEnvelopeSender, in
// its From and its envelope.
TEST_F(TwServerMailTest, ANotificationMailHasTheSubjectTextAndASender) {
    test_support::SmtpSink sink(scratch_.Path() / "sink");
    ASSERT_TRUE(sink.Start());
    // Written before the process is started, so the setting is there from its first read.
    ASSERT_TRUE(test_support::WriteServerSettings(config(), {{"SmtpEnvelopeSender", "calendar@example.org"}}));
    ServerProcess server(config(), data());
    ASSERT_TRUE(server.Ready()) << server.ReadAll();
    Client ann = twserver_test::Connect(server.Url());
    ASSERT_TRUE(ann.view);
    ann.view->login(UString(u"ann"), UString(u"ann-pw"));
    binding::Sequence options = ann.view->getOptions();
    binding::Any text, number;
    text.SetString(binding::Wide(sink.Server()));
    SetOption(options, u"EMailSendOptions", u"ServerName", text);
    number.SetUInt16(1);
    SetOption(options, u"EMailSendOptions", u"ChangeCollectTimeout", number);
    ann.view->setOptions(options);

    TwParticipantList invited;
    TwParticipant bob;
    bob.ResourceUid.Set(UString(u"mailto:bob@example.org"));
    bob.Role = TwParticipantRole::kAttendee;
    bob.UpdateCalendar = 1;
    invited.Append(bob);
    TwValueHolder participants;
    InsertParticipantList(participants, invited);
    // The event has no times and no zone; the title alone is enough for the texts checked below.
    ann.view->updateContainer(UString(u"Client.Rights.Events"), UString(u"ann"),
                              twserver_test::Change(TwContainerLayer::UpdateAdded, UString(u"M2"),
                                                    {{u"Title", twserver_test::Text(UString(u"Review"))},
                                                     {u"Participants", participants}}));

    ASSERT_TRUE(sink.WaitForCount(1, kDelivery)) << server.Output();
    const test_support::SinkMessage message = sink.Messages()[0];
    // This is the envelope sender. The From header is a separate value and is checked on its own
    // below.
    EXPECT_EQ(message.from, "calendar@example.org");
    const std::vector<std::string> seen = mailtest::ReadWithPython(message.data);
    EXPECT_EQ(mailtest::LinesStarting(seen, "subject\t"),
              std::vector<std::string>{"subject\t<!>Schedule notification: Review"});
    EXPECT_EQ(mailtest::LinesStarting(seen, "header\tFrom\t"),
              std::vector<std::string>{"header\tFrom\t'calendar@example.org'"});
    // Without a template folder in the options the installation's is used.
    std::string html;
    // The longer prefix already picks out the HTML part, so no further filter is needed here.
    for (const std::string& line : mailtest::LinesStarting(seen, "part\ttext/html")) {
        const std::string hex = line.substr(line.rfind('\t') + 1);
        for (size_t i = 0; i + 1 < hex.size(); i += 2) html += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    EXPECT_NE(html.find("You are invited to <b>Review</b>."), std::string::npos) << html;
    // A remaining "${" would mean that a placeholder of the template was not filled in.
    EXPECT_EQ(html.find("${"), std::string::npos) << html;
    ann = Client();
    EXPECT_EQ(server.Stop(), 0) << server.Output();
    // Looked at after the stop, so that messages from the shutdown are covered too.
    EXPECT_EQ(server.Output().find("resource file"), std::string::npos) << server.Output();
}

// Mail set up to go out, but nothing to send it from when a user has no
// address: the start says which setting to set.
TEST_F(TwServerMailTest, AStartWithMailButNoSenderNamesTheSettingToSet) {
    {
        ServerProcess server(config(), data());
        ASSERT_TRUE(server.Ready()) << server.ReadAll();
        // Without a mail server in the options the start doesn't mention the setting. This ties
        // the warning of the second start to the option set in between.
        EXPECT_EQ(server.Output().find("SmtpEnvelopeSender"), std::string::npos) << server.Output();
        Client ann = twserver_test::Connect(server.Url());
        ASSERT_TRUE(ann.view);
        ann.view->login(UString(u"ann"), UString(u"ann-pw"));
        binding::Sequence options = ann.view->getOptions();
        binding::Any text;
        // No event is created in this test, so nothing has to listen at this address.
        text.SetString(UString(u"127.0.0.1:2525"));
        SetOption(options, u"EMailSendOptions", u"ServerName", text);
        ann.view->setOptions(options);
        ann = Client();
        // The first server must have ended before the second one opens the same storage, and a
        // failed stop ends the test here.
        ASSERT_EQ(server.Stop(), 0) << server.Output();
    }
    // Nothing is set on this server: it knows of the mail server only from the options the first
    // run stored.
    ServerProcess server(config(), data());
    ASSERT_TRUE(server.Ready()) << server.ReadAll();
    EXPECT_NE(server.Output().find("warning: notification mail of users without a mail address goes without a "
                                   "sender, which mail servers may refuse; set SmtpEnvelopeSender in twserver.conf"),
              std::string::npos)
        << server.Output();
    EXPECT_EQ(server.Stop(), 0) << server.Output();
}

}  // namespace

// The reminder mail: its exact HTML body, what is escaped, which sections
// appear, where it goes (the reminder's address, else the user's own, else
// nowhere), and the internet library it needs: loaded from the lib folder
// only, never from a search path, and counted missing without one entry.
#include "client/reminders/TwReminderMail.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "client/reminders/TwInetLibraryLoader.h"
#include "client/reminders/TwShortEventInfo.h"
#include "client/session/TwClientSession.h"
#include "core/values/TwLibraryServices.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/mail/mail_anchor.h"
#include "platform/mail/mail_system.h"
#include "platform/osl/module.h"
#include "tests/support/test_support.h"

namespace {

using binding::Reference;
using binding::UString;

// Fixture for the mail alone, without manager or window. It holds one event, on 5 March 2024 from
// 14:00 to 15:30 with a single mail reminder, which the tests change as needed. The body is
// checked as BuildReminderMailBody returns it, the sending by what SendReminderMail files in
// outBox_.
class TwReminderMailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        ASSERT_TRUE(folder_.IsValid());
        // Points the configuration folder at the temporary one, where SetOwnAddress writes
        // tidewell.ini. The table is shared by the whole process, so TearDown resets it.
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder_.Text());
        mail::RegisterMailServices();
        const auto system =
            mail::QueryMailSystem(binding::ServiceManager::Instance().CreateInstance(mail::kSystemService).get());
        ASSERT_TRUE(system);
        const Reference<binding::XInterface> made =
            system->openFolder(u"file:///tmp/tw-reminder-mail/")->createContent(mail::kOutBoxType);
        // A content that is no out-box gives null here, and the next line stops the test.
        outBox_ = Reference<mail::OutBox>(dynamic_cast<mail::OutBox*>(mail::QueryFolder(made.get()).get()));
        ASSERT_TRUE(outBox_);
        address_ = mail::PublishOutBox(outBox_, u"file:///tmp/tw-reminder-mail/");
        SetOwnAddress("ann@example.org");
        event_.Title = u"Review";
        event_.StartDate = tools::DateTime(tools::Date(20240305), tools::Time(14, 0));
        event_.EndDate = tools::DateTime(tools::Date(20240305), tools::Time(15, 30));
        event_.Reminders.Append()->Type = 4;
    }
    void TearDown() override {
        // The library test changes the module folder and the load state, which belong to the
        // process. Both are put back so that the next test starts with the default folder and
        // nothing loaded.
        TwInetLibraryLoader::Get().Unload();
        osl::SetModuleFolder("");
        mail::WithdrawContent(address_);
        outBox_.Clear();
        mail::UnregisterMailServices();
        gui::PathSettingsTable::Get().Reset();
    }

    // Opening the stream empties the file, so a later call replaces the address. An empty address
    // leaves the key without a value.
    void SetOwnAddress(const std::string& address) {
        std::ofstream(folder_.In("tidewell.ini")) << "[Client]\nUserEMail=" << address << "\n";
    }
    // The line of text 369 around the quoted title, with the event's times.
    std::string Line() const {
        // Dates and times are formatted with the settings in force, so the expected line holds
        // under other regional settings too.
        const gui::International in = gui::Settings::GetInternational();
        return " starts on " + in.FormatDate(event_.StartDate.GetDate(), false) + " at " +
               in.FormatTime(event_.StartDate.GetTime(), false) + " and ends on " +
               in.FormatDate(event_.EndDate.GetDate(), false) + " at " + in.FormatTime(event_.EndDate.GetTime(), false) +
               ".";
    }

    test_support::TempFolder folder_{"tw_reminder_mail"};
    Reference<mail::OutBox> outBox_;
    UString address_;
    TwShortEventInfo event_;
};

TEST_F(TwReminderMailTest, APlainEventGivesTheHeadingTheLineAndTheLink) {
    const std::string body = BuildReminderMailBody(event_, "Reminder: Review", "form?a=1&b=2");
    // Compared whole, so an added section or line break fails the test. The & between the form's
    // parameters becomes &amp; in the link, while the quotes around the title stay as they are in
    // running text.
    EXPECT_EQ(body, "<HTML><HEAD><TITLE>Reminder: Review</TITLE></HEAD><BODY>\n<BIG>Reminder</BIG>\n<P>\nThe event "
                    "\n<A href=\"form?a=1&amp;b=2\">\"Review\"</A>\n" + Line() + "</P></BODY></HTML>\n");
}

TEST_F(TwReminderMailTest, ReservedCharactersAreEscapedAndOnlyNamedEntriesListed) {
    event_.Title = u"A<B & \"C\"";
    // A participant without a name does not count: the section must be left out, heading included,
    // until the name is set further down.
    event_.Participants.Append()->Name = u"";
    event_.Links.Append();
    event_.Links.At(0)->Name = u"Notes";
    // The quote and bracket would end the href and start a tag if copied as they are. In an
    // attribute the quote has to become &quot;, unlike in the title's text, where quotes stay.
    event_.Links.At(0)->URL = u"http://x/\"><script>";
    const std::string body = BuildReminderMailBody(event_, "Reminder: A<B & \"C\"", "u");
    EXPECT_NE(body.find("<TITLE>Reminder: A&lt;B &amp; \"C\"</TITLE>"), std::string::npos);
    EXPECT_NE(body.find(">\"A&lt;B &amp; \"C\"\"</A>"), std::string::npos);
    EXPECT_EQ(body.find("Participants"), std::string::npos);
    EXPECT_NE(body.find("<A href=\"http://x/&quot;&gt;&lt;script&gt;\">Notes</A><BR>\n"), std::string::npos);
    EXPECT_EQ(body.find("<script>"), std::string::npos);

    // The same list with a name now gives the section, so its absence above was due to the empty
    // name.
    event_.Participants.At(0)->Name = u"Bob";
    EXPECT_NE(BuildReminderMailBody(event_, "s", "u").find("</B><DD>\nBob<BR>\n</DL>"), std::string::npos);
}

TEST_F(TwReminderMailTest, GoesToTheReminderAddressElseTheOwnElseNowhere) {
    struct Case {
        const char* what;
        std::u16string action;
        std::string own;
        std::string to;  // empty: nothing filed
    };
    // The last case has a valid own address and still files nothing: an action that is set but is
    // not one mailbox does not fall back to the user's address.
    const Case cases[] = {
        {"the reminder's", u"bob@example.org", "ann@example.org", "bob@example.org"},
        {"the own", u"", "ann@example.org", "ann@example.org"},
        {"neither", u"", "", ""},
        {"two addresses", u"bob@example.org, eve@example.org", "ann@example.org", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetOwnAddress(c.own);
        event_.Reminders.At(0)->Action = UString(c.action);
        // The out-box keeps the mails of the earlier cases, so each case compares with the count
        // before it.
        const size_t before = outBox_->GetFiled().size();
        SendReminderMail(event_, u".component:tw/formular?uid=e", 0);
        const std::vector<mail::FiledMessage> filed = outBox_->GetFiled();
        if (c.to.empty()) {
            EXPECT_EQ(filed.size(), before);
            continue;
        }
        ASSERT_EQ(filed.size(), before + 1);
        EXPECT_EQ(filed.back().recipients, std::vector<std::string>{c.to});
        // The sender is the user's own address also when the mail goes to the reminder's.
        EXPECT_EQ(filed.back().sender, c.own);
        EXPECT_NE(filed.back().mime.find("Subject: Reminder: Review"), std::string::npos);
        EXPECT_NE(filed.back().mime.find("text/html"), std::string::npos);
    }
}

TEST_F(TwReminderMailTest, ALibraryWithoutAnEntryOrOnlyOnTheSearchPathSendsNothing) {
    // A folder whose library lacks an entry: loading must fail as a whole, and the mail is dropped
    // without being filed.
    osl::SetModuleFolder(TW_NOHBCI_DIR);
    EXPECT_FALSE(TwInetLibraryLoader::Get().EnsureLoaded());
    SendReminderMail(event_, u"u", 0);
    EXPECT_TRUE(outBox_->GetFiled().empty());

    // The search path is never used.
    osl::SetModuleFolder(folder_.Text());
    const std::string lib = std::string(TW_NOHBCI_DIR) + "/../../lib";
    ::setenv("LD_LIBRARY_PATH", lib.c_str(), 1);
    EXPECT_FALSE(TwInetLibraryLoader::IsAvailable());
    SendReminderMail(event_, u"u", 0);
    EXPECT_TRUE(outBox_->GetFiled().empty());
    ::unsetenv("LD_LIBRARY_PATH");

    // Tried again on the next mail.
    osl::SetModuleFolder("");
    EXPECT_TRUE(TwInetLibraryLoader::IsAvailable());
    SendReminderMail(event_, u"u", 0);
    EXPECT_EQ(outBox_->GetFiled().size(), 1u);
    // The mail was filed although the loader has no INetConfig to give.
    EXPECT_EQ(TwInetLibraryLoader::Get().GetINetConfig(), nullptr);
}

}  // namespace

// The server options dialog: OK refused while mail is on without a mail
// server (unless the part for other servers is hidden, on the local
// server), and run against a real twserver: stored for its super
// administrator, refused with our message for another administrator,
// never shown to a user.
#include "client/explorer/TwServerOptionsDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/forms/FmxControl.h"
#include "core/remote/TwPropertySet.h"
#include "platform/gui/application.h"
#include "tests/client/explorer/explorer_server_support.h"
#include "tests/client/explorer/explorer_test_support.h"

namespace {

using binding::UString;

class ServerOptionsDialogTest : public explorer_test::DialogTest {};

TEST_F(ServerOptionsDialogTest, MailWithoutAServerIsRefusedWhereTheServerPartShows) {
    struct Case {
        const char* what;
        bool local;
        std::vector<std::string> steps;
        int16_t result;
        bool refused;
        const char* serverName;  // stored after OK
    };
    const Case cases[] = {
        {"mail on, no server", false, {"EMailSendOptions.Enable=1", "EMailSendOptions.ServerName=", "!Ok"}, 0, true,
         "old.example"},
        {"mail on with a server", false,
         {"EMailSendOptions.Enable=1", "EMailSendOptions.ServerName=mail.example", "!Ok"}, 1, false, "mail.example"},
        {"mail off, no server", false, {"EMailSendOptions.Enable=0", "EMailSendOptions.ServerName=", "!Ok"}, 1, false,
         ""},
        {"the local server is not checked", true,
         {"EMailSendOptions.Enable=1", "EMailSendOptions.ServerName=", "!Ok"}, 1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwServerOptions options;
        options.EMailSendOptions.ServerName = u"old.example";
        gui::test::ScriptDialog(c.steps);
        TwServerOptionsDialog dialog(gui::Window(), options, c.local);
        EXPECT_EQ(dialog.Execute(), c.result);
        EXPECT_EQ(dialog.IsCoreProtocolHidden(), c.local);
        const auto boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), c.refused ? 1U : 0U);
        if (c.refused) {
            EXPECT_EQ(boxes[0].resId, TwServerOptionsDialog::kNoMailServerText);
            // Open again after the box, with what was entered; the script
            // ran out there.
            const auto dialogs = gui::test::TakeDialogLog();
            ASSERT_EQ(dialogs.size(), 2U);
            EXPECT_NE(dialogs[1].outcome, "ended 1");
        }
        EXPECT_EQ(binding::Narrow(options.EMailSendOptions.ServerName), c.serverName);
    }
}

TEST_F(ServerOptionsDialogTest, OkWithoutAChangeKeepsEveryValueAlsoWhereHidden) {
    for (const bool local : {false, true}) {
        SCOPED_TRACE(local);
        TwServerOptions options;
        options.EMailSendOptions.ServerName = u"mail.example";
        options.EMailSendOptions.ChangeCollectTimeout = 90;
        options.CoreSendOptions.Enable = 0;
        options.CoreSendOptions.RetryTimeout = 600;
        options.CoreSendOptions.NumberOfRetries = 3;
        options.CoreReceiveOptions.Enable = 0;
        TwServerOptions before;
        before.AssignMembers(options);
        gui::test::ScriptDialog({"!Ok"});
        TwServerOptionsDialog dialog(gui::Window(), options, local);
        ASSERT_EQ(dialog.Execute(), 1);
        EXPECT_TRUE(options.Equals(before));
        const FmxControl* core = dialog.GetControlList().Find(UString(u"!CoreProtocolProperties"), nullptr);
        ASSERT_NE(core, nullptr);
        EXPECT_EQ(core->IsHidden(), local);
    }
}

class ServerOptionsRunTest : public explorer_test::ServerTest {
protected:
    static std::string ServerName(const LocalDataViewRef& view) {
        TwServerOptions options;
        TwPropertySet::WriteValues(gui::Application::GetGlobalLock(), &options, view.object->getOptions());
        return binding::Narrow(options.EMailSendOptions.ServerName);
    }
};

TEST_F(ServerOptionsRunTest, OnlyTheSuperAdministratorsChangeIsStored) {
    GrantAdministrator("cara");
    const LocalDataViewRef ann = ViewAs("ann");
    ASSERT_NE(ann.object, nullptr);
    const std::string before = ServerName(ann);

    // An administrator who is not the server's super administrator: the
    // server refuses, we say why, nothing changes.
    const LocalDataViewRef cara = ViewAs("cara");
    ASSERT_NE(cara.object, nullptr);
    gui::test::ScriptDialog({"EMailSendOptions.Enable=1", "EMailSendOptions.ServerName=cara.example", "!Ok"});
    EXPECT_EQ(RunServerOptions(*cara.object, false), TwServerOptionsOutcome::kRefused);
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0].resId, TwServerOptionsDialog::kNotSuperAdministratorText);
    EXPECT_EQ(ServerName(ann), before);

    // A user is shown nothing.
    (void)gui::test::TakeDialogLog();
    const LocalDataViewRef bob = ViewAs("bob");
    ASSERT_NE(bob.object, nullptr);
    EXPECT_EQ(RunServerOptions(*bob.object, false), TwServerOptionsOutcome::kNoRight);
    EXPECT_TRUE(gui::test::TakeDialogLog().empty());

    // The super administrator's change is stored; OK without a change then
    // sends nothing.
    gui::test::ScriptDialog({"EMailSendOptions.Enable=1", "EMailSendOptions.ServerName=mail.example", "!Ok"});
    EXPECT_EQ(RunServerOptions(*ann.object, false), TwServerOptionsOutcome::kStored);
    EXPECT_EQ(ServerName(ann), "mail.example");
    gui::test::ScriptDialog({"!Ok"});
    EXPECT_EQ(RunServerOptions(*ann.object, false), TwServerOptionsOutcome::kUnchanged);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

}  // namespace

// The server dialog: which page a record shows, what OK writes back, the
// connection values refused before anything is stored, and a new server
// created against a real twserver.
#include "client/explorer/TwServerPropertyDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/explorer/TwServersExplorerComponent.h"
#include "client/options/TwOptions.h"
#include "client/session/TwServerConnection.h"
#include "client/session/TwClientSession.h"
#include "platform/gui/path_settings.h"
#include "rox/binding/remote_connection.h"
#include "tests/client/explorer/explorer_node_support.h"
#include "tests/client/explorer/explorer_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/server_with_users.h"
#include "tests/support/twserver_process.h"

namespace {

namespace fs = std::filesystem;
using binding::UString;
using explorer_test::AsNode;
using explorer_test::PlainNode;

// Gives each test a client of its own: configuration and storage both point into a scratch folder,
// so the settings a test writes and the session it opens never touch a real profile. A dialog is
// driven in one of two ways: a script queued before Execute plays the user, or LoadValues fills
// the fields so that a test can set and read them without running the dialog.
class ServerPropertyDialogTest : public explorer_test::DialogTest {
protected:
    // The folder has to exist before WriteClientSettings is called, because an ofstream creates a
    // file but not its directories.
    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        fs::create_directories(client());
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, client().string());
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, (client() / "data").string());
    }
    // The order matters: the session goes first, while the paths it works with still lead to the
    // scratch folder, and only then is the path table reset.
    void TearDown() override {
        TwClientSession::Release();
        gui::PathSettingsTable::Get().Reset();
        DialogTest::TearDown();
    }

    fs::path client() const { return scratch_.Path() / "client"; }
    // Replaces the whole file on each call, so settings from an earlier call are gone. Each
    // setting needs its own newline; an empty string leaves just the section header. The temporary
    // stream closes at the end of the statement, so the file is complete when the next dialog
    // reads it.
    void WriteClientSettings(const std::string& lines) {
        std::ofstream(client() / "tidewell.ini") << "[Client]\n" << lines;
    }

    test_support::TempFolder scratch_{"tw-server-dialog"};
};

// An empty url makes the record the local server, whose port is sharePort; for a remote record the
// port shown comes from the URL instead.
TwCalendarServerPath Record(const char16_t* url, uint16_t sharePort = 4243, bool share = false) {
    TwCalendarServerPath path;
    path.Name = u"Office";
    path.ServerURL = url;
    path.SharePort = sharePort;
    path.ShareCalendar = share ? 1 : 0;
    path.Login = u"ann";
    path.Password = u"pw";
    return path;
}

TEST_F(ServerPropertyDialogTest, ARecordShowsItsPageAndOkUnchangedWritesItBack) {
    // "host" and "fe80::2" are not loopback addresses; without this setting OK would be refused
    // for them with kClearTextText.
    WriteClientSettings("AllowClearTextRemote=true\n");
    const struct {
        const char* what;
        const char16_t* url;
        bool local;
        const char* server;
        const char* port;
    } kCases[] = {
        {"the local server", u"", true, nullptr, "5000"},
        {"host and port", u"rox://host:4711", false, "host", "4711"},
        {"loopback", u"rox://127.0.0.1:7117", false, "127.0.0.1", "7117"},
        // No port: the URL goes back without a colon.
        {"host alone", u"rox://host", false, "host", ""},
        // An IPv6 address shows without its brackets and goes back with them.
        {"IPv6 loopback", u"rox://[::1]:7117", false, "::1", "7117"},
        {"IPv6 alone", u"rox://[fe80::2]", false, "fe80::2", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        binding::Reference<PlainNode> node(new PlainNode("Office"));
        const TwCalendarServerPath stored = Record(c.url, 5000, true);
        gui::test::ScriptDialog({"!Ok"});
        TwServerPropertyDialog dialog(gui::Window(), stored, AsNode(node.get()));
        ASSERT_EQ(dialog.Execute(), 1);
        EXPECT_EQ(dialog.ShowsLocalPage(), c.local);
        const TwServerConnectionBlock& block = dialog.GetConnectionBlock();
        // The local page has no server field, so the window returned is empty and must be checked
        // before its text is read.
        EXPECT_EQ(block.GetServer().IsEmpty(), c.server == nullptr);
        if (c.server != nullptr) {
            EXPECT_EQ(block.GetServer().GetText(), c.server);
        }
        EXPECT_EQ(block.GetPort().GetText(), c.port);
        EXPECT_EQ(block.GetLogin().GetText(), "ann");
        EXPECT_EQ(block.GetSharing().IsEmpty(), !c.local);
        if (c.local) {
            EXPECT_TRUE(block.GetSharing().IsChecked());
        }

        // Applied to a fresh record, every value shown arrives.
        TwCalendarServerPath applied;
        dialog.ApplyToServerPath(applied);
        EXPECT_EQ(binding::Narrow(applied.ServerURL), binding::Narrow(stored.ServerURL));
        EXPECT_EQ(binding::Narrow(applied.Name), "Office");
        EXPECT_EQ(binding::Narrow(applied.Login), "ann");
        EXPECT_EQ(binding::Narrow(applied.Password), "pw");
        if (c.local) {
            EXPECT_EQ(applied.SharePort, 5000);
            EXPECT_EQ(applied.ShareCalendar, 1);
        }
        EXPECT_EQ(applied.Calendars.Count(), 0);  // only a new server looks its user up
        // Neither running the dialog nor applying its values writes to the node it was given.
        EXPECT_EQ(node->writes, 0);
    }
}

TEST_F(ServerPropertyDialogTest, ANewServerShowsTheRemotePageWithTwserversPort) {
    // Braces are needed: with parentheses, this line would declare a function taking a function
    // that returns a gui::Window.
    TwServerPropertyDialog dialog{gui::Window()};
    dialog.LoadValues();
    EXPECT_TRUE(dialog.IsNewServer());
    EXPECT_FALSE(dialog.ShowsLocalPage());
    EXPECT_EQ(dialog.GetWindow().GetText(), "New Server");
    const TwServerConnectionBlock& block = dialog.GetConnectionBlock();
    ASSERT_FALSE(block.GetServer().IsEmpty());
    EXPECT_EQ(block.GetServer().GetText(), "");
    EXPECT_EQ(block.GetPort().GetText(), "7117");
    EXPECT_EQ(block.GetLogin().GetText(), "");
    EXPECT_EQ(block.GetPassword().GetText(), "");
    EXPECT_EQ(binding::Narrow(dialog.GetGeneralBlock().GetText(u"!Type")), "Remote calendar server");
}

TEST_F(ServerPropertyDialogTest, BadConnectionValuesAreRefusedWithTheFocusOnTheField) {
    const struct {
        const char* what;
        const char16_t* url;
        const char* field;
        const char* value;
        uint16_t message;
        bool focusServer;  // else the port
    } kCases[] = {
        {"port above 65535", u"rox://127.0.0.1:7117", "!Port", "70000", TwServerPropertyDialog::kBadPortText, false},
        {"port zero", u"rox://127.0.0.1:7117", "!Port", "0", TwServerPropertyDialog::kBadPortText, false},
        {"port not a number", u"rox://127.0.0.1:7117", "!Port", "71a", TwServerPropertyDialog::kBadPortText, false},
        {"share port not a number", u"", "!Port", "x", TwServerPropertyDialog::kBadPortText, false},
        {"share port empty", u"", "!Port", "", TwServerPropertyDialog::kBadPortText, false},
        {"host with a colon", u"rox://127.0.0.1:7117", "!Server", "a:b", TwServerPropertyDialog::kBadHostText, true},
        {"host with a user", u"rox://127.0.0.1:7117", "!Server", "ann@host", TwServerPropertyDialog::kBadHostText,
         true},
        {"host with a blank", u"rox://127.0.0.1:7117", "!Server", "a b", TwServerPropertyDialog::kBadHostText, true},
        {"no host", u"rox://127.0.0.1:7117", "!Server", "", TwServerPropertyDialog::kBadHostText, true},
        {"another computer without clear text allowed", u"rox://127.0.0.1:7117", "!Server", "calendar.example",
         TwServerPropertyDialog::kClearTextText, true},
    };
    // No settings file is written in this test, so clear text to another computer stays
    // disallowed, which the last row relies on.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const TwCalendarServerPath stored = Record(c.url);
        TwServerPropertyDialog dialog(gui::Window(), stored, {});
        dialog.LoadValues();
        const TwServerConnectionBlock& block = dialog.GetConnectionBlock();
        // The window is a handle: setting text through this copy changes the dialog's own field.
        gui::Window field = std::string(c.field) == "!Port" ? block.GetPort() : block.GetServer();
        field.SetText(c.value);
        // Puts the focus elsewhere first, so that finding it on the field afterwards proves the
        // refusal moved it there.
        gui::test::MoveFocus(block.GetLogin());
        // Calls the OK handling directly instead of running the dialog, so the fields can still be
        // asked for the focus afterwards.
        dialog.HandleControl(UString(u"!Ok"));
        const auto boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1U);
        EXPECT_EQ(boxes[0].resId, c.message);
        EXPECT_TRUE(field.HasFocus());
    }
    // Run as a user would: nothing is stored.
    gui::test::ScriptDialog({"!Port=70000", "!Ok"});
    TwServerPropertyDialog dialog(gui::Window(), Record(u"rox://127.0.0.1:7117"), {});
    EXPECT_NE(dialog.Execute(), 1);
    EXPECT_EQ(gui::test::TakeMessageBoxLog().size(), 1U);
}

TEST_F(ServerPropertyDialogTest, SharingIsOfferedOnlyWhereTheSettingsAllowIt) {
    // The file is rewritten for each pass within the same test, so the second pass also shows that
    // a new dialog picks up the changed setting. Leaving the key out counts as not allowed.
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        WriteClientSettings(allowed ? "AllowCalendarSharing=true\n" : "");
        TwServerPropertyDialog dialog(gui::Window(), Record(u""), {});
        dialog.LoadValues();
        EXPECT_EQ(dialog.GetConnectionBlock().GetSharing().IsEnabled(), allowed);
    }
}

// Without LoadValues or Execute the fields were never filled. Applying them must leave the record
// alone, not overwrite its name, login and URL with blanks.
TEST_F(ServerPropertyDialogTest, ADialogNeverShownWritesNothing) {
    const TwCalendarServerPath stored = Record(u"rox://127.0.0.1:7117");
    TwServerPropertyDialog dialog(gui::Window(), stored, {});
    TwCalendarServerPath configured = stored;
    dialog.ApplyToServerPath(configured);
    EXPECT_EQ(binding::Narrow(configured.Name), "Office");
    EXPECT_EQ(binding::Narrow(configured.Login), "ann");
    EXPECT_EQ(binding::Narrow(configured.ServerURL), "rox://127.0.0.1:7117");
}

TEST_F(ServerPropertyDialogTest, ThePasswordFieldHidesItsText) {
    TwServerPropertyDialog dialog(gui::Window(), Record(u"rox://127.0.0.1:7117"), {});
    dialog.LoadValues();
    EXPECT_NE(dialog.GetConnectionBlock().GetPassword().GetStyle() & gui::kStylePassword, 0U);
}

// Adds a real twserver for each test, with its config and data folders beside the client's in the
// same scratch folder.
class CreateServerEntryTest : public ServerPropertyDialogTest {
protected:
    // This hides the base class's static function and gtest calls only this one, so the base
    // version has to be called by hand.
    static void SetUpTestSuite() {
        DialogTest::SetUpTestSuite();
        (void)binding::RemoteConnection::RegisterService();
    }
    // A fatal failure inside the helper only returns from the helper; the wrapper makes SetUp stop
    // as well, and gtest then skips the test body but still runs TearDown.
    void SetUp() override {
        ServerPropertyDialogTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(test_support::StartServerWithUsers(config(), data(), {"ann"}, server_));
    }
    // The client session is released before the server stops, so the server does not go away under
    // an open session. The pointer is checked because TearDown also runs after a failed start.
    void TearDown() override {
        ServerPropertyDialogTest::TearDown();
        if (server_) {
            EXPECT_EQ(server_->Stop(), 0) << server_->Output();
        }
    }

    fs::path config() const { return scratch_.Path() / "config"; }
    fs::path data() const { return scratch_.Path() / "data"; }

    // Destroyed before the base class's scratch_, so the process object is gone before the folder
    // it works in.
    std::unique_ptr<test_support::ServerProcess> server_;
};

TEST_F(CreateServerEntryTest, ANewServerIsAddedWithItsUsersCalendar) {
    TwCalendarServerPathList& servers = TwClientSession::Get().GetOptions().CalendarServers;
    // The new server is appended, so the old count is its index: with 1 entry before, it is found
    // at At(1).
    const uint16_t before = servers.Count();
    gui::test::ScriptDialog({"!Name=Team", "!Server=127.0.0.1", "!Port=" + server_->Port(), "!Login=ann",
                             "!Password=ann-secret", "!Ok"});
    UString uid;
    UString announced;
    ASSERT_TRUE(CreateServerEntry(uid, [&](const UString& child) { announced = child; }));
    ASSERT_EQ(servers.Count(), before + 1);
    const TwCalendarServerPath& added = *servers.At(before);
    EXPECT_EQ(added.Uid, uid);
    EXPECT_FALSE(uid.IsEmpty());
    // The callback gets the child's name, not the bare uid: for uid "abc" it hears "=abc".
    EXPECT_EQ(binding::Narrow(announced), "=" + binding::Narrow(uid));
    EXPECT_EQ(binding::Narrow(added.Name), "Team");
    EXPECT_EQ(binding::Narrow(added.ServerURL), "rox://127.0.0.1:" + server_->Port());
    EXPECT_EQ(binding::Narrow(added.Login), "ann");
    // The one calendar was found by logging in as ann while the entry was created; the dialog has
    // no field for it.
    ASSERT_EQ(added.Calendars.Count(), 1);
    EXPECT_EQ(added.Calendars.At(0)->ShowAlarms, 1);
    EXPECT_FALSE(added.Calendars.At(0)->CalendarUid.IsEmpty());
}

TEST_F(CreateServerEntryTest, CancelledAddsNothingAndAnUnknownLoginAddsNoCalendar) {
    TwCalendarServerPathList& servers = TwClientSession::Get().GetOptions().CalendarServers;
    const uint16_t before = servers.Count();
    gui::test::ScriptDialog({"!Name=Team", "!Server=127.0.0.1", "!Cancel"});
    // Preset so that the check below can tell "left untouched" from "cleared" after a cancel.
    UString uid(u"kept");
    EXPECT_FALSE(CreateServerEntry(uid));
    EXPECT_EQ(binding::Narrow(uid), "kept");
    EXPECT_EQ(servers.Count(), before);

    gui::test::ScriptDialog({"!Name=Team", "!Server=127.0.0.1", "!Port=" + server_->Port(), "!Login=nobody",
                             "!Password=x", "!Ok"});
    // A login the server does not know is no reason to refuse: the server is still added and its
    // uid returned, just without a calendar.
    ASSERT_TRUE(CreateServerEntry(uid));
    ASSERT_EQ(servers.Count(), before + 1);
    EXPECT_EQ(servers.At(before)->Uid, uid);
    EXPECT_EQ(servers.At(before)->Calendars.Count(), 0);
    (void)gui::test::TakeDialogLog();  // the login refused may ask again
}

// Goes through the node's command instead of calling CreateServerEntry, so it also covers what
// follows the dialog: listeners are told, the configuration is saved and the session's connections
// are updated.
TEST_F(CreateServerEntryTest, TheServersNodeAnnouncesAndSavesANewServer) {
    const binding::Reference<TwExplorerNode> node = explorer_test::MakeNode(
        TwServersExplorerComponent::GetStaticClassInfo(), ".component:tw/cmbview?serveruid");
    const binding::Reference<explorer_test::RecordingListener> listener(new explorer_test::RecordingListener());
    node->AddChangeListener(UString(u"NewChild"), binding::Reference<binding::XPropertyChangeListener>(listener.get()));
    // Taken before the command runs; only then does the file's existence afterwards prove that the
    // command saved it.
    const bool savedBefore = fs::exists(TwClientSession::GetConfigFilePath());
    gui::test::ScriptDialog({"!Name=Team", "!Server=127.0.0.1", "!Port=" + server_->Port(), "!Login=ann",
                             "!Password=ann-secret", "!Ok"});
    const binding::Reference<explorer_test::RecordingEnvironment> env(new explorer_test::RecordingEnvironment());
    explorer_test::RunCommand(*node, u"CreateServer", env);
    EXPECT_EQ(env->finished, std::vector<std::string>{"CreateServer"});
    const TwCalendarServerPathList& servers = TwClientSession::Get().GetOptions().CalendarServers;
    ASSERT_GT(servers.Count(), 0);
    // The count was asserted above zero because 0 - 1 cast to uint16_t would give index 65535.
    const UString uid = servers.At(static_cast<uint16_t>(servers.Count() - 1))->Uid;
    // The first "=" separates property and value, the second belongs to the child's name: uid
    // "abc" is heard as "NewChild==abc".
    EXPECT_EQ(listener->heard, std::vector<std::string>{"NewChild==" + binding::Narrow(uid)});
    EXPECT_FALSE(savedBefore);
    EXPECT_TRUE(fs::exists(TwClientSession::GetConfigFilePath()));
    // The session brought its connections up to date: the new server,
    // whose calendar shows reminders, has one.
    bool connected = false;
    // Connections are matched by uid, since name and URL need not be unique.
    for (const auto& connection : TwClientSession::Get().GetServerConnections()) {
        TwCalendarServerPath path;
        connection->GetServerPath(path);
        connected = connected || path.Uid == uid;
    }
    EXPECT_TRUE(connected);
}

}  // namespace

// The schedule root's dialog over the local calendar: its lists filled, the
// week settings stored and announced once, a time zone chosen again left
// alone, the in-trays listed by their folders (never the receiver's own)
// and the desktop shortcut; without a default server only what needs none.
#include "client/explorer/TwRootPropertyDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/frame/TwApplicationDispatcher.h"
#include "client/options/TwEnvironmentListener.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "core/dataview/TwFormatManager.h"
#include "platform/gui/list_entry_data.h"
#include "platform/gui/path_settings.h"
#include "platform/mail/mail_anchor.h"
#include "platform/mail/mail_system.h"
#include "tests/client/explorer/explorer_test_support.h"
#include "tests/client/session/client_folder_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using binding::UString;
using explorer_test::AsNode;
using explorer_test::PlainNode;

// Counts the changes an environment is told of.
class Counter final : public TwEnvironmentListener {
public:
    // Left empty so that the count covers EnvironmentChanged alone. Counting both calls would
    // spoil the expectation of exactly one for each change.
    void EnvironmentChanging() override {}
    void EnvironmentChanged() override { ++changed; }
    int changed = 0;
};

// Each test runs in a temporary client folder with two in-trays, a desktop folder of its own and a
// third in-tray published for the receiver. The tests drive the dialog in two ways: by Execute
// with a script, or by calling CreateWindows, LoadValues and StoreValues by hand to look at the
// controls in between.
class RootPropertyDialogTest : public explorer_test::DialogTest {
protected:
    void SetUp() override {
        // A fatal failure inside a called function returns from that function alone. The wrapper
        // ends SetUp as well, so nothing below runs without the client folder.
        ASSERT_NO_FATAL_FAILURE(test_support::UseClientFolder(folder_));
        ASSERT_TRUE(explorer_test::CopyDefaultZones(folder_.Text()));
        // The desktop is moved into the temporary folder, so the shortcut tests write and delete
        // there and leave the real desktop of whoever runs them alone.
        gui::PathSettingsTable::Get().SetPath(gui::kPathDesktop, folder_.In("desktop"));
        mail::RegisterMailServices();
        for (const char* box : {"work", "home"}) {
            // A Maildir consists of these three subfolders. create_directories also makes the
            // missing parents, so the box folders themselves need no separate step.
            for (const char* sub : {"new", "cur", "tmp"}) fs::create_directories(fs::path(Maildir(box)) / sub);
        }
        // The stream is a temporary, so it is flushed and closed at the end of the statement and
        // the file is complete before a test starts the session. The paths are separated by ";"
        // and their order, work then home, is the order the list shows.
        std::ofstream(folder_.In("tidewell.ini"))
            << "[Client]\nMailInTrays=" << Maildir("work") << ";" << Maildir("home") << "\n";
        // The receiver's own working folder, published by the receiver.
        ASSERT_TRUE(mail::PublishInTray(binding::Wide("file://" + folder_.In("receiver")), UString(u"TwMurkReceiver")));
    }
    void TearDown() override {
        // The environment belongs to the session's options, so the listener has to come off before
        // the session is released below. The pointer is null in tests that never called Listen.
        if (environment_ != nullptr) environment_->RemoveListener(&counter_);
        // The published in-trays are withdrawn while the mail services are still registered. They
        // include the receiver's, which SetUp published itself.
        for (const std::string& url : {Url("work"), Url("home"), "file://" + folder_.In("receiver")}) {
            mail::WithdrawContent(binding::Wide(url));
        }
        mail::UnregisterMailServices();
        TwClientSession::Release();
        DeleteFormatManager();
        // The path table is shared by the whole process, so the changed desktop path would
        // otherwise reach tests that run later.
        gui::PathSettingsTable::Get().Reset();
        DialogTest::TearDown();
    }

    std::string Maildir(const char* name) const { return folder_.In(std::string("mail/") + name); }
    // This is the form in which the options store an in-tray and in which the list keeps it as
    // entry data. The visible entry is just the last folder name, such as "work".
    std::string Url(const char* name) const { return "file://" + Maildir(name); }

    // An environment that hears every change to all of them.
    void Listen() {
        // The options own the appended entry. The pointer is kept so that TearDown can take the
        // listener off again.
        environment_ = TwClientSession::Get().GetOptions().Environments.Append();
        ASSERT_NE(environment_, nullptr);
        environment_->AddListener(&counter_);
    }

    // Copies the visible texts in list order, so a comparison also catches an entry too many or
    // one out of place.
    std::vector<std::string> Entries(const gui::ListBox& list) {
        std::vector<std::string> out;
        for (uint16_t i = 0; i < list.GetEntryCount(); ++i) out.push_back(list.GetEntry(i));
        return out;
    }
    std::vector<std::string> StoredInTrays() {
        const TwValueList& urls = TwClientSession::Get().GetOptions().EMailReceiveOptions.Intrays;
        std::vector<std::string> out;
        // The list hands out untyped pointers, and the cast is right because its entries are
        // UString objects.
        for (uint16_t i = 0; i < urls.Count(); ++i) out.push_back(binding::Narrow(*static_cast<const UString*>(urls[i])));
        return out;
    }

    test_support::TempFolder folder_{"tw-root-dialog"};
    Counter counter_;
    TwEnvironmentOptions* environment_ = nullptr;
};

TEST_F(RootPropertyDialogTest, TheListsAreFilledAndShowTheConfiguration) {
    TwOptions& options = TwClientSession::Get().GetOptions();
    // The stored form puts the short code first and the place in brackets. The list shows the same
    // zone as "Europe/Berlin (CET)", so loading has to translate between the two.
    options.TimeZoneUid = u"CET(Europe/Berlin)";
    // Code 7 has to select "Sunday" and, on the next line, code 2 "First full week". The checks
    // compare the names shown, so an index that is off by one would be noticed.
    options.FirstWeekDay = 7;
    options.WeekCountStart = 2;
    binding::Reference<PlainNode> node(new PlainNode("Calendar"));
    TwRootPropertyDialog dialog(gui::Window(), AsNode(node.get()));
    ASSERT_TRUE(dialog.IsSound());
    // A fatal check: without a data view the zone and week lists stay empty, and the expectations
    // below would fail for a reason of no interest here.
    ASSERT_NE(dialog.GetDataView().object, nullptr);
    // The controls have to exist before LoadValues can fill them. Execute is not used because the
    // test looks at the loaded controls and presses no button.
    dialog.GetTopControl().CreateWindows();
    dialog.LoadValues();
    TwGlobalSettingsBlock& block = dialog.GetSettingsBlock();
    // The zones come from the default zone file that SetUp copied. A lower bound is used so that
    // the test does not depend on the exact number.
    EXPECT_GT(block.GetTimeZoneList().GetEntryCount(), 3);
    EXPECT_EQ(block.GetTimeZoneList().GetSelectEntry(), "Europe/Berlin (CET)");
    EXPECT_EQ(block.GetFirstWeekDayList().GetEntryCount(), 7);
    EXPECT_EQ(block.GetFirstWeekDayList().GetSelectEntry(), "Sunday");
    EXPECT_EQ(block.GetWeekCountStartList().GetEntryCount(), 3);
    EXPECT_EQ(block.GetWeekCountStartList().GetSelectEntry(), "First full week");
    EXPECT_EQ(dialog.GetGeneralBlock().GetName(), UString(u"Calendar"));
    EXPECT_EQ(binding::Narrow(dialog.GetGeneralBlock().GetText(u"!Type")), "Calendar");
    // The receiver's own folder is never offered.
    EXPECT_EQ(Entries(block.GetInTrayList()), (std::vector<std::string>{"work", "home"}));
}

// Mail in needs no outgoing server: a session started with MailInTrays and
// no SmtpServer offers the in-trays all the same.
TEST_F(RootPropertyDialogTest, InTraysAreOfferedWithoutAnOutgoingServer) {
    // SetUp registered the services for the other tests. They are taken away here so that the
    // session itself has to bring the in-trays in from the configured paths.
    mail::UnregisterMailServices();
    EXPECT_FALSE(TwClientSession::Get().StartMail());  // nothing to send with
    binding::Reference<PlainNode> node(new PlainNode("Calendar"));
    TwRootPropertyDialog dialog(gui::Window(), AsNode(node.get()));
    dialog.GetTopControl().CreateWindows();
    dialog.LoadValues();
    EXPECT_EQ(Entries(dialog.GetSettingsBlock().GetInTrayList()), (std::vector<std::string>{"work", "home"}));
}

// A schedule nobody named yet shows in the tree as "Schedule": its dialog
// offers that name, and OK keeps it without asking for one.
TEST_F(RootPropertyDialogTest, AnUnnamedScheduleOffersTheNameTheTreeShows) {
    // The node starts with an empty title, so the name in the dialog has to come from the fallback
    // and not from the node.
    binding::Reference<PlainNode> node(new PlainNode(""));
    (void)gui::test::TakeMessageBoxLog();
    gui::test::ScriptDialog({"!Ok"});
    TwRootPropertyDialog dialog(gui::Window(), AsNode(node.get()));
    // A result of 1 means that the dialog was closed with OK.
    ASSERT_EQ(dialog.Execute(), 1);
    EXPECT_EQ(dialog.GetGeneralBlock().GetName(), UString(u"Schedule"));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    binding::UString title;
    // The offered name was also written to the node on OK, so the title that was empty at the
    // start now holds it.
    ASSERT_TRUE(node->GetPropertyValue(UString(u"Title")).GetString(title));
    EXPECT_EQ(title, UString(u"Schedule"));
}

TEST_F(RootPropertyDialogTest, OnlyTheWeekCountStartChangedStoresBothAndTellsEveryEnvironmentOnce) {
    ASSERT_NO_FATAL_FAILURE(Listen());
    TwOptions& options = TwClientSession::Get().GetOptions();
    options.TimeZoneUid = u"CET(Europe/Berlin)";
    options.FirstWeekDay = 1;
    options.WeekCountStart = 1;
    binding::Reference<PlainNode> node(new PlainNode("Calendar"));
    // The script picks the zone that is already set and changes the week count start from 1 to 0.
    // One setting is thus chosen again and one really changes.
    gui::test::ScriptDialog({"!TimeZoneUid=Europe/Berlin (CET)", "!WeekCountStart=Starts on January 1", "!Ok"});
    TwRootPropertyDialog dialog(gui::Window(), AsNode(node.get()));
    ASSERT_EQ(dialog.Execute(), 1);
    EXPECT_EQ(options.FirstWeekDay, 1);
    EXPECT_EQ(options.WeekCountStart, 0);
    // Both week values are stored, yet the environment hears of it once, so the notice goes out
    // after the pair and not after each value.
    EXPECT_EQ(counter_.changed, 1);
    EXPECT_EQ(binding::Narrow(options.TimeZoneUid), "CET(Europe/Berlin)");
    // The name was not edited, so OK must not write it back to the node.
    EXPECT_EQ(node->writes, 0);

    // The same values again: nothing is told.
    gui::test::ScriptDialog({"!Ok"});
    // The second dialog loads the values just stored and is confirmed untouched. The count stays
    // at 1 because storing compares with what is already set.
    TwRootPropertyDialog again(gui::Window(), AsNode(node.get()));
    ASSERT_EQ(again.Execute(), 1);
    EXPECT_EQ(counter_.changed, 1);
    EXPECT_EQ(options.WeekCountStart, 0);

    // Another zone is taken.
    gui::test::ScriptDialog({"!TimeZoneUid=Europe/Lisbon (WET)", "!Ok"});
    TwRootPropertyDialog zone(gui::Window(), AsNode(node.get()));
    ASSERT_EQ(zone.Execute(), 1);
    EXPECT_EQ(binding::Narrow(options.TimeZoneUid), "WET(Europe/Lisbon)");
}

TEST_F(RootPropertyDialogTest, ANameTheTableDoesNotHoldKeepsTheStoredCode) {
    TwOptions& options = TwClientSession::Get().GetOptions();
    options.FirstWeekDay = 3;
    options.WeekCountStart = 2;
    binding::Reference<PlainNode> node(new PlainNode("Calendar"));
    TwRootPropertyDialog dialog(gui::Window(), AsNode(node.get()));
    dialog.GetTopControl().CreateWindows();
    dialog.LoadValues();
    // With nothing selected there is no name to look up. Storing then has to leave the old codes 3
    // and 2 alone and not write a default in their place.
    dialog.GetSettingsBlock().GetFirstWeekDayList().SetNoSelection();
    dialog.GetSettingsBlock().GetWeekCountStartList().SetNoSelection();
    dialog.StoreValues();
    EXPECT_EQ(options.FirstWeekDay, 3);
    EXPECT_EQ(options.WeekCountStart, 2);
}

TEST_F(RootPropertyDialogTest, InTraysAreStoredByTheirFoldersURLs) {
    TwOptions& options = TwClientSession::Get().GetOptions();
    // Mail in is off and nothing is stored, so the selection seen later can only come from
    // switching the box on.
    options.EMailReceiveOptions.Enable = 0;
    options.EMailReceiveOptions.Intrays.Clear();
    binding::Reference<PlainNode> node(new PlainNode("Calendar"));
    {
        TwRootPropertyDialog dialog(gui::Window(), AsNode(node.get()));
        dialog.GetTopControl().CreateWindows();
        dialog.LoadValues();
        TwGlobalSettingsBlock& block = dialog.GetSettingsBlock();
        // While the box is off, the list is filled but cannot be used, and loading selects nothing
        // in it.
        EXPECT_FALSE(block.GetInTrayList().IsEnabled());
        EXPECT_EQ(block.GetInTrayList().GetSelectEntryCount(), 0);
        // Enabled with none selected, the first is.
        ASSERT_EQ(gui::test::SetByName(dialog.GetWindow(), "!EnableIntrays", "1"), "");
        EXPECT_TRUE(block.GetInTrayList().IsEnabled());
        EXPECT_EQ(block.GetInTrayList().GetSelectEntry(), "work");
        // The entry data is what gets stored. The visible text is the folder name alone and could
        // be the same for two different in-trays.
        EXPECT_EQ(gui::GetListEntryData(block.GetInTrayList(), 1), Url("home"));
        // Selecting a second entry adds to the selection. "work" was chosen by switching the box
        // on, so both in-trays are selected when the values are stored.
        block.GetInTrayList().SelectEntryPos(1);
        dialog.StoreValues();
    }
    EXPECT_EQ(options.EMailReceiveOptions.Enable, 1);
    // From the last selected to the first.
    EXPECT_EQ(StoredInTrays(), (std::vector<std::string>{Url("home"), Url("work")}));

    // Shown again: both selected, as stored.
    TwRootPropertyDialog dialog(gui::Window(), AsNode(node.get()));
    dialog.GetTopControl().CreateWindows();
    dialog.LoadValues();
    // The stored order is the reverse of the list order, which must not matter when the entries
    // are found again by their URLs.
    EXPECT_EQ(dialog.GetSettingsBlock().GetInTrayList().GetSelectEntryCount(), 2);
}

// Switched on with none stored, the dialog shows none chosen: an in-tray it
// showed as chosen would not be read, nor stored unless OK is pressed.
TEST_F(RootPropertyDialogTest, SwitchedOnWithNoneStoredShowsNoneChosen) {
    TwOptions& options = TwClientSession::Get().GetOptions();
    options.EMailReceiveOptions.Enable = 1;
    options.EMailReceiveOptions.Intrays.Clear();
    binding::Reference<PlainNode> node(new PlainNode("Calendar"));
    TwRootPropertyDialog dialog(gui::Window(), AsNode(node.get()));
    dialog.GetTopControl().CreateWindows();
    dialog.LoadValues();
    TwGlobalSettingsBlock& block = dialog.GetSettingsBlock();
    // Loading an enabled box also enables the list but leaves the selection empty. The automatic
    // choice of the first entry belongs to the act of switching the box on.
    EXPECT_TRUE(block.GetEnableInTraysBox().IsChecked());
    EXPECT_TRUE(block.GetInTrayList().IsEnabled());
    EXPECT_EQ(block.GetInTrayList().GetSelectEntryCount(), 0);
    // StoreValues is called directly, so the check made on OK is not part of this test. Storing
    // must neither choose an in-tray nor switch mail in off by itself.
    dialog.StoreValues();
    EXPECT_EQ(options.EMailReceiveOptions.Enable, 1);
    EXPECT_EQ(StoredInTrays(), std::vector<std::string>{});
}

// OK with invitations looked for in no in-tray is refused with a box and
// the dialog stays, so mail in is never stored as on with nothing to read;
// the in-tray chosen then is stored.
TEST_F(RootPropertyDialogTest, OkWithMailInOnAndNoInTrayChosenIsRefusedWithABox) {
    TwOptions& options = TwClientSession::Get().GetOptions();
    options.EMailReceiveOptions.Enable = 1;
    options.EMailReceiveOptions.Intrays.Clear();
    binding::Reference<PlainNode> node(new PlainNode("Calendar"));
    (void)gui::test::TakeMessageBoxLog();
    (void)gui::test::TakeDialogLog();
    // Two scripts serve one Execute. The first OK is refused and the dialog stays open, then the
    // second script picks "home" and confirms again.
    gui::test::ScriptDialog({"!Ok"});
    gui::test::ScriptDialog({"!Intrays=home", "!Ok"});
    TwRootPropertyDialog dialog(gui::Window(), AsNode(node.get()));
    ASSERT_EQ(dialog.Execute(), 1);
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwRootPropertyDialog::kNoInTrayText);
    EXPECT_NE(boxes[0].text.find("No in-tray is chosen"), std::string::npos) << boxes[0].text;
    // No script left over shows that the dialog really went on after the box and used the second
    // one.
    EXPECT_EQ(gui::test::GetUnusedScripts(), 0u);
    EXPECT_EQ(options.EMailReceiveOptions.Enable, 1);
    EXPECT_EQ(StoredInTrays(), std::vector<std::string>{Url("home")});

    // Switched off, none chosen is fine.
    gui::test::ScriptDialog({"!EnableIntrays=0", "!Ok"});
    // A new dialog over the options just stored. Switching mail in off has to get past the check
    // on OK without a box.
    TwRootPropertyDialog off(gui::Window(), AsNode(node.get()));
    ASSERT_EQ(off.Execute(), 1);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    EXPECT_EQ(options.EMailReceiveOptions.Enable, 0);
}

TEST_F(RootPropertyDialogTest, ABlockNeverLoadedStoresNothing) {
    TwOptions& options = TwClientSession::Get().GetOptions();
    options.EMailReceiveOptions.Enable = 1;
    // Insert takes the address of the string, so the URL needs a variable of its own.
    const UString url = binding::Wide(Url("work"));
    (void)options.EMailReceiveOptions.Intrays.Insert(0, &url);
    // The block stands alone, without a dialog and without a load. Its untouched controls say
    // "off" and "nothing chosen", and storing them would wipe the values set above.
    TwGlobalSettingsBlock block;
    block.Store();
    EXPECT_EQ(options.EMailReceiveOptions.Enable, 1);
    EXPECT_EQ(StoredInTrays(), std::vector<std::string>{Url("work")});
}

TEST_F(RootPropertyDialogTest, TheShortcutBoxWritesAndDeletesTheShortcutFile) {
    binding::Reference<PlainNode> node(new PlainNode("Calendar"));
    const fs::path shortcut = fs::path(folder_.In("desktop")) / "Tidewell.url";
    // The file must be missing at first, or its presence after the first dialog would prove
    // nothing.
    ASSERT_FALSE(fs::exists(shortcut));
    gui::test::ScriptDialog({"!EXPL_COMP_PROP_PROP_LateInit=1", "!Ok"});
    TwRootPropertyDialog on(gui::Window(), AsNode(node.get()));
    ASSERT_EQ(on.Execute(), 1);
    EXPECT_TRUE(fs::exists(shortcut));

    // The second dialog finds the shortcut in place. Confirming with the box cleared has to delete
    // the file and not just leave it unwritten.
    gui::test::ScriptDialog({"!EXPL_COMP_PROP_PROP_LateInit=0", "!Ok"});
    TwRootPropertyDialog off(gui::Window(), AsNode(node.get()));
    ASSERT_EQ(off.Execute(), 1);
    EXPECT_FALSE(fs::exists(shortcut));
}

TEST_F(RootPropertyDialogTest, WithoutADefaultServerOnlyInTraysAndTheShortcutAreStored) {
    // The listener is added first so that a notice sent by mistake further down would be counted.
    ASSERT_NO_FATAL_FAILURE(Listen());
    TwOptions& options = TwClientSession::Get().GetOptions();
    // With the default server gone, the dialog gets no data view, as the null check below
    // confirms. The settings that depend on that server then have to be left alone.
    options.RemoveCalendarServer(UString());
    options.FirstWeekDay = 1;
    options.WeekCountStart = 1;
    options.EMailReceiveOptions.Enable = 0;
    binding::Reference<PlainNode> node(new PlainNode("Calendar"));
    TwRootPropertyDialog dialog(gui::Window(), AsNode(node.get()));
    EXPECT_EQ(dialog.GetDataView().object, nullptr);
    dialog.GetTopControl().CreateWindows();
    dialog.LoadValues();
    TwGlobalSettingsBlock& block = dialog.GetSettingsBlock();
    // The zones are not offered at all without the server, so there is no entry a user could
    // choose by mistake.
    EXPECT_EQ(block.GetTimeZoneList().GetEntryCount(), 0);
    // The first weekday is changed on purpose although it cannot be stored. The option has to stay
    // at 1 and no environment may be told.
    block.GetFirstWeekDayList().SelectEntry("Friday");
    // In-trays and the shortcut need no server, so these two changes have to be stored in the same
    // call that skips the week settings. Switching the box on selects "work", the first entry.
    ASSERT_EQ(gui::test::SetByName(dialog.GetWindow(), "!EnableIntrays", "1"), "");
    block.GetShortcutBox().SetChecked(true);
    dialog.StoreValues();
    EXPECT_EQ(options.FirstWeekDay, 1);
    EXPECT_EQ(counter_.changed, 0);
    EXPECT_EQ(options.EMailReceiveOptions.Enable, 1);
    EXPECT_EQ(StoredInTrays(), (std::vector<std::string>{Url("work")}));
    EXPECT_TRUE(TwApplicationDispatcher::HasDesktopShortcut());
}

}  // namespace

// A frame's window commands over the local calendar in a configuration
// folder of the test's own: the handheld settings dialog (offered only with
// the conduit library), the import of a file chosen by the user into the
// user's own calendar, and the state menus show for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/forms/TwControlFactory.h"
#include "client/frame/TwCommandMenuBar.h"
#include "client/frame/TwOnlineDispatcher.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwServerConnection.h"
#include "core/dataview/TwFormatManager.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "frame_tree_support.h"
#include "platform/gui/menu.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/osl/module.h"
#include "platform/rc/resource_source.h"
#include "platform/tools/resource_manager.h"
#include "tests/client/session/client_folder_support.h"
#include "tests/support/test_support.h"

namespace {

using binding::Narrow;
using binding::UString;

// Runs a frame's commands against a temporary client folder and reads the outcome from the
// session, the files and the GUI's test logs. Answers for a dialog are queued before the command
// that opens it, and taking a log also empties it, so each check sees only what happened since the
// last take. The session is shared by the whole process, so TearDown releases it after the frame
// that uses its server connection.
class FrameCommandsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
        RegisterFormControlCreators();
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(test_support::UseClientFolder(folder_));
        (void)gui::test::TakeMessageBoxLog();
        (void)gui::test::TakeDialogLog();
        (void)gui::test::TakeFileDialogLog();
        environment_.Name = u"Events";
    }
    void TearDown() override {
        // The root was built on the session's default server connection, so it has to go before
        // the session is released.
        root_.reset();
        // The settings test ends with saves still failing, which would otherwise carry over into
        // later tests.
        TwClientSession::FailSavesForTest(false);
        TwClientSession::Release();
        DeleteFormatManager();
        gui::PathSettingsTable::Get().Reset();
        osl::SetModuleFolder("");
    }

    // A root frame over the configured local calendar.
    frame_test::FakeRoot& OpenRoot() {
        root_ = std::make_unique<frame_test::FakeRoot>(environment_,
                                                       TwClientSession::Get().GetDefaultServerConnection());
        return *root_;
    }
    // Runs a new query each time, so tests compare with an earlier count instead of assuming how
    // many events the calendar starts with. OpenRoot must have been called, since root_ is used
    // unchecked.
    size_t CountEvents() {
        TwPropertySetUpdateList found;
        root_->GetLocalDataView().object->query(found, UString(u"Client.Rights.Events"), UString(),
                                                TwPropertySetQuery(), TwPropertyNameList());
        return found.Count();
    }
    std::string WriteFile(const std::string& name, const std::string& text) {
        const std::string path = folder_.In(name);
        // The temporary stream closes at the end of this statement, so the text is written out
        // before an import opens the path.
        std::ofstream(path) << text;
        return path;
    }

    // Declared first and so destroyed last, after the root that works on files in it.
    test_support::TempFolder folder_{"tw_frame_commands"};
    TwEnvironmentOptions environment_;
    std::unique_ptr<frame_test::FakeRoot> root_;
};

TEST_F(FrameCommandsTest, HandheldSettingsAreOfferedOnlyWithTheConduitLibrary) {
    frame_test::FakeRoot& root = OpenRoot();
    const TwDispatchRequest request{UString(TwFrame::kConfigureHandheld)};
    EXPECT_EQ(root.GetWindowProvider().QueryDispatch(request), &root);
    // The frame and the request stay the same, and only the module folder changes. The answer
    // turning from the root to null shows that the library is looked for at each query, not once
    // at startup.
    osl::SetModuleFolder(folder_.Text());  // no conduit there
    EXPECT_EQ(root.GetWindowProvider().QueryDispatch(request), nullptr);
}

TEST_F(FrameCommandsTest, HandheldSettingsSavedAndTheListenerRestartedOnOkOnly) {
    frame_test::FakeRoot& root = OpenRoot();
    const std::string config = TwClientSession::GetConfigFilePath();
    // With the file gone, its existence after a command proves that this command saved.
    std::filesystem::remove(config);

    // Entries with a name fill in a field and the one with an exclamation mark ends the dialog.
    // The port is typed before the cancel, so the checks show that typed values are thrown away.
    gui::test::ScriptDialog({"Port=/tmp/handheld-port", "!Cancel"});
    root.Execute(TwFrame::kConfigureHandheld);
    EXPECT_FALSE(std::filesystem::exists(config));
    EXPECT_NE(Narrow(TwClientSession::Get().GetOptions().HandheldSyncOptions.Port), "/tmp/handheld-port");

    gui::test::ScriptDialog({"Port=/tmp/handheld-port", "User=ann", "!Ok"});
    root.Execute(TwFrame::kConfigureHandheld);
    EXPECT_TRUE(std::filesystem::exists(config));
    TwSessionServices& services = TwClientSession::Get().GetServices();
    // The services keep the options the listener was last started with, so the new port and user
    // here mean that it was restarted with them.
    ASSERT_TRUE(services.listenerOptions);
    EXPECT_EQ(Narrow(services.listenerOptions->Port), "/tmp/handheld-port");
    EXPECT_EQ(Narrow(services.listenerOptions->User), "ann");
    const auto dialogs = gui::test::TakeDialogLog();
    ASSERT_EQ(dialogs.size(), 2u);
    // Both dialogs are in the log in order: 0 is the outcome of Cancel, 1 that of Ok.
    EXPECT_EQ(dialogs[0].outcome, "ended 0");
    EXPECT_EQ(dialogs[1].outcome, "ended 1");
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    // A save that fails is shown.
    TwClientSession::FailSavesForTest(true);
    gui::test::ScriptDialog({"User=bob", "!Ok"});
    root.Execute(TwFrame::kConfigureHandheld);
    const auto boxes = gui::test::TakeMessageBoxLog();
    // The log was emptied just above, so the one box comes from the failed save.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwFrame::kHandheldSaveFailed);
}

TEST_F(FrameCommandsTest, ImportAddsEventsToTheUsersOwnCalendarOnly) {
    frame_test::FakeRoot& root = OpenRoot();
    ASSERT_NE(root.GetLocalDataView().object, nullptr);
    const size_t before = CountEvents();

    // Cancelled: nothing.
    root.Execute(TwFrame::kImport);
    // No answer was queued for the file dialog, which counts as a cancel.
    EXPECT_EQ(CountEvents(), before);

    // Of the three records, the middle one names another user, so two are imported and one is left
    // out, the numbers the message must give.
    const std::string file = WriteFile("two.txt",
                                       "Begin:Events\nTitle:first\nEnd:Events\n"
                                       "Begin;user=someone:Events\nTitle:elsewhere\nEnd:Events\n"
                                       "Begin:Events\nTitle:second\nEnd:Events\n");
    gui::test::AnswerFileDialog(file);
    root.Execute(TwFrame::kImport);
    EXPECT_EQ(CountEvents(), before + 2);  // the record for another calendar is skipped
    auto told = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text,
              "Imported: 2 items.\n\nLeft out:\n1 record of the file was left out: not an event or task of this "
              "calendar");

    // The user does choose a file here, but it does not exist, so the failure comes from opening
    // it and not from the dialog.
    gui::test::AnswerFileDialog(folder_.In("missing.txt"));
    root.Execute(TwFrame::kImport);
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwFrame::kImportOpenFailed);
    const auto dialogs = gui::test::TakeFileDialogLog();
    // This log was not taken in between, so it covers all three imports: the cancelled one,
    // two.txt and missing.txt.
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[0].style, 64u);
    EXPECT_EQ(CountEvents(), before + 2);
}

TEST_F(FrameCommandsTest, MenusShowTheOnlineCommandDisabledAndTheFramesCommandsEnabled) {
    rc::ResourceSource source;
    ASSERT_TRUE(source.AddText("menus.txt", R"(
menu 304 {
    item 1 "Online" ".rox:tw/online"
    item 2 "Import" ".rox:tw/import"
    item 3 "Title" ".rox:Title"
}
)"));
    std::string why;
    const std::unique_ptr<tools::ResourceManager> resources =
        tools::ResourceManager::FromBytes(source.Build(why), "menus.res", 0);
    ASSERT_NE(resources, nullptr) << why;
    TwResId id(304);
    // The id only points to the manager. resources is declared before the menu bar and so outlives
    // it.
    id.manager = resources.get();
    frame_test::FakeRoot& root = OpenRoot();
    TwCommandMenuBar bar(id);
    bar.Bind(&root.GetWindowProvider());
    // No dispatcher in the window's chain answers the online command, and an unanswered item is
    // disabled. The frame answers the other two.
    EXPECT_FALSE(bar.GetMenu().IsItemEnabled(1));
    EXPECT_TRUE(bar.GetMenu().IsItemEnabled(2));
    EXPECT_TRUE(bar.GetMenu().IsItemEnabled(3));
    // Lets go of the provider, which belongs to the root, while both the bar and the root still
    // exist.
    bar.Bind(nullptr);
}

}  // namespace

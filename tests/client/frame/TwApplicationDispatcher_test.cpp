// The application's command target: what it answers, component URLs and
// ".rox:tw/newwindow" in new windows, the quit (in a process of its own:
// after it no event runs) and the desktop shortcut.
#include "client/frame/TwApplicationDispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/frame/TwTaskWindow.h"
#include "platform/gui/application.h"
#include "standalone_window_fixture.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;
namespace fs = std::filesystem;

// Binary mode keeps line ends as they are on disk, so the exact-text comparison in the shortcut
// test holds byte for byte. A file that can't be opened yields an empty string, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Looks both up and down from the window, so it works whatever frame set is shown. A missing main
// frame or one with no component gives an empty URL, so a comparison fails cleanly instead of
// crashing on null.
UString MainURL(TwStandaloneWindow& window) {
    const TwFrame* main = window.FindFrame(TwFrame::kMainFrame, TwFrame::kFindInAncestors | TwFrame::kFindInChildren);
    return main != nullptr && main->GetComponent() != nullptr ? main->GetComponent()->GetURL() : UString();
}

// Adds a private desktop folder and process-based death tests to the standalone window fixture,
// whose event sources and storage folder the tests use directly.
class TwApplicationDispatcherTest : public frame_test::StandaloneWindowFixture {
protected:
    // This static hides the base's function of the same name, so the base must be called by hand
    // or its suite setup would be skipped.
    static void SetUpTestSuite() {
        frame_test::StandaloneWindowFixture::SetUpTestSuite();
        // In this style the death test child starts the test binary afresh and runs the test again
        // up to its EXPECT_EXIT, instead of continuing in a bare fork of a process that may have
        // threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    // The base goes first; then storage and desktop paths are turned to temporary folders, so no
    // test writes to the real desktop. The "Desktop" subfolder is only named here, not made: the
    // shortcut test checks who creates it.
    void SetUp() override {
        frame_test::StandaloneWindowFixture::SetUp();
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, folder.Text());
        gui::PathSettingsTable::Get().SetPath(gui::kPathDesktop, desktop.In("Desktop"));
    }
    // GoogleTest builds a new fixture object for each test, so each one starts with an empty
    // folder of its own.
    test_support::TempFolder desktop{"twdesktop"};
};

TEST_F(TwApplicationDispatcherTest, AnswersQuitOpenAndRegisteredComponentsOnly) {
    TwApplicationDispatcher& dispatcher = TwApplicationDispatcher::Get();
    // The table pairs near misses with hits: "quitx" shows that a command is compared whole and
    // not by prefix, and "cmbview?n=1" that the arguments after the question mark don't hinder the
    // lookup of a registered component.
    const struct {
        const char16_t* url;
        bool answered;
    } kCases[] = {
        {u".rox:tw/quit", true},
        {u".rox:tw/open", true},
        {u".component:tw/cmbview?n=1", true},
        {u".rox:tw/x", false},
        {u".rox:tw/quitx", false},
        {u".component:tw/nosuch", false},
    };
    for (const auto& c : kCases) {
        // The comparison is with the dispatcher's own address, so a false row accepts null and
        // would equally accept some other answering dispatcher.
        const TwDispatchRequest request{UString(c.url)};
        EXPECT_EQ(dispatcher.QueryDispatch(request) == &dispatcher, c.answered) << binding::Narrow(UString(c.url));
    }
    // The same URL was answered in the table above; only the target differs, so a null answer here
    // comes from the target alone.
    TwDispatchRequest aimed{UString(u".rox:tw/open")};
    aimed.Target = u"task";
    EXPECT_EQ(dispatcher.QueryDispatch(aimed), nullptr) << "a frame's own request is the frame's";
    dispatcher.Execute(u".rox:tw/open");  // nothing at this level
    dispatcher.Execute(u".component:tw/nosuch");
    // Neither an accepted command with nothing to do nor an unknown component may leave a window
    // behind.
    EXPECT_TRUE(TwStandaloneWindow::GetOpenWindows().empty());
}

TEST_F(TwApplicationDispatcherTest, AComponentURLOpensANewWindowAndNewWindowCopiesMainframe) {
    TwApplicationDispatcher::Get().Execute(u".component:tw/cmbview?n=1");
    // An ASSERT, since the next line indexes the list and must not run on an empty one.
    ASSERT_EQ(TwStandaloneWindow::GetOpenWindows().size(), 1u);
    TwStandaloneWindow& first = *TwStandaloneWindow::GetOpenWindows()[0];
    EXPECT_TRUE(first.GetWindow().IsVisible());
    EXPECT_EQ(MainURL(first), UString(u".component:tw/cmbview?n=1"));
    EXPECT_NE(first.GetServerConnection(), nullptr) << "the default server's";

    // Through the window's own chain, as its menu would.
    EXPECT_EQ(DispatchCommand(&first.GetWindowProvider(), TwStandaloneWindow::kNewWindow), &first);
    ASSERT_EQ(TwStandaloneWindow::GetOpenWindows().size(), 2u);
    // Windows stand in the list in the order they were opened, so index 1 is the copy. The
    // reference to the first window stays good because the list holds pointers.
    TwStandaloneWindow& second = *TwStandaloneWindow::GetOpenWindows()[1];
    EXPECT_EQ(MainURL(second), UString(u".component:tw/cmbview?n=1"));
    // The copy must leave the source window on its own component.
    EXPECT_EQ(MainURL(first), UString(u".component:tw/cmbview?n=1"));

    // The window's chain reaches the application's commands.
    EXPECT_EQ(second.GetWindowProvider().QueryDispatch(TwDispatchRequest(UString(TwApplicationDispatcher::kQuit))),
              &TwApplicationDispatcher::Get());
    // QueryDispatch only names who would run the command; nothing has been executed, so the
    // application must still be running.
    EXPECT_FALSE(gui::Application::HasQuit());
}

TEST_F(TwApplicationDispatcherTest, QuitDeletesEveryRootFrameLastFirstThenQuits) {
    // The body ends its process in every case, so it may run only inside EXPECT_EXIT; called
    // directly it would end the whole test run.
    const auto child = [&] {
        TwStandaloneWindow& first = TwStandaloneWindow::Open(*events, nullptr);
        TwStandaloneWindow& second = TwStandaloneWindow::Open(*other, nullptr);
        first.OpenComponent(u".component:tw/cmbview?w=1", UString(), false);
        second.OpenComponent(u".component:tw/cmbview?w=2", UString(), false);
        // The first window gets a second component in its beamer, which shows that quitting also
        // deletes what stands in frames beside the main one.
        first.OpenComponent(u".component:tw/formular?uid=1", TwFrame::kBeamer, false);
        // Opening writes to the log too; clearing it leaves only what the quit causes.
        frame_test::ComponentLog::Get().events.clear();
        TwApplicationDispatcher::Get().Execute(TwApplicationDispatcher::kQuit);
        const std::vector<std::string>& log = frame_test::ComponentLog::Get().events;
        // An entry that is not in the log gives end(), which compares greater than any found
        // position. The order check below relies on this.
        const auto at = [&log](const std::string& entry) { return std::find(log.begin(), log.end(), entry); };
        // With w=2 at position 0 and w=1 at position 1 the first test is 0 < 1. Once w=1 is known
        // to be present, being before it proves w=2 present as well, so w=2 needs no check against
        // end() of its own.
        const bool order = at("deleted .component:tw/cmbview?w=2") < at("deleted .component:tw/cmbview?w=1") &&
                           at("deleted .component:tw/cmbview?w=1") != log.end() &&
                           at("deleted .component:tw/formular?uid=1") != log.end();
        const bool gone = TwStandaloneWindow::GetOpenWindows().empty() && TwFrame::GetFrames().empty();
        // _Exit leaves at once without static destructors or exit handlers, so nothing that runs
        // at shutdown can alter the code. The parent sees only this number, hence all conditions
        // are folded into 0 or 1.
        std::_Exit(order && gone && gui::Application::HasQuit() ? 0 : 1);
    };
    // The empty pattern matches any error output; only a normal exit with code 0 passes, so a
    // crash in the child fails as well.
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(TwApplicationDispatcherTest, QuitDeletesTaskWindowsBesideStandaloneWindows) {
    const auto child = [&] {
        TwStandaloneWindow::Open(*events, nullptr);
        // The empty gui::Window means that the task window gets no existing window to sit in, and
        // the second event source keeps it apart from the standalone window.
        TwTaskWindow& task = TwTaskWindow::Make(gui::Window(), *other, nullptr, {});
        // The qualified call runs TwFrame's own version, whatever a derived class declares under
        // that name, and puts the component straight into the root frame.
        task.TwFrame::OpenComponent(u".component:tw/cmbview?t=1", TwRootFrame::kTaskName, false);
        frame_test::ComponentLog::Get().events.clear();
        TwApplicationDispatcher::Get().Execute(TwApplicationDispatcher::kQuit);
        const std::vector<std::string>& log = frame_test::ComponentLog::Get().events;
        const bool shown = std::find(log.begin(), log.end(), "deleted .component:tw/cmbview?t=1") != log.end();
        // Standalone and task windows are kept in separate lists, so both are checked; the frame
        // list then covers any child frame left over.
        const bool gone = TwStandaloneWindow::GetOpenWindows().empty() && TwTaskWindow::GetTaskWindows().empty() &&
                          TwFrame::GetFrames().empty();
        std::_Exit(shown && gone && gui::Application::HasQuit() ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(TwApplicationDispatcherTest, EveryRootFrameAsksTheApplicationLastWhateverItShows) {
    TwApplicationDispatcher& application = TwApplicationDispatcher::Get();
    // Asks through the root's own window provider, so the answer shows the end of its chain and
    // not a direct call to the application.
    const auto answered = [](TwFrame& root, const char16_t* url) {
        return root.GetWindowProvider().QueryDispatch(TwDispatchRequest(UString(url)));
    };
    TwStandaloneWindow& window = TwStandaloneWindow::Open(*events, nullptr);
    TwTaskWindow& task = TwTaskWindow::Make(gui::Window(), *other, nullptr, {});
    // The casts give both pointers one type; a braced list of two different pointer types would
    // not compile in this loop.
    for (TwFrame* root : {static_cast<TwFrame*>(&window), static_cast<TwFrame*>(&task)}) {
        EXPECT_EQ(answered(*root, TwApplicationDispatcher::kQuit), &application);
    }
    // The window's root component replaced: the frame set and its chain go,
    // the application's commands stay.
    ASSERT_NE(window.FindFrame(TwFrame::kMainFrame, TwFrame::kFindInChildren), nullptr);
    window.TwFrame::OpenComponent(u".component:tw/noselection?r=1", TwRootFrame::kTaskName, false);
    // No main frame below the window proves that the frame set is really gone; without that the
    // next answer could still come through the old chain.
    ASSERT_EQ(window.FindFrame(TwFrame::kMainFrame, TwFrame::kFindInChildren), nullptr);
    ASSERT_NE(window.GetComponent(), nullptr);
    EXPECT_EQ(window.GetComponent()->GetURL(), UString(u".component:tw/noselection?r=1"));
    EXPECT_EQ(answered(window, TwApplicationDispatcher::kQuit), &application);
    TwTaskWindow::Delete(&task);
    // The dispatcher's end leaves no frame pointing at it.
    TwApplicationDispatcher::Delete();
    // The reference taken at the top dangles from here on, so the result is compared with null and
    // not with it. Get() must not be called in between either, as the point is a chain without a
    // dispatcher.
    EXPECT_EQ(answered(window, TwApplicationDispatcher::kQuit), nullptr);
}

TEST_F(TwApplicationDispatcherTest, QuitWithoutWindowsOnlyQuits) {
    const auto child = [&] {
        TwApplicationDispatcher::Get().Execute(TwApplicationDispatcher::kQuit);
        // Covers the empty list: with no root frame to delete, the quit must still reach the
        // application.
        std::_Exit(gui::Application::HasQuit() && TwFrame::GetFrames().empty() ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(TwApplicationDispatcherTest, TheShortcutIsWrittenOnceAndRemoved) {
    // The order of the first calls matters: asking for the shortcut must not create the folder,
    // while asking for its path does. Swapped, the check for a missing folder would fail.
    EXPECT_FALSE(TwApplicationDispatcher::HasDesktopShortcut());
    EXPECT_FALSE(fs::exists(desktop.In("Desktop"))) << "a check makes no folder";
    const std::string path = TwApplicationDispatcher::GetDesktopShortcutPath();
    EXPECT_EQ(path, desktop.In("Desktop") + "/Tidewell.url");
    EXPECT_TRUE(fs::is_directory(desktop.In("Desktop"))) << "the folder is made";
    EXPECT_FALSE(TwApplicationDispatcher::HasDesktopShortcut());

    // Removing a shortcut that isn't there counts as success.
    EXPECT_TRUE(TwApplicationDispatcher::SetDesktopShortcut(false));  // missing: nothing
    EXPECT_FALSE(fs::exists(path));

    EXPECT_TRUE(TwApplicationDispatcher::SetDesktopShortcut(true));
    EXPECT_EQ(ReadAll(path), "[InternetShortcut]\nTitle=Tidewell\nURL=.component:tw/initialize\n");
    EXPECT_TRUE(TwApplicationDispatcher::HasDesktopShortcut());
    // Counts the folder's entries; the 1 is the shortcut itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(desktop.In("Desktop")), fs::directory_iterator()), 1)
        << "no temporary file is left";

    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // next call looks at the file.
    std::ofstream(path, std::ios::trunc) << "mine";
    EXPECT_TRUE(TwApplicationDispatcher::SetDesktopShortcut(true));
    EXPECT_EQ(ReadAll(path), "mine") << "an existing file is not rewritten";

    // Removal goes by the path and not by the content: the file holding "mine" is deleted too.
    EXPECT_TRUE(TwApplicationDispatcher::SetDesktopShortcut(false));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(TwApplicationDispatcherTest, AFolderThatCannotBeMadeAnswersFalseWithADiagnostic) {
    // A plain file stands where a folder would be needed, so creating "file/Desktop" below it must
    // fail.
    std::ofstream(desktop.In("file")) << "x";
    gui::PathSettingsTable::Get().SetPath(gui::kPathDesktop, desktop.In("file") + "/Desktop");
    // Created before the failing call so that it can catch the message.
    test_support::DiagnosticRecorder diagnostics;
    EXPECT_FALSE(TwApplicationDispatcher::SetDesktopShortcut(true));
    EXPECT_FALSE(TwApplicationDispatcher::HasDesktopShortcut());
    EXPECT_TRUE(diagnostics.Holds("Desktop"));
}

}  // namespace

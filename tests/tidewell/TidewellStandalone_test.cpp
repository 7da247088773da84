// tidewell --standalone: one schedule window of its own without the
// desktop, with its menu bar and tool box and an empty main frame until a
// combined view is registered; the program ends with 0 when it closes.
// Alone: the window's close quits the application.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/frame/TwDispatchRequest.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwClientFolders.h"
#include "platform/gui/application.h"
#include "platform/gui/menu.h"
#include "tidewell/TidewellProgram.h"
#include "tidewell_test_support.h"

namespace {

class TidewellStandaloneTest : public tidewell_test::ProgramTest {};

// First: the other case's close quits the application.
TEST_F(TidewellStandaloneTest, TheAddressBookCommandOpensNothingWithoutTheDesktop) {
    const std::filesystem::path books = std::filesystem::path(folder.Text()) / "addressbook";
    std::filesystem::create_directories(books);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((books / "people.sqlite").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "create table contacts(first, mail); insert into contacts values ('Ann', 'a@x.org');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    folder.Write("tidewell.ini", "[Client]\r\nAddressBookSource=people;contacts\r\n");

    TwStandaloneWindow& window = *OpenStandalone();
    TwFrame* main = window.FindFrame(binding::UString(u"mainframe"), TwFrame::kFindInChildren);
    ASSERT_NE(main, nullptr);
    const TwDispatchRequest request{binding::UString(u".rox:tw/addressbook")};
    TwCommandDispatcher* dispatcher = main->GetChain().QueryDispatch(request);
    ASSERT_NE(dispatcher, nullptr);
    dispatcher->Execute(request.URL);
    // No beamer here: no window, no frame, no message; the view stays.
    EXPECT_EQ(TwStandaloneWindow::GetOpenWindows().size(), 1u);
    EXPECT_EQ(window.FindFrame(binding::UString(u"_beamer"), TwFrame::kFindInChildren), nullptr);
    ASSERT_NE(main->GetComponent(), nullptr);
    EXPECT_EQ(main->GetComponent()->GetClassName(), binding::UString(u"CombinedView"));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    TwStandaloneWindow::DeleteAll();
}

TEST_F(TidewellStandaloneTest, AWindowOpenedByNewWindowIsTitledAsTheFirst) {
    TwStandaloneWindow& window = *OpenStandalone();
    const std::string title = window.GetWindow().GetText();
    EXPECT_EQ(title, "Local calendar - Tidewell");
    window.Execute(binding::UString(TwStandaloneWindow::kNewWindow));
    const std::vector<TwStandaloneWindow*> windows = TwStandaloneWindow::GetOpenWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[1]->GetWindow().GetText(), title);
    TwStandaloneWindow::DeleteAll();
}

TEST_F(TidewellStandaloneTest, OneWindowOpensAndTheProgramEndsWhenItCloses) {
    int exitCode = -1;
    const char* argv[] = {"tidewell", "--standalone"};
    const auto arguments = tools::ProgramArguments::Parse(DescribeTidewell(), 2, argv, exitCode);
    ASSERT_TRUE(arguments);
    bool checked = false;
    (void)gui::Application::PostUserEvent([&checked](uint32_t) {
        const std::vector<TwStandaloneWindow*> windows = TwStandaloneWindow::GetOpenWindows();
        ASSERT_EQ(windows.size(), 1u);
        TwStandaloneWindow& window = *windows[0];
        EXPECT_TRUE(IsNoDesktopMode());
        EXPECT_TRUE(window.GetWindow().IsVisible());
        // 640 x 480 inside the frame the shown window got.
        const gui::Size outer = window.GetWindow().GetSize();
        EXPECT_EQ(window.GetWindow().GetOutputSize().width, TwStandaloneWindow::kWidth);
        EXPECT_EQ(outer.width - TwStandaloneWindow::kWidth, outer.height - TwStandaloneWindow::kHeight);
        EXPECT_GT(window.GetMenuBar().GetMenu().GetItemCount(), 0);
        EXPECT_EQ(window.GetToolBox().GetToolBox().GetItemCount(), 6);  // tool box 305
        TwFrame* main = window.FindFrame(binding::UString(u"mainframe"), TwFrame::kFindInChildren);
        ASSERT_NE(main, nullptr);
        ASSERT_NE(main->GetComponent(), nullptr);
        EXPECT_EQ(main->GetComponent()->GetClassName(), binding::UString(u"CombinedView"));
        // The new local calendar took the installed time zones, as a new
        // server does: noon in UTC is one in the afternoon in Berlin.
        ASSERT_NE(window.GetLocalDataView().object, nullptr);
        const tools::DateTime noon(tools::Date(2026, 1, 15), tools::Time(12, 0));
        EXPECT_EQ(window.GetLocalDataView().object->convertToTimeZone(u"CET(Europe/Berlin)", noon),
                  tools::DateTime(tools::Date(2026, 1, 15), tools::Time(13, 0)));
        checked = true;
        (void)gui::test::RequestClose(window.GetWindow());  // closes by a posted job
    });
    EXPECT_EQ(RunTidewell(*arguments), tools::kExitSuccess);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(TwStandaloneWindow::GetOpenWindows().empty());
    EXPECT_TRUE(std::filesystem::exists(folder.In(kDefaultCalendarName)));
}

}  // namespace

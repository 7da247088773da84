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
#include "client/frame/TwRunningOptionsListener.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwClientFolders.h"
#include "platform/gui/application.h"
#include "platform/gui/menu.h"
#include "tidewell/TidewellProgram.h"
#include "tidewell_test_support.h"
#include "week_test_support.h"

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

// A window deleted while its week holds the focus, with nothing pending, a
// time selected, a title half typed or an event selected: the window hears
// nothing of its own teardown (its frames going take the focus with them),
// and the view settings it held were stored before the teardown began.
TEST_F(TidewellStandaloneTest, AWindowDeletedWhileItsWeekHasTheFocusHearsNothingOfItsTeardown) {
    enum class Pending { kNothing, kTimeSelected, kTitleTyped, kEventSelected };
    // Each at an hour of its own: a title half typed is stored as the
    // window goes, as Quit stores it.
    const struct {
        const char* name;
        Pending pending;
        int hour;
    } cases[] = {
        {"focus only", Pending::kNothing, 9},
        {"a time selected", Pending::kTimeSelected, 10},
        {"a title half typed", Pending::kTitleTyped, 11},
        {"an event selected", Pending::kEventSelected, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwStandaloneWindow* window = OpenStandalone();
        ASSERT_NE(window, nullptr);
        TwDayView* week = tidewell_test::WeekOf(*window);
        ASSERT_NE(week, nullptr);
        ASSERT_TRUE(tidewell_test::Settle([week] { return week->IsDataLoaded(); }));
        const tools::Date day = tools::Date::Today();
        const gui::Window view = week->GetWindow();
        if (c.pending == Pending::kEventSelected) {
            ASSERT_NO_FATAL_FAILURE(tidewell_test::TypeIntoWeek(*week, day, tools::Time(c.hour, 0), "Lunch"));
            ASSERT_TRUE(tidewell_test::Settle([week] {
                return !week->IsNewPiece() && week->Layout().timedPiecesDirty == 0 &&
                       tidewell_test::WeekShows(*week, binding::UString(u"Lunch"));
            }));
        }
        const gui::Point at = tidewell_test::CellPoint(*week, day, tools::Time(c.hour, 0));
        gui::test::MoveFocus(view);
        ASSERT_TRUE(view.ContainsFocus());
        switch (c.pending) {
            case Pending::kNothing:
                break;
            case Pending::kTimeSelected:
                tidewell_test::Click(view, at);
                ASSERT_TRUE(week->Grid().timeSelectionActive);
                break;
            case Pending::kTitleTyped:
                tidewell_test::Click(view, at);
                tidewell_test::Type(view, "D");
                ASSERT_TRUE(week->IsEditingTitle());
                break;
            case Pending::kEventSelected:
                tidewell_test::Click(view, at);
                ASSERT_NE(week->GetSelectedPiece(), nullptr);
                break;
        }
        // Each save of the window's settings, and whether the window was
        // still whole then (its main frame and view in place).
        struct Saves final : TwRunningOptionsListener {
            Saves(TwStandaloneWindow& window)
                : TwRunningOptionsListener(window.GetRunningOptionsState()), window(window) {}
            void OptionsCommitting() override {
                (window.FindFrame(binding::UString(TwFrame::kMainFrame), TwFrame::kFindInChildren) != nullptr ? whole
                                                                                                           : partial)++;
            }
            TwStandaloneWindow& window;
            int whole = 0;
            int partial = 0;
        } saves(*window);
        // A sanitizer's report of the teardown ends the program here.
        TwStandaloneWindow::DeleteAll();
        EXPECT_TRUE(TwStandaloneWindow::GetOpenWindows().empty());
        EXPECT_EQ(saves.whole, 1) << "the settings were not stored before the teardown began";
        EXPECT_EQ(saves.partial, 0) << "the window heard its own teardown";
        EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    }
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

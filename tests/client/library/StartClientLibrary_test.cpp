// The library's start by command line, each in a process of its own (the
// start changes the current folder and process-wide tables): help mode,
// other arguments and the empty command line.
#include "client/library/StartClientLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/browsers/TwListBrowser.h"
#include "client/browsers/TwUsersBrowser.h"
#include "client/forms/TwControlFactory.h"
#include "client/frame/TwApplicationDispatcher.h"
#include "client/frame/TwComponentFactory.h"
#include "client/options/TwBrowserConfig.h"
#include "client/scripting/RegisterScriptingServices.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwServerConnection.h"
#include "client/session/TwSyncListener.h"
#include "client/session/TwValueListBrowserSource.h"
#include "core/dataview/TwEventPoster.h"
#include "core/dataview/TwFormatManager.h"
#include "core/values/TwTypeRegistry.h"
#include "platform/binding/service_manager.h"
#include "platform/objmodel/calendar_access.h"
#include "library_test_support.h"
#include "tests/client/session/browser_test_support.h"

namespace {

namespace fs = std::filesystem;

// Ends the process: 0 when every check held, else the number of the first
// that failed. No teardown runs, so nothing of the start is undone first.
class ChildChecks {
public:
    // Counts every call, held or not, so a check keeps its number whatever happened before it, and
    // only the first failure is kept: if checks 3 and 5 fail, the exit code is 3. A failure does
    // not stop the child, so later checks must not depend on earlier ones having held.
    void Check(bool held) {
        ++number_;
        if (!held && failed_ == 0) failed_ = number_;
    }
    [[noreturn]] void Exit() const { std::_Exit(failed_); }

private:
    int number_ = 0;
    int failed_ = 0;
};

// A file that cannot be opened gives an empty text instead of an exception, so a search in it
// simply fails its check.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class StartClientLibraryTest : public library_test::LibraryTest {
protected:
    static void SetUpTestSuite() {
        // This static function hides the base's, which therefore has to be called by name.
        library_test::LibraryTest::SetUpTestSuite();
        // In this style googletest runs the test program again for each death test, so the child
        // has none of the tables that earlier tests filled in this process. It is set for the
        // suite because googletest restores its flags after each single test.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }

    // What every start makes, whatever the command line.
    static void CheckCoreStart(ChildChecks& checks) {
        // This function makes seven checks, so the first check a caller adds after it is number 8
        // in the exit code.
        checks.Check(GetResourceManager() != nullptr);
        checks.Check(GetFormatManager() != nullptr);
        checks.Check(GetEventPoster() != nullptr);
        // Comparing vectors compares the order as well, so a new or moved pattern has to be
        // entered here at its place.
        checks.Check(GetComponentPatterns() ==
                     std::vector<binding::UString>{u".component:tw/cmbview*", u".component:tw/formular*",
                                                   u".component:tw/noselection*", u".component:tw/frameset*",
                                                   u".component:tw/users*"});
        const TwComponentFactory* users = FindComponentFactory(u".component:tw/users?x=1");
        // The null test comes first so that a missing factory is a failed check and not a crash,
        // which would give no check number.
        checks.Check(users != nullptr && users->GetCreator() == &TwUsersBrowser::Create);
        const std::vector<uint16_t> types = TwControlFactory::GetRegisteredTypes();
        // The list is not sorted by number, as 411 comes before 401; the first two and the last
        // entry pin the order without listing all 23.
        checks.Check(types.size() == 23 && types.front() == 411 && types[1] == 401 && types.back() == 432);
        // The record class the calendar views load events into, by name.
        checks.Check(FindNamedObject(binding::UString(u"TwVEvent")) != nullptr);
    }

    // The start with arguments: only the core's part.
    void StartsTheCoreOnly(std::vector<std::string> arguments) {
        // The command line has to be set before InitClientLibrary, which picks the kind of start
        // by it.
        SetClientLibraryCommandLine(std::move(arguments));
        InitClientLibrary();
        ChildChecks checks;
        CheckCoreStart(checks);
        checks.Check(TwClientSession::GetIfExists() == nullptr);
        checks.Check(TwApplicationDispatcher::GetIfExists() == nullptr);
        checks.Check(!fs::exists(folder.In("twhelp.hid")));
        checks.Exit();
    }
};

TEST_F(StartClientLibraryTest, HelpModeWritesTheHelpIdsAndStartsNoSession) {
    // The child runs this body again from the top, so it repeats this setup; create_directories
    // accepts a folder that already exists.
    const fs::path help = fs::path(folder.Text()) / "help";
    fs::create_directories(help);
    // The unnamed stream closes at the end of this statement, so the name is on disk before the
    // start reads it.
    std::ofstream(help / "twhelp.add") << "Added.Help.Name\n";
    const auto child = [&] {
        SetClientLibraryCommandLine({"help", help.string()});
        InitClientLibrary();
        ChildChecks checks;
        CheckCoreStart(checks);
        checks.Check(fs::current_path() == help);
        // The lists are expected in the test's folder, one level above the help folder that was
        // passed and that holds twhelp.add.
        checks.Check(ReadAll(folder.In("twhelp.all")).find("Added.Help.Name") != std::string::npos);
        checks.Check(fs::exists(folder.In("twhelp.hid")));
        checks.Check(TwClientSession::GetIfExists() == nullptr);
        checks.Check(TwApplicationDispatcher::GetIfExists() == nullptr);
        checks.Exit();
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(StartClientLibraryTest, HelpWithoutExactlyOneFolderStartsTheCoreOnly) {
    // No folder, two folders and a first word other than help are the three cases, each in its own
    // child.
    EXPECT_EXIT(StartsTheCoreOnly({"help"}), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(StartsTheCoreOnly({"help", "a", "b"}), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(StartsTheCoreOnly({"x"}), ::testing::ExitedWithCode(0), "");
}

TEST_F(StartClientLibraryTest, AnEmptyCommandLineStartsTheSessionAndItsServices) {
    const auto child = [&] {
        {
            // A stored configuration that monitors a handheld port.
            TwHandheldSyncOptions& handheld = TwClientSession::Get().GetOptions().HandheldSyncOptions;
            handheld.Port = binding::Wide(folder.In("port"));
            handheld.MonitorPort = 1;
            // The code 100 is far above the eleven checks made below, so a failed setup cannot be
            // mistaken for a failed check.
            if (!TwClientSession::Get().SaveOptions()) std::_Exit(100);
            // Dropping this session makes InitClientLibrary create its own, which gets the port
            // from the stored options. The reference above points into the released session, so
            // the block ends here.
            TwClientSession::Release();
        }
        SetClientLibraryCommandLine({});
        InitClientLibrary();
        ChildChecks checks;
        CheckCoreStart(checks);
        TwClientSession* session = TwClientSession::GetIfExists();
        checks.Check(session != nullptr);
        checks.Check(TwApplicationDispatcher::GetIfExists() != nullptr);
        // The null test is repeated because Check goes on after a failure; without it a missing
        // session would crash the child before it could report its number.
        checks.Check(session != nullptr && !session->GetServerConnections().empty());
        checks.Check(session != nullptr && session->GetServices().listener != nullptr);
        checks.Exit();
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(StartClientLibraryTest, AStartAfterAStopMakesANewSession) {
    InitClientLibrary();
    // Used only for the null test: the address is not compared with the later session's, since a
    // freed address may be given out again.
    const TwClientSession* first = TwClientSession::GetIfExists();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(GetFormatManager(), nullptr);
    EXPECT_TRUE(TwHookRegistry::Get().GetMonthViewMaker());
    ExitClientLibrary();
    EXPECT_EQ(TwClientSession::GetIfExists(), nullptr);
    EXPECT_EQ(GetFormatManager(), nullptr);
    EXPECT_FALSE(TwHookRegistry::Get().GetMonthViewMaker());
    EXPECT_EQ(TwApplicationDispatcher::GetIfExists(), nullptr);
    InitClientLibrary();
    EXPECT_NE(TwClientSession::GetIfExists(), nullptr);
    EXPECT_NE(GetFormatManager(), nullptr);
    const std::vector<uint16_t> types = TwControlFactory::GetRegisteredTypes();
    // The same 23 as after a first start; a list that took every registration again would hold 46.
    EXPECT_EQ(types.size(), 23u) << "registrations are made once per process";
}

// Whatever withdrew them meanwhile (a stop does), every start offers the
// scripting services again: an import after a restart finds the schedule
// manager.
TEST_F(StartClientLibraryTest, EveryStartOffersTheScriptingServices) {
    binding::ServiceManager& manager = binding::ServiceManager::Instance();
    // Counts the table's services that the manager knows at the moment of the call, so the same
    // lambda serves before and after a stop.
    const auto offered = [&] {
        size_t count = 0;
        for (const TwScriptingService& row : GetScriptingServices()) {
            count += manager.Has(binding::UString(row.serviceName)) ? 1 : 0;
        }
        return count;
    };
    InitClientLibrary();
    EXPECT_EQ(offered(), GetScriptingServices().size());
    ExitClientLibrary();
    EXPECT_EQ(offered(), 0u);
    InitClientLibrary();
    EXPECT_EQ(offered(), GetScriptingServices().size());
    // Has only tells that a name is registered; making the manager and asking it for its service
    // access shows that the offered factory works.
    const binding::Reference<binding::XInterface> scheduleManager =
        manager.CreateInstance(binding::UString(objmodel::kScheduleManagerService));
    EXPECT_TRUE(objmodel::Query<objmodel::XServiceAccess>(scheduleManager.get(), objmodel::ServiceAccessKey()));
}

TEST_F(StartClientLibraryTest, TheBrowsersColumnCommandsAreEnabledAfterTheStart) {
    InitClientLibrary();
    EXPECT_TRUE(TwHookRegistry::Get().GetItemSearchMaker());
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    {
        browser_test::TestTaskList list;
        // The browser gets pointers to the source and the configuration, so they are declared
        // before it and destroyed after it. The inner block ends all of them before the parent
        // window is destroyed.
        TwValueListBrowserSource source(&list);
        TwBrowserConfig config;
        TwBrowserColumnConfig* column = config.Columns.Append();
        column->Field = u"Title";
        column->Width = 80;
        TwListBrowser browser(top, 0, 0, &source, &config);
        for (const char16_t* url : {u".rox:tw/browsercolumns", u".rox:tw/browsersort", u".rox:tw/browsergroup"}) {
            SCOPED_TRACE(binding::Narrow(binding::UString(url)));
            TwCommandState state;
            state.URL = binding::UString(url);
            TwCommandDispatcher* dispatcher = browser.QueryColumnDispatch(state.URL);
            ASSERT_NE(dispatcher, nullptr);
            // Cleared first, so that a true afterwards can only come from GetState.
            state.Enabled = false;
            dispatcher->GetState(state);
            EXPECT_TRUE(state.Enabled);
        }
    }
    top.Destroy();
}

}  // namespace

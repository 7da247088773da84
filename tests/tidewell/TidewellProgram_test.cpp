// The program's command line and its desktop: help and version end at once,
// a wrong option is a usage error, and the desktop window loads a schedule
// component into its frame and lets everything go when it closes.
#include "tidewell/TidewellProgram.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "client/frame/TwTaskWindow.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientFolders.h"
#include "core/dataview/TwScheduleServer.h"
#include "tests/client/frame/frame_tree_support.h"
#include "tidewell/TidewellDesktopWindow.h"
#include "tidewell_test_support.h"

namespace {

class TidewellProgramTest : public tidewell_test::ProgramTest {};

TEST_F(TidewellProgramTest, HelpVersionAndUsageErrorsEndAtOnce) {
    const struct {
        std::vector<const char*> argv;
        int exitCode;
    } kCases[] = {
        {{"tidewell", "--help"}, tools::kExitSuccess},
        {{"tidewell", "--version"}, tools::kExitSuccess},
        {{"tidewell", "--load"}, tools::kExitUsage},
        {{"tidewell", "--nosuch"}, tools::kExitUsage},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.argv.back());
        int exitCode = -1;
        testing::internal::CaptureStdout();
        test_support::DiagnosticRecorder recorder;
        EXPECT_FALSE(tools::ProgramArguments::Parse(DescribeTidewell(), static_cast<int>(c.argv.size()), c.argv.data(),
                                                    exitCode));
        (void)testing::internal::GetCapturedStdout();
        EXPECT_EQ(exitCode, c.exitCode);
    }
    int exitCode = -1;
    const char* argv[] = {"tidewell", "--standalone", "--load", ".component:tw/cmbview", "help", "/tmp"};
    const auto arguments = tools::ProgramArguments::Parse(DescribeTidewell(), 6, argv, exitCode);
    ASSERT_TRUE(arguments);
    EXPECT_TRUE(arguments->Has("standalone"));
    EXPECT_EQ(arguments->Get("load").value_or(""), ".component:tw/cmbview");
    EXPECT_EQ(arguments->Operands(), (std::vector<std::string>{"help", "/tmp"}));
}

TEST_F(TidewellProgramTest, TheServerURLPointsTheDefaultEntry) {
    auto defaultURL = [] {
        const TwCalendarServerPath* server = TwClientSession::Get().GetOptions().FindCalendarServer(binding::UString());
        return server != nullptr ? binding::Narrow(server->ServerURL) : std::string("none");
    };
    ApplyServerURL("");
    EXPECT_EQ(defaultURL(), "");  // the local calendar
    folder.Write("tidewell.ini", "[Client]\nServerURL=rox://127.0.0.1:7200\n");
    ApplyServerURL("");
    EXPECT_EQ(defaultURL(), "rox://127.0.0.1:7200");
    ApplyServerURL("rox://127.0.0.1:7117");  // the command line wins
    EXPECT_EQ(defaultURL(), "rox://127.0.0.1:7117");
}

TEST_F(TidewellProgramTest, ASecondProgramOnAFolderInUseIsRefused) {
    TidewellFolderLock first;
    std::string why;
    ASSERT_TRUE(first.Acquire(why));
    {
        TidewellFolderLock second;
        EXPECT_FALSE(second.Acquire(why));
        EXPECT_NE(why.find("QUORHOME"), std::string::npos);
        EXPECT_NE(why.find(folder.Text()), std::string::npos);
        int exitCode = -1;
        const char* argv[] = {"tidewell"};
        const auto arguments = tools::ProgramArguments::Parse(DescribeTidewell(), 1, argv, exitCode);
        test_support::DiagnosticRecorder recorder;
        EXPECT_EQ(RunTidewell(*arguments), tools::kExitFailure);  // ends before any window
        const std::vector<std::string> lines = recorder.Take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("QUORHOME"), std::string::npos);
    }
    TidewellFolderLock afterwards;
    EXPECT_FALSE(afterwards.Acquire(why));  // the first still holds it
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// With the usual umask a new configuration is still the user's alone; wider
// modes left by an older run are repaired at start, with one line.
TEST_F(TidewellProgramTest, TheConfigurationIsPrivateWhateverTheUmask) {
    struct UmaskScope {
        mode_t old = ::umask(022);
        ~UmaskScope() { ::umask(old); }
    } umaskScope;
    const std::string config = folder.In("conf");
    const std::string data = config + "/data";
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, config);
    gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, data);
    TidewellFolderLock lock;
    std::string why;
    ASSERT_TRUE(lock.Acquire(why)) << why;
    ASSERT_TRUE(TwClientSession::Get().GetLocalServer());
    ASSERT_TRUE(TwClientSession::Get().SaveOptions());
    const std::string calendar = binding::Narrow(GetLocalCalendarPath());
    const std::string cfg = TwClientSession::GetConfigFilePath();
    EXPECT_EQ(ModeOf(config), 0700u);
    EXPECT_EQ(ModeOf(data), 0700u);
    for (const std::string& file : {calendar, calendar + "-wal", cfg}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(ModeOf(file), 0600u);
    }
    {
        test_support::DiagnosticRecorder recorder;
        RepairConfigurationModes();
        EXPECT_TRUE(recorder.Take().empty());
    }

    ASSERT_EQ(::chmod(config.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(calendar.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(cfg.c_str(), 0664), 0);
    test_support::DiagnosticRecorder recorder;
    RepairConfigurationModes();
    const std::vector<std::string> lines = recorder.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("4 files and folders"), std::string::npos) << lines[0];
    EXPECT_EQ(ModeOf(config), 0700u);
    EXPECT_EQ(ModeOf(data), 0700u);
    EXPECT_EQ(ModeOf(calendar), 0600u);
    EXPECT_EQ(ModeOf(cfg), 0600u);

    // A damaged configuration set aside keeps no wider mode than 0600.
    TwClientSession::Release();
    folder.Write("conf/schedule.cfg", "not a storage");
    ASSERT_EQ(::chmod(cfg.c_str(), 0644), 0);
    (void)TwClientSession::Get().GetOptions();
    (void)recorder.Take();
    EXPECT_EQ(ModeOf(cfg + ".bad"), 0600u);
}

TEST_F(TidewellProgramTest, TheDesktopWindowLoadsAComponentAndLetsGoWhenItCloses) {
    frame_test::RegisterFakeComponents();
    std::unique_ptr<TidewellDesktopWindow> window = OpenDesktop(".component:tw/cmbview?cfg=standard&title=T");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(TidewellDesktopWindow::GetOpen(), window.get());
    EXPECT_TRUE(window->GetWindow().IsVisible());
    EXPECT_FALSE(gui::TreeList::From(window->GetExplorer()).IsEmpty());
    EXPECT_EQ(window->GetWindow().GetOutputSize().width, TidewellDesktopWindow::kWidth);
    EXPECT_TRUE(IsClientLibraryInitialized());
    EXPECT_TRUE(window->GetFrame().GetController());
    ASSERT_EQ(TwTaskWindow::GetTaskWindows().size(), 1u);
    EXPECT_EQ(binding::Narrow(window->GetFrame().GetMenuBar()), ".component:tw517/304");
    EXPECT_NE(window->GetMenuBar(), nullptr);
    EXPECT_EQ(window->GetObjectBarItemCount(), 6);  // tool box 305

    // The details item follows the frame set's beamer, in both directions.
    gui::ToolBox bar = window->GetObjectBar();
    uint16_t details = 0;
    for (uint16_t pos = 0; pos < bar.GetItemCount(); ++pos) {
        if (bar.GetItemCommand(bar.GetItemId(pos)) == ".rox:tw/beamer") details = bar.GetItemId(pos);
    }
    ASSERT_NE(details, 0);
    EXPECT_TRUE(bar.IsItemEnabled(details));
    const desktop::Url beamer{binding::UString(u".rox:tw/beamer")};
    const auto dispatch = window->GetFrame().GetController()->queryDispatch(beamer, binding::UString(), 3);
    ASSERT_TRUE(dispatch);
    const bool before = bar.IsItemChecked(details);
    dispatch->dispatch(beamer, binding::Sequence());
    EXPECT_NE(bar.IsItemChecked(details), before);
    dispatch->dispatch(beamer, binding::Sequence());
    EXPECT_EQ(bar.IsItemChecked(details), before);
    EXPECT_FALSE(bar.IsItemEnabled(bar.GetItemId(0)));  // back: nothing to go back to

    // A component opened from the schedule gets a tab of its own, made current.
    TwTaskWindow::GetTaskWindows()[0]->OpenComponent(binding::UString(u".component:tw/cmbview?cfg=standard&type=task"),
                                                     binding::UString(u"_blank"), false);
    ASSERT_EQ(window->GetFrameCount(), 2u);
    EXPECT_EQ(window->GetTabs().GetPageCount(), 2);
    EXPECT_EQ(&window->GetActiveFrame(), window->GetFrame().GetOpenedFrames()[0].get());
    window->UpdateBars();
    EXPECT_EQ(window->GetObjectBarItemCount(), 4);  // tool box 304 of task views
    window->GetTabs().SetCurPageId(1);
    window->UpdateBars();
    EXPECT_EQ(window->GetObjectBarItemCount(), 6);

    // The desktop's bars come back when the schedule closes: its own menu
    // (File > Quit) and no tool box.
    TwTaskWindow::GetTaskWindows()[0]->Execute(binding::UString(TwTaskWindow::kClose));
    window->UpdateBars();
    ASSERT_NE(window->GetMenuBar(), nullptr);
    EXPECT_EQ(window->GetMenuBar()->GetItemCount(), 1);
    EXPECT_EQ(window->GetObjectBarItemCount(), 0);
    CloseDesktop(std::move(window));
    EXPECT_TRUE(TwTaskWindow::GetTaskWindows().empty());
    EXPECT_EQ(TidewellDesktopWindow::GetOpen(), nullptr);
    EXPECT_FALSE(IsClientLibraryInitialized());  // the desktop's end stopped it
}

}  // namespace

// What tidewell does before its library starts, in a process of its own that
// has loaded no resources yet, as the program's own start has not.
#include <gtest/gtest.h>

#include <string>

#include "client/library/InitClientLibrary.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "platform/gui/path_settings.h"
#include "tests/support/test_support.h"
#include "tidewell/TidewellProgram.h"

namespace {

TEST(TidewellProgramStartTest, AServerGivenOnTheCommandLineKeepsTheDefaultNames) {
    test_support::TempFolder folder("twstart");
    ASSERT_TRUE(folder.IsValid());
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder.Text());
    gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, folder.Text());

    ApplyServerURL("rox://127.0.0.1:7117");
    TwOptions& options = TwClientSession::Get().GetOptions();
    ASSERT_EQ(options.CalendarServers.Count(), 1u);
    EXPECT_EQ(binding::Narrow(options.CalendarServers.At(0)->ServerURL), "rox://127.0.0.1:7117");
    EXPECT_EQ(binding::Narrow(options.CalendarServers.At(0)->Name), "Local calendar");
    std::string folders;
    for (uint16_t i = 0; i < options.Environments.Count(); ++i) {
        folders += binding::Narrow(options.Environments.At(i)->Name) + ";";
    }
    EXPECT_EQ(folders, "Tasks;Events;");

    TwClientSession::Release();
    gui::PathSettingsTable::Get().Reset();
}

}  // namespace

// The user template and the default time zones: the installed one is copied
// into a configuration folder that has none, private as the folder's other
// files, and one of the user's own is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "client/session/TwClientFolders.h"
#include "platform/gui/path_settings.h"
#include "platform/tools/resource_manager.h"
#include "tests/support/test_support.h"
#include "tidewell/TidewellProgram.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TidewellUserTemplateTest, TheInstalledTemplateGoesWhereNoneIs) {
    // The user template and the default time zones alike: copied into a
    // folder without one (a calendar made before included), for the user
    // alone; one of the user's own is kept.
    struct Case {
        const char* name;
        void (*provide)();
    };
    const Case cases[] = {{kUserTemplateName, &ProvideUserTemplate}, {kDefaultCalendarName, &ProvideDefaultCalendar}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempFolder scratch("tw-user-template");
        ASSERT_TRUE(scratch.IsValid());
        const fs::path installed = scratch.Path() / "res";
        const fs::path config = scratch.Path() / "config";
        fs::create_directories(installed);
        fs::create_directories(config);
        fs::permissions(config, fs::perms::owner_all);
        std::ofstream(config / "schedule.cal") << "made before";
        fs::permissions(config / "schedule.cal", fs::perms::owner_read | fs::perms::owner_write);
        std::ofstream(installed / c.name) << "Begin:Resources\nEnd:Resources\n";
        // Installed for everyone to read; the configuration folder is private.
        fs::permissions(installed / c.name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                fs::perms::others_read);
        const std::string savedFolder = tools::GetResourceFolder();
        tools::SetResourceFolder(installed.string());
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, config.string());

        c.provide();
        EXPECT_EQ(ReadAll(config / c.name), "Begin:Resources\nEnd:Resources\n");
        // The copy is the user's alone: the next start finds nothing to repair.
        EXPECT_EQ(fs::status(config / c.name).permissions() & (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none);
        {
            test_support::DiagnosticRecorder recorder;
            RepairConfigurationModes();
            EXPECT_TRUE(recorder.Take().empty());
        }
        std::ofstream(config / c.name) << "Begin:Resources\nName:Own\nEnd:Resources\n";
        c.provide();
        EXPECT_EQ(ReadAll(config / c.name), "Begin:Resources\nName:Own\nEnd:Resources\n");

        gui::PathSettingsTable::Get().Reset();
        tools::SetResourceFolder(std::string());
        EXPECT_EQ(tools::GetResourceFolder(), savedFolder);
    }
}

}  // namespace

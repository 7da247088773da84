// The user template: the installed one is copied into a configuration
// folder that has none, private as the folder's other files, and a
// template of the user's own is kept.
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
    test_support::TempFolder scratch("tw-user-template");
    ASSERT_TRUE(scratch.IsValid());
    const fs::path installed = scratch.Path() / "res";
    const fs::path config = scratch.Path() / "config";
    fs::create_directories(installed);
    std::ofstream(installed / kUserTemplateName) << "Begin:Resources\nEnd:Resources\n";
    // Installed for everyone to read; the configuration folder is private.
    fs::permissions(installed / kUserTemplateName, fs::perms::owner_read | fs::perms::owner_write |
                                                       fs::perms::group_read | fs::perms::others_read);
    fs::create_directories(config);
    fs::permissions(config, fs::perms::owner_all);
    const std::string savedFolder = tools::GetResourceFolder();
    tools::SetResourceFolder(installed.string());
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, config.string());

    ProvideUserTemplate();
    EXPECT_EQ(ReadAll(config / kUserTemplateName), "Begin:Resources\nEnd:Resources\n");
    // The copy is the user's alone: the next start finds nothing to repair.
    EXPECT_EQ(fs::status(config / kUserTemplateName).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    {
        test_support::DiagnosticRecorder recorder;
        RepairConfigurationModes();
        EXPECT_TRUE(recorder.Take().empty());
    }
    std::ofstream(config / kUserTemplateName) << "Begin:Resources\nName:Own\nEnd:Resources\n";
    ProvideUserTemplate();
    EXPECT_EQ(ReadAll(config / kUserTemplateName), "Begin:Resources\nName:Own\nEnd:Resources\n");

    gui::PathSettingsTable::Get().Reset();
    tools::SetResourceFolder(std::string());
    EXPECT_EQ(tools::GetResourceFolder(), savedFolder);
}

}  // namespace

// The user template: the installed one is copied into a configuration
// folder that has none, and a template of the user's own is kept.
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
    const std::string savedFolder = tools::GetResourceFolder();
    tools::SetResourceFolder(installed.string());
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, config.string());

    ProvideUserTemplate();
    EXPECT_EQ(ReadAll(config / kUserTemplateName), "Begin:Resources\nEnd:Resources\n");
    std::ofstream(config / kUserTemplateName) << "Begin:Resources\nName:Own\nEnd:Resources\n";
    ProvideUserTemplate();
    EXPECT_EQ(ReadAll(config / kUserTemplateName), "Begin:Resources\nName:Own\nEnd:Resources\n");

    gui::PathSettingsTable::Get().Reset();
    tools::SetResourceFolder(std::string());
    EXPECT_EQ(tools::GetResourceFolder(), savedFolder);
}

}  // namespace

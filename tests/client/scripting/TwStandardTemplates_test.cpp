/*
 * Checks that missing standard print templates are written into the last template folder, that
 * files the user already has stay as they are, and that a target which cannot be used is reported
 * in a message box. The fixture puts two scratch folders on the share path and registers the
 * scripting services, so that EnsurePrintTemplates and the macro registry can reach the code that
 * writes the files. The tests then compare the folders with the built-in table and look at the
 * boxes shown. The last test needs no fixture: it holds the table against the shipped files and
 * the list of standard names.
 */
#include "client/scripting/TwStandardTemplates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "client/frame/EnsurePrintTemplates.h"
#include "client/frame/TwPrintTemplateList.h"
#include "client/scripting/RegisterScriptingServices.h"
#include "client/scripting/TwMacroRegistry.h"
#include "client/session/TwHookRegistry.h"
#include "core/values/TwLibraryServices.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;
namespace fs = std::filesystem;

// Reads in binary mode, so that line ends are compared as they are stored. A file that cannot be
// opened gives an empty string, and the caller's comparison with the expected text then fails.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class TwStandardTemplatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        CreateResourceManager();
        ASSERT_TRUE(first_.IsValid() && second_.IsValid());
        // The order matters: the second folder is the last on the path, and new templates are
        // expected there.
        gui::PathSettingsTable::Get().SetPath(gui::kPathShare, first_.Text() + ";" + second_.Text());
        fs::create_directories(first_ / "wizard");
        fs::create_directories(second_ / "wizard");
        ASSERT_TRUE(RegisterScriptingServices(manager_));
        (void)gui::test::TakeMessageBoxLog();
    }
    void TearDown() override {
        // These registries are shared by the whole process and outlive the fixture, while manager_
        // goes with it. The hooks are taken out here so that a later test does not run into what
        // this one registered.
        TwHookRegistry::Get().SetMacroRunner(nullptr);
        TwHookRegistry::Get().SetTemplatePrinter(nullptr);
        TwMacroRegistry::Get().Clear();
        TwHookRegistry::Get().SetServiceMaker(nullptr);
        TwMacroRegistry::Get().Unregister(UString(TwStandardTemplates::kCreateMacro));
        gui::PathSettingsTable::Get().Reset();
        (void)gui::test::TakeMessageBoxLog();
    }

    // The fixture has its own manager, so the services are not registered in the process-wide one.
    binding::ServiceManager manager_;
    test_support::TempFolder first_;
    test_support::TempFolder second_;
};

TEST_F(TwStandardTemplatesTest, TheMacroAddsOnlyTheMissingOnesAndKeepsTheUsersEdits) {
    // Edited standard templates of the user in both folders.
    first_.Write("wizard/tw01.vor", "edited one");
    second_.Write("wizard/tw09.vor", "edited nine");
    EXPECT_TRUE(EnsurePrintTemplates());
    EXPECT_EQ(ReadFile(first_ / "wizard" / "tw01.vor"), "edited one");
    EXPECT_EQ(ReadFile(second_ / "wizard" / "tw09.vor"), "edited nine");
    // A template found in an earlier folder counts as present, so no second copy is made in the
    // last one.
    EXPECT_FALSE(fs::exists(second_ / "wizard" / "tw01.vor"));
    for (const TwStandardTemplate& standard : TwStandardTemplates::Get()) {
        if (standard.fileName == "tw01.vor" || standard.fileName == "tw09.vor") continue;
        EXPECT_EQ(ReadFile(second_ / "wizard" / standard.fileName), standard.text) << standard.fileName;
    }
    // No temporary file is left, and all are there now.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(second_ / "wizard")) ++files;
    // Six are the user's tw09 and five new ones; tw01 is in the first folder only. A temporary
    // file left behind would make it seven.
    EXPECT_EQ(files, 6u);
    EXPECT_FALSE(EnsurePrintTemplates());
    const auto boxes = gui::test::TakeMessageBoxLog();
    // One box covers both calls: the first tells of the new templates, and the second finds
    // nothing to add and stays silent.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, 739);
    // The catalogue offers the new ones; tw05 prints event details.
    const TwPrintTemplateList events(UString(u"event"));
    EXPECT_NE(events.Find(UString(u"detail-events")), TwPrintTemplateList::kNotFound);
    EXPECT_NE(events.Find(UString(u"eventbrowser")), TwPrintTemplateList::kNotFound);
    const TwPrintTemplateList tasks(UString(u"task"));
    EXPECT_NE(tasks.Find(UString(u"detail-tasks")), TwPrintTemplateList::kNotFound);
}

TEST_F(TwStandardTemplatesTest, AFolderThatIsNoTemplateFolderIsNotWritten) {
    test_support::TempFolder other;
    ASSERT_TRUE(other.IsValid());
    const std::string address =
        "macro://#SchedulePrinting.CreateTemplates.CreateScheduleTemplates(\"" + other.Text() + "\")";
    // Run returns true although no template is written, so its result does not tell whether the
    // macro reached its goal; the box does.
    EXPECT_TRUE(TwMacroRegistry::Get().Run(binding::Wide(address)));
    EXPECT_TRUE(fs::is_empty(other.Path()));
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, 7202);
}

TEST_F(TwStandardTemplatesTest, AFolderThatCannotBeWrittenIsReported) {
    // The last template folder is a file, which nobody writes into.
    fs::remove(second_ / "wizard");
    second_.Write("wizard", "a file");
    // Nothing was written, so the count is 0, and the failure is told once and not once for each
    // template.
    EXPECT_EQ(TwStandardTemplates::Create((second_ / "wizard").string()), 0u);
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, 7202);
}

TEST(TwStandardTemplates, TheTableMatchesTheFilesShippedAndTheStandardNames) {
    const fs::path shipped = fs::path(TW_TEST_DATA_DIR) / ".." / ".." / ".." / "resources" / "wizard";
    // The sizes are asserted first because the loop uses one index for both tables. The order must
    // agree too, and a change to a shipped template has to be made in the table as well.
    ASSERT_EQ(TwStandardTemplates::Get().size(), kStandardPrintTemplates.size());
    for (size_t i = 0; i < kStandardPrintTemplates.size(); ++i) {
        const TwStandardTemplate& standard = TwStandardTemplates::Get()[i];
        EXPECT_EQ(standard.fileName, kStandardPrintTemplates[i]);
        EXPECT_EQ(ReadFile(shipped / standard.fileName), standard.text) << standard.fileName;
    }
}

}  // namespace

/*
 * Runs the template wizard both through macro URLs and through direct calls to Edit and Create,
 * and checks the template files it leaves behind. The fixture makes two temporary folders the
 * share path, registers the wizard's macros and empties the message box and dialog logs, so a test
 * sees only its own entries. Where a dialog is expected, its answers are scripted before the call
 * that opens it. Results are judged by reading the template back from disk and by what the logs
 * hold.
 */
#include "client/scripting/TwTemplateWizard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "client/forms/TwControlFactory.h"
#include "client/frame/MakeMacroUrl.h"
#include "client/frame/TwPrintTemplateInfo.h"
#include "client/scripting/TwMacroRegistry.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;
namespace fs = std::filesystem;

class TwTemplateWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        CreateResourceManager();
        RegisterFormControlCreators();
        ASSERT_TRUE(first_.IsValid() && second_.IsValid());
        // The share path takes several folders separated by semicolons. The order matters: second_
        // comes last, and the new template test expects its file there.
        gui::PathSettingsTable::Get().SetPath(gui::kPathShare, first_.Text() + ";" + second_.Text());
        fs::create_directories(first_ / "wizard");
        fs::create_directories(second_ / "wizard");
        TwTemplateWizard::Register();
        (void)gui::test::TakeMessageBoxLog();
        (void)gui::test::TakeDialogLog();
    }
    void TearDown() override {
        // The macro registry and the path table are shared by the whole process, so what SetUp put
        // there has to be taken out for the next test.
        TwMacroRegistry::Get().Unregister(UString(TwTemplateWizard::kNewMacro));
        TwMacroRegistry::Get().Unregister(UString(TwTemplateWizard::kEditMacro));
        gui::PathSettingsTable::Get().Reset();
        (void)gui::test::TakeMessageBoxLog();
    }

    test_support::TempFolder first_;
    test_support::TempFolder second_;
};

TEST_F(TwTemplateWizardTest, AnEditedTitleArrivesAsOneTextAndIsWrittenBack) {
    TwPrintTemplateInfo info;
    info.title = UString(u"Old");
    info.info = {UString(u"event"), UString(u"day,")};
    info.printout = UString(u"days");
    const std::string path = first_.Write("wizard/tw01.vor", info.Write());
    // The title reads a"),x(" and would, pasted unescaped into the URL, close the third argument
    // and the call early. It comes back whole only if MakeMacroUrl keeps it one argument.
    const UString title(u"a\"),x(\"");
    gui::test::ScriptDialog({"Printout=tasks", "!Ok"});
    ASSERT_TRUE(TwMacroRegistry::Get().Run(MakeMacroUrl(
        u"macro://#SchedulePrinting.ScheduleWizardEx.ScheduleEdit(\"$(ARG1)\",\"$(FILENAME)\",\"$(NAME)\")",
        {{u"$(ARG1)", UString(u"event")}, {u"$(FILENAME)", TwPrintTemplateInfo::FileUrlOf(path)}, {u"$(NAME)", title}})));
    TwPrintTemplateInfo read;
    ASSERT_TRUE(read.Read(path));
    EXPECT_EQ(read.title, title);
    EXPECT_EQ(read.printout, UString(u"tasks"));
    // The script changed Printout alone, so the info words must survive the rewrite untouched.
    EXPECT_EQ(read.info, info.info);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    // Cancelled: nothing changes.
    gui::test::ScriptDialog({"Title=Other", "!Cancel"});
    EXPECT_FALSE(TwTemplateWizard::Edit(UString(u"event"), TwPrintTemplateInfo::FileUrlOf(path), UString(u"x")));
    ASSERT_TRUE(read.Read(path));
    EXPECT_EQ(read.title, title);
}

TEST_F(TwTemplateWizardTest, OnlyTemplatesInATemplateFolderAreEdited) {
    test_support::TempFolder other;
    ASSERT_TRUE(other.IsValid());
    const std::string outside = other.Write("tw01.vor", "keep");
    // Each path breaks one condition only: the first has a template's name but lies outside the
    // share folders, the second lies in a wizard folder under another kind of name.
    const std::string wrongName = first_.Write("wizard/notes.txt", "keep");
    for (const std::string& path : {outside, wrongName}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(TwTemplateWizard::Edit(UString(u"event"), TwPrintTemplateInfo::FileUrlOf(path), UString(u"t")));
        const auto boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].resId, 7202);
    }
    // The refusal comes before the wizard opens, so the message box is all the user sees.
    EXPECT_TRUE(gui::test::TakeDialogLog().empty());
}

TEST_F(TwTemplateWizardTest, ANewTemplateTakesTheFirstFreeNameOfTheLastFolder) {
    // With tw11.vor taken, the wizard must go on to tw12.vor and leave the user's file alone.
    second_.Write("wizard/tw11.vor", "a user's file");
    gui::test::ScriptDialog({"Title=Mine", "!Ok"});
    ASSERT_TRUE(TwMacroRegistry::Get().Run(UString(u"macro://#SchedulePrinting.ScheduleWizard.MASMain(\"task\")")));
    TwPrintTemplateInfo read;
    ASSERT_TRUE(read.Read((second_ / "wizard" / "tw12.vor").string()));
    EXPECT_EQ(read.title, UString(u"Mine"));
    EXPECT_EQ(read.info, std::vector<UString>{UString(u"task")});
    gui::test::ScriptDialog({"Title=Not made", "!Cancel"});
    EXPECT_FALSE(TwTemplateWizard::Create(UString(u"task")));
    // tw11 and tw12 are in use by now, so tw13 is the name a cancelled run would have taken.
    EXPECT_FALSE(fs::exists(second_ / "wizard" / "tw13.vor"));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

}  // namespace

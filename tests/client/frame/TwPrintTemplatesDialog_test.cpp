/*
 * Drives the dialog that picks a print template and the range of days to print. Queued scripts
 * press its controls while Execute() runs, and queued answers serve its message boxes, so both
 * must be set up before the call that uses them. The dialog works on a template list and a
 * TwPrintRange owned by the test, which is where the results are read after Ok. Some tests skip
 * Execute() and call LoadValues() and the handlers directly, so that they can look at the focus in
 * between.
 */
#include "client/frame/TwPrintTemplatesDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "client/forms/FmxControl.h"
#include "client/forms/TwControlFactory.h"
#include "client/frame/TwPrintRange.h"
#include "client/frame/TwPrintTemplateInfo.h"
#include "client/frame/TwPrintTemplateList.h"
#include "client/session/TwHookRegistry.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/application.h"
#include "platform/gui/list_box.h"
#include "platform/gui/message_box.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;
using tools::Date;

// The range belongs to the fixture and not to a dialog, so what one dialog stores in it is what
// the next dialog of the same test starts from.
class TwPrintTemplatesDialogTest : public ::testing::Test {
protected:
    // Runs once for the suite and before any dialog is made: the dialogs need the test mode, the
    // resources and the registered control creators.
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
        RegisterFormControlCreators();
    }
    void SetUp() override {
        ASSERT_TRUE(share_.IsValid());
        gui::PathSettingsTable::Get().SetPath(gui::kPathShare, share_.Text());
        std::filesystem::create_directories(share_ / "wizard");
        // The three templates differ in their last entry, the range kind. The list follows the
        // file names, so they can be selected as 0, 1 and 2.
        Put("tw01.vor", u"Days", u"list");
        Put("tw02.vor", u"Details", u"detail");
        Put("tw03.vor", u"Free", u"any");
        // Records the address instead of running a macro. The lambda holds this fixture, so
        // TearDown() must take it out before the fixture is destroyed.
        TwHookRegistry::Get().SetMacroRunner(
            [this](const UString& address, const UString&, int32_t, const std::vector<binding::NamedValue>&) {
                macros.push_back(binding::Narrow(address));
            });
        (void)gui::test::TakeMessageBoxLog();
        (void)gui::test::TakeDialogLog();
        range_.Name = UString(u"day");
        range_.StartDate = Date(20270310);
        range_.EndDate = Date(20270310);
    }
    void TearDown() override {
        TwHookRegistry::Get().SetMacroRunner(nullptr);
        gui::PathSettingsTable::Get().Reset();
        (void)gui::test::TakeMessageBoxLog();
    }

    void Put(const std::string& name, const char16_t* title, const char16_t* rangeKind) {
        TwPrintTemplateInfo info;
        info.title = UString(title);
        // The comma after "day" keeps the range kind a name of its own: the entries join to
        // "day,list". Without it they would become "daylist", and the template could no longer be
        // found as "day".
        info.info = {UString(u"event"), UString(u"day,"), UString(rangeKind)};
        share_.Write("wizard/" + name, info.Write());
    }
    static bool Enabled(TwPrintTemplatesDialog& dialog, const char16_t* name) {
        FmxControl* control = dialog.GetControlList().Find(UString(name), nullptr);
        // A control that is not found counts as disabled.
        return control && control->GetWindow(true).IsEnabled();
    }

    test_support::TempFolder share_;
    TwPrintRange range_;
    std::vector<std::string> macros;
};

TEST_F(TwPrintTemplatesDialogTest, TheTemplatesRangeKindDecidesTheChoices) {
    const struct {
        uint16_t selected;
        uint16_t mode;
        bool fromTo;
        bool selection;
    } cases[] = {
        {0, TwPrintRange::kModeShownDays, false, false},  // "list"
        {1, TwPrintRange::kModeSelection, false, true},   // "detail"
        {2, TwPrintRange::kModeShownDays, true, false},   // anything else
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        TwPrintTemplateList list(UString(u"event"));
        ASSERT_EQ(list.GetCount(), 3u);
        TwPrintTemplatesDialog dialog(gui::Window(), list, range_);
        ASSERT_TRUE(dialog.IsSound());
        dialog.SetSelection(c.selected);
        // Queued first because Execute() does not return until the dialog is closed. It answers 1
        // for Ok and 0 for Cancel.
        gui::test::ScriptDialog({"!Ok"});
        EXPECT_EQ(dialog.Execute(), 1);
        EXPECT_EQ(range_.Mode, c.mode);
        EXPECT_EQ(dialog.GetSelection(), c.selected);
        EXPECT_EQ(Enabled(dialog, u"!Art_FromTo"), c.fromTo);
        EXPECT_EQ(Enabled(dialog, u"!Art_Selection"), c.selection);
        // The dates belong to the from-to choice, which none of these cases makes, not even the
        // last one, where it is offered.
        EXPECT_FALSE(Enabled(dialog, u"!Start_Date"));
    }
}

TEST_F(TwPrintTemplatesDialogTest, AFromToRangeIsStoredAndAnEndBeforeTheStartKeepsTheDialogOpen) {
    TwPrintTemplateList list(UString(u"event"));
    {
        TwPrintTemplatesDialog dialog(gui::Window(), list, range_);
        dialog.SetSelection(2);
        gui::test::ScriptDialog({"!Art_FromTo=1", "!Start_Date=20270308", "!End_Date=20270314", "!Ok"});
        EXPECT_EQ(dialog.Execute(), 1);
        EXPECT_EQ(range_.Mode, TwPrintRange::kModeFromTo);
        EXPECT_EQ(range_.StartDate, Date(20270308));
        EXPECT_EQ(range_.EndDate, Date(20270314));
        // 8 to 14 March with both ends counted.
        EXPECT_EQ(range_.GetFromToDays().size(), 7u);
    }
    {
        TwPrintTemplatesDialog dialog(gui::Window(), list, range_);
        dialog.SetSelection(2);
        gui::test::ScriptDialog({"!Art_FromTo=1", "!Start_Date=20270314", "!End_Date=20270308", "!Ok"});
        // Ok is refused because the end lies before the start, so the dialog is still open when
        // the first script has run out. This second script closes it.
        gui::test::ScriptDialog({"!Cancel"});
        EXPECT_EQ(dialog.Execute(), 0);
        // Still the start stored by the dialog before. Had the refused values been taken over, it
        // would be 14 March.
        EXPECT_EQ(range_.StartDate, Date(20270308));
        const auto boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].resId, 720);
    }
    {
        // Told, the user is put on the end date to correct it.
        TwPrintTemplatesDialog dialog(gui::Window(), list, range_);
        dialog.SetSelection(2);
        // Execute() is not called here, so the controls have to be filled by hand before they are
        // used.
        dialog.LoadValues();
        const auto window = [&](const char16_t* name) {
            FmxControl* control = dialog.GetControlList().Find(UString(name), nullptr);
            return control != nullptr ? control->GetWindow(true) : gui::Window();
        };
        // As the user gives them: checking the range enables its dates.
        const struct {
            const char16_t* name;
            const char* value;
        } entries[] = {{u"!Art_FromTo", "1"}, {u"!Start_Date", "20270314"}, {u"!End_Date", "20270308"}};
        for (const auto& entry : entries) {
            const std::string name = binding::Narrow(UString(entry.name));
            // SetByName() answers an empty text when the value was set.
            ASSERT_EQ(gui::test::SetByName(window(entry.name), name, entry.value), "") << name;
        }
        // Puts the focus somewhere else first, so that finding it on the end date below can only
        // be the work of CheckValues().
        gui::test::MoveFocus(window(u"!PrintTemplates"));
        EXPECT_FALSE(dialog.CheckValues());
        EXPECT_EQ(gui::test::TakeMessageBoxLog().size(), 1u);
        EXPECT_TRUE(window(u"!End_Date").HasFocus());
    }
}

TEST_F(TwPrintTemplatesDialogTest, EditQuotesTheTitleAndDeletingTheLastTemplateEmptiesTheList) {
    std::filesystem::remove(share_ / "wizard" / "tw02.vor");
    std::filesystem::remove(share_ / "wizard" / "tw03.vor");
    // Replaces the remaining template with one whose title holds quotes and brackets. Put into a
    // macro call as it is, such a title would end the argument early. The list is made after this,
    // since it has to show the changed folder.
    Put("tw01.vor", u"a\"),x(\"", u"list");
    TwPrintTemplateList list(UString(u"event"));
    ASSERT_EQ(list.GetCount(), 1u);
    TwPrintTemplatesDialog dialog(gui::Window(), list, range_);
    // Answers are used up in order: the first Delete is declined and changes nothing, the second
    // is confirmed and removes the file.
    gui::test::AnswerMessageBox(gui::kAnswerNo);
    gui::test::AnswerMessageBox(gui::kAnswerYes);
    gui::test::ScriptDialog({"!New", "!Edit", "!EditAsPattern", "!Delete", "!Delete", "!Cancel"});
    EXPECT_EQ(dialog.Execute(), 0);
    // The list is the test's own and the dialog changes it in place, so after the deletion it has
    // no URL left and the text stays empty.
    const std::string file = binding::Narrow(list.GetURLs().empty() ? UString() : list.GetURLs()[0]);
    // New, Edit and EditAsPattern run one macro each; Delete runs none.
    ASSERT_EQ(macros.size(), 3u);
    EXPECT_EQ(macros[0], "macro://#SchedulePrinting.ScheduleWizard.MASMain(\"event\")");
    // The title a"),x(" must arrive as one argument, so each quote in it is expected with a
    // backslash before it.
    EXPECT_EQ(macros[1], "macro://#SchedulePrinting.ScheduleWizardEx.ScheduleEdit(\"event\",\"" +
                             binding::Narrow(TwPrintTemplateInfo::FileUrlOf((share_ / "wizard" / "tw01.vor").string())) +
                             "\",\"a\\\"),x(\\\"\")");
    // Editing the template itself opens the same editor on it.
    EXPECT_EQ(macros[2], macros[1]);
    EXPECT_TRUE(file.empty());
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(share_ / "wizard" / "tw01.vor"));
    // One question for each press of Delete, the declined one included.
    EXPECT_EQ(gui::test::TakeMessageBoxLog().size(), 2u);
}

TEST_F(TwPrintTemplatesDialogTest, ADoubleClickOnATemplateActsAsOk) {
    TwPrintTemplateList list(UString(u"event"));
    TwPrintTemplatesDialog dialog(gui::Window(), list, range_);
    FmxControl* templates = dialog.GetControlList().Find(UString(u"!PrintTemplates"), nullptr);
    ASSERT_NE(templates, nullptr);
    // The range choices sit in the print options, made with the list.
    FmxControl* options = dialog.GetControlList().Find(UString(u"!PrintOptionsDialog"), nullptr);
    ASSERT_NE(options, nullptr);
    bool clicked = false;
    // Presses nothing, so the dialog stays open until the posted double click has been handled.
    gui::test::ScriptDialog({"!Wait"});
    // Posted before Execute(), since that call blocks, and handled by the event loop it runs. The
    // lambda captures locals by reference, which is sound because Execute() returns before they go
    // out of scope. An answer of 0 would mean that nothing was posted.
    ASSERT_NE(gui::Application::PostUserEvent([&](uint32_t) {
                  clicked = gui::test::DoubleClickEntry(gui::ListBox::From(templates->GetWindow(true)), 1);
                  // A dialog still open is ended, so that no test waits.
                  if (!clicked) dialog.End(0);
              }),
              0u);
    EXPECT_EQ(dialog.Execute(), 1);
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(options->PeekWindow().IsEmpty());
    EXPECT_EQ(dialog.GetSelection(), 1u);
    // Entry 1 is "Details" with the range kind "detail", so a double click stores the mode just as
    // Ok does.
    EXPECT_EQ(range_.Mode, TwPrintRange::kModeSelection);
}

TEST_F(TwPrintTemplatesDialogTest, TheButtonsTakeBackTheFocusAndATemplateThatStaysIsTold) {
    TwPrintTemplateList list(UString(u"event"));
    TwPrintTemplatesDialog dialog(gui::Window(), list, range_);
    dialog.LoadValues();
    FmxControl* templates = dialog.GetControlList().Find(UString(u"!PrintTemplates"), nullptr);
    ASSERT_NE(templates, nullptr);
    const auto button = [&](const char16_t* name) {
        FmxControl* control = dialog.GetControlList().Find(UString(name), nullptr);
        return control != nullptr ? control->GetWindow(true) : gui::Window();
    };
    for (const char16_t* name : {u"!New", u"!Edit", u"!Delete"}) {
        SCOPED_TRACE(binding::Narrow(UString(name)));
        if (std::u16string_view(name) == u"!Delete") {
            // The selected template's file turns into a folder with something
            // in it: no one, not even an administrator, deletes that as a file.
            const std::optional<std::string> path = TwPrintTemplateInfo::PathOfFileUrl(list.GetURLs()[0]);
            ASSERT_TRUE(path.has_value());
            std::filesystem::remove(*path);
            std::filesystem::create_directories(std::filesystem::path(*path) / "kept");
            // Agrees to the deletion, so that it is really tried and fails on the folder.
            gui::test::AnswerMessageBox(gui::kAnswerYes);
        }
        // Moves the focus back to the list in each round. Otherwise a button could pass without
        // HandleControl() having given it the focus.
        gui::test::MoveFocus(templates->GetWindow(true));
        dialog.HandleControl(UString(name));
        EXPECT_TRUE(button(name).HasFocus());
    }
    const auto boxes = gui::test::TakeMessageBoxLog();
    // New and Edit show no box. Delete shows two: first the question, then the message that the
    // template could not be removed, with the system's reason in its text.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].resId, 722);
    EXPECT_EQ(boxes[1].resId, 7235);
    EXPECT_NE(boxes[1].text.find("not empty"), std::string::npos) << boxes[1].text;
}

}  // namespace

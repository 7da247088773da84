// Form dialogs, tab pages and form windows: the modal loop with its value
// hooks, OK and Cancel, margins of tab pages, and root replacement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/forms/FmxLogicToPixel.h"
#include "client/forms/TwFormDialog.h"
#include "client/forms/TwFormTabPage.h"
#include "client/forms/TwFormWindow.h"
#include "tests/client/forms/form_test_support.h"

namespace {

using namespace form_test;

// A form with an edit "Name" and the OK and Cancel buttons.
std::vector<uint8_t> NameForm() {
    // The edit has a name in its control part and an empty part of its own. It is turned into hex
    // because Column joins its records as text.
    const std::string edit = Hex(Record(403, Named("Name") + Part({})));
    return TopWindow("Person", Column({edit, OkButton(), CancelButton()}));
}

// Counts the calls Execute makes to the three value hooks and can refuse the first few checks.
class CountingDialog : public TwFormDialog {
public:
    using TwFormDialog::TwFormDialog;
    // The count goes up before the comparison. With refusals at 1, the first call compares 1 > 1
    // and refuses, the second 2 > 1 and accepts; with 0 the first call already accepts.
    bool CheckValues() override {
        ++checks;
        return checks > refusals;
    }
    // Passes on to the base class, as StoreValues does, so the values really move between the
    // object and the controls.
    void LoadValues() override {
        ++loads;
        TwFormDialog::LoadValues();
    }
    void StoreValues() override {
        ++stores;
        TwFormDialog::StoreValues();
    }
    int checks = 0;
    int loads = 0;
    int stores = 0;
    int refusals = 0;
};

// Builds on LeafTest because the scripts type into "Name", which needs the real edit control under
// 403 instead of the fixed leaf.
class TwFormDialogTest : public LeafTest {
protected:
    void SetUp() override {
        (void)gui::test::TakeDialogLog();
        record_ = NameForm();
    }
    // A script left over means that a dialog ran fewer times than the test planned.
    void TearDown() override { EXPECT_EQ(gui::test::GetUnusedScripts(), 0u); }

    // IdOf keeps only a pointer to these bytes, so the vector must not change or go away while a
    // dialog uses it.
    std::vector<uint8_t> record_;
    DataObject data_{{u"Name", GetUStringType()}};
};

TEST_F(TwFormDialogTest, RefusedCheckRunsTheLoopAgainAndStoresOnce) {
    data_.Set(u"Name", UStr("old"));
    // Makes the record bytes readable for the id. It comes before the dialog, so it is also still
    // in force when the dialog is destroyed.
    const FmxRecordReader::BytesScope scope(record_);
    CountingDialog dialog(gui::Window(), IdOf(record_), data_.Get());
    dialog.refusals = 1;
    ASSERT_TRUE(dialog.IsSound());
    EXPECT_EQ(dialog.GetWindow().GetText(), "Person");
    // Each run of the modal loop uses up one script. The first types "ann" and is refused; the
    // second only presses OK.
    gui::test::ScriptDialog({"Name=ann", "!Ok"});
    gui::test::ScriptDialog({"!Ok"});  // the entry survives the refusal
    EXPECT_EQ(dialog.Execute(), 1);
    EXPECT_EQ(dialog.checks, 2);
    // Loading happens once, ahead of the loop. Loading again after the refusal would put "old"
    // back over the typed "ann".
    EXPECT_EQ(dialog.loads, 1);
    EXPECT_EQ(dialog.stores, 1);
    EXPECT_EQ(StrOf(data_.Value(u"Name")), "ann");
    const gui::Size least = dialog.GetWindow().GetMinOutputSize();
    EXPECT_EQ(least.width, dialog.GetTopControl().GetMinSize(false));
    EXPECT_EQ(least.height, dialog.GetTopControl().GetMinSize(true));
    const auto log = gui::test::TakeDialogLog();
    // One entry for each run of the loop: the refused run also ended with 1, since the check comes
    // after the dialog has ended.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].outcome, "ended 1");
    EXPECT_EQ(log[1].outcome, "ended 1");
}

TEST_F(TwFormDialogTest, CancelReturnsZeroAndLeavesTheObject) {
    data_.Set(u"Name", UStr("old"));
    const FmxRecordReader::BytesScope scope(record_);
    CountingDialog dialog(gui::Window(), IdOf(record_), data_.Get());
    gui::test::ScriptDialog({"Name=bob", "!Cancel"});
    // Cancel skips both the check and the store, so "bob" never gets past the edit control.
    EXPECT_EQ(dialog.Execute(), 0);
    EXPECT_EQ(dialog.checks, 0);
    EXPECT_EQ(dialog.stores, 0);
    EXPECT_EQ(StrOf(data_.Value(u"Name")), "old");
}

TEST_F(TwFormDialogTest, WithoutDataObjectTheDialogStillRuns) {
    const FmxRecordReader::BytesScope scope(record_);
    // With a null object there is nothing to load from or store to, yet OK still gives 1.
    TwFormDialog dialog(gui::Window(), IdOf(record_), nullptr);
    gui::test::ScriptDialog({"Name=x", "!Ok"});
    EXPECT_EQ(dialog.Execute(), 1);
}

TEST_F(TwFormDialogTest, DamagedRecordShowsNothing) {
    std::vector<uint8_t> broken = record_;
    // The record ends with the title, "Person" with its NUL and a pad byte, eight bytes in all.
    // Cutting four leaves "Pers" with no NUL.
    broken.resize(broken.size() - 4);
    // Writes the new length, low byte first, into the header's size field, so that the header
    // agrees with the bytes and the damage lies in the title part.
    broken[4] = static_cast<uint8_t>(broken.size() & 0xFF);
    broken[5] = static_cast<uint8_t>(broken.size() >> 8);
    const FmxRecordReader::BytesScope scope(broken);
    TwFormDialog dialog(gui::Window(), IdOf(broken), data_.Get());
    EXPECT_FALSE(dialog.IsSound());
    EXPECT_EQ(dialog.Execute(), 0);
    EXPECT_TRUE(gui::test::TakeDialogLog().empty());  // never ran
}

TEST_F(TwFormDialogTest, TabPageMarginReplacesTheRecordsMargins) {
    // A cell with record margins of 2 units around a 40 x 20 pixel leaf.
    const std::string leaf = Hex(Record(403, Part({{0x0001, "00 00 28 00"}}) + Part({})));
    const std::vector<uint8_t> cell =
        Record(410, Part({}) + Part({{0x0001, leaf}, {0x0008, Word(2)}, {0x0010, Word(2)}, {0x0020, Word(2)},
                                     {0x0040, Word(2)}}));
    const FmxRecordReader::BytesScope scope(cell);
    // Margins are compared in pixels, converted separately across and down, which is why a point
    // is kept for each.
    const gui::Point two = FmxLogicToPixel({2, 2});
    const gui::Point four = FmxLogicToPixel({4, 4});
    // A page margin of 0 keeps the record's 2 units; 4 takes their place on all four sides.
    for (const auto& [margin, want] : {std::pair<uint16_t, gui::Point>{0, two}, {4, four}}) {
        SCOPED_TRACE(margin);
        TwFormTabPage page(gui::Window(), IdOf(cell), data_.Get(), 0, margin, {}, binding::UString(u"ann"));
        ASSERT_TRUE(page.IsSound());
        for (bool vertical : {false, true}) {
            const int32_t w = vertical ? want.y : want.x;
            EXPECT_EQ(page.GetRoot().GetLeadingMargin(vertical), w);
            EXPECT_EQ(page.GetRoot().GetTrailingMargin(vertical), w);
        }
        EXPECT_EQ(page.GetControlList().GetTranslator().GetUserId(), binding::UString(u"ann"));
    }
}

TEST_F(TwFormDialogTest, FormWindowDeletesTheOldRootFirst) {
    // Outlives the form window and the roots it owns, which have to leave the list when they are
    // deleted.
    FmxControlList list;
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    top.Show();
    TwFormWindow window(top);
    window.SetRoot(std::make_unique<FixedControl>(list, 10, 10));
    EXPECT_EQ(list.GetCount(), 1u);
    window.SetRoot(std::make_unique<FixedControl>(list, 20, 20));
    // Still 1 and not 2: the replaced root is gone from the list.
    EXPECT_EQ(list.GetCount(), 1u);
    // Shown before the resize because hidden windows hear none, and the root would then not be
    // placed.
    window.GetWindow().Show();
    window.GetWindow().SetPosSize(0, 0, 50, 40);
    EXPECT_EQ(window.GetRoot()->GetPlacedSize(false), window.GetWindow().GetOutputSize().width);
    top.Destroy();
}

}  // namespace

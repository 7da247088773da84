// The work-week chooser on the work-week dialog's form: labels turned to the
// first weekday, the mask's bits tied to the weekdays' names, the last work
// day that cannot be taken away, and the dialog run as the views run it.
#include "client/dialogs/TwWorkWeekChooser.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "client/dialogs/RegisterViewDialogs.h"
#include "client/dialogs/TwWorkWeekDialog.h"
#include "client/session/TwHookRegistry.h"
#include "client/forms/TwControlFactory.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/test_hooks.h"

namespace {

// Checks the chooser through the real dialog: a test builds a TwWorkWeekDialog with a mask and a
// first weekday, takes its chooser, and compares the boxes with the mask. Bit 0 of a mask is
// Monday and bit 6 Sunday whatever weekday comes first; only the slots turn, so slot s shows
// kFormLabels[(s + first) % 7]. Later tests click boxes by control name, run the dialog from a
// queued script, and reach it through the hook registry.
const std::array<std::string, 7> kFormLabels = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                "Friday", "Saturday", "Sunday"};

// Prepares the offscreen toolkit, the resources and the form's control creators once for the
// suite, since the tests' dialogs are built from them.
class WorkWeekChooserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
        RegisterFormControlCreators();
    }
    void TearDown() override {
        (void)gui::test::TakeDialogLog();
        // A script still queued here means that a test expected a dialog that never ran, so it
        // fails instead of leaking into the next test.
        EXPECT_EQ(gui::test::GetUnusedScripts(), 0U);
    }

    // The slots checked, as a string of seven '0'/'1'.
    static std::string Checked(const TwWorkWeekChooser& chooser) {
        std::string out;
        // Characters stand for slots, not weekdays: the same mask gives another string once the
        // first weekday changes.
        for (uint16_t slot = 0; slot < 7; ++slot) out += chooser.GetBox(slot).IsChecked() ? '1' : '0';
        return out;
    }
};

TEST_F(WorkWeekChooserTest, TheRowReadsFromTheFirstWeekdayAndEachBitStaysWithItsDaysName) {
    for (uint16_t first = 0; first < 7; ++first) {
        SCOPED_TRACE(first);
        TwWorkWeekDialog dialog(gui::Window(), 0, first);
        TwWorkWeekChooser& chooser = dialog.GetChooser();
        // The rotation is the slot that shows Monday: with first = 6 it is (7 - 6) % 7 = 1, and
        // the outer % 7 keeps it 0 when Monday is first.
        EXPECT_EQ(chooser.GetRotation(), (7 - first) % 7);
        for (uint16_t slot = 0; slot < 7; ++slot) {
            // A missing box ends the test here, before its text is read.
            ASSERT_FALSE(chooser.GetBox(slot).IsEmpty());
            EXPECT_EQ(chooser.GetBox(slot).GetText(), kFormLabels[(slot + first) % 7]) << slot;
        }
        // Bit n checks exactly the box that shows weekday n.
        for (uint16_t n = 0; n < 7; ++n) {
            chooser.SetMask(static_cast<uint16_t>(1U << n));
            for (uint16_t slot = 0; slot < 7; ++slot) {
                EXPECT_EQ(chooser.GetBox(slot).IsChecked(), chooser.GetBox(slot).GetText() == kFormLabels[n]);
            }
        }
        // Every non-empty week must come back unchanged under each rotation, so turning the bits
        // into slots and back loses nothing.
        for (uint16_t mask = 1; mask < 128; ++mask) {
            chooser.SetMask(mask);
            ASSERT_EQ(chooser.GetMask(), mask);
        }
    }
}

TEST_F(WorkWeekChooserTest, SundayFirstPutsSundayInTheFirstSlotWithBitSix) {
    TwWorkWeekDialog dialog(gui::Window(), 31, 6);
    TwWorkWeekChooser& chooser = dialog.GetChooser();
    EXPECT_EQ(chooser.GetBox(0).GetText(), "Sunday");
    // 31 is Monday to Friday, bits 0 to 4; with Sunday in slot 0 they land in slots 1 to 5.
    EXPECT_EQ(Checked(chooser), "0111110");
    chooser.SetMask(64);
    EXPECT_EQ(Checked(chooser), "1000000");
}

TEST_F(WorkWeekChooserTest, BitsAboveTheWeekAreIgnoredAndNeverReadBack) {
    TwWorkWeekDialog dialog(gui::Window(), 0xFF85, 0);
    TwWorkWeekChooser& chooser = dialog.GetChooser();
    // 0xFF85 keeps only its low seven bits: 0x85 & 0x7F = 5, which is Monday and Wednesday.
    EXPECT_EQ(chooser.GetMask(), 5);
    EXPECT_EQ(Checked(chooser), "1010000");
    chooser.SetMask(0xFF80);
    // An empty week set from code is accepted; the last work day is held only against clicks.
    EXPECT_EQ(chooser.GetMask(), 0);

    // Without boxes the chooser gives back the week it was last given.
    TwWorkWeekChooser bare;
    bare.Bind(nullptr, 3);
    bare.SetMask(0x8031);
    EXPECT_EQ(bare.GetMask(), 0x31);
}

TEST_F(WorkWeekChooserTest, ClickingAwayTheLastWorkDayIsUndoneWithOneBeepAndStillTold) {
    TwWorkWeekDialog dialog(gui::Window(), 0x11, 6);
    TwWorkWeekChooser& chooser = dialog.GetChooser();
    int told = 0;
    // The link is set after the dialog has filled its boxes, so the count covers the clicks below
    // alone.
    chooser.SetChangeLink([&](TwWorkWeekChooser& c) {
        EXPECT_EQ(&c, &chooser);
        ++told;
    });
    // The beeps are compared with this starting count, so beeps from earlier tests do not matter.
    const uint32_t beeps = gui::test::GetBeepCount();
    // Monday is slot 1 and Friday slot 5 with Sunday first.
    ASSERT_EQ(gui::test::SetByName(dialog.GetWindow(), "!Weekday_1", "0"), "");
    EXPECT_EQ(chooser.GetMask(), 0x10);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(gui::test::GetBeepCount(), beeps);

    // Friday is now the only day left, so the box is checked again and the mask stays 0x10, yet
    // the link is still called.
    ASSERT_EQ(gui::test::SetByName(dialog.GetWindow(), "!Weekday_5", "0"), "");
    EXPECT_TRUE(chooser.GetBox(5).IsChecked());
    EXPECT_EQ(chooser.GetMask(), 0x10);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(gui::test::GetBeepCount(), beeps + 1);
}

// The results are 1 for Ok and 0 for Cancel. With Monday first, slot 5 is Saturday, bit 5, so
// checking it turns 31 into 31 + 32 = 63.
TEST_F(WorkWeekChooserTest, TheDialogHandsBackAChangedWeekOnlyOnOk) {
    const struct {
        std::vector<std::string> script;
        uint16_t given;
        int result;
        uint16_t after;
    } kCases[] = {
        {{"!Weekday_5=1", "!Ok"}, 31, 1, 63},
        {{"!Weekday_5=1", "!Cancel"}, 31, 0, 31},
        // Unchanged: the caller's mask stays as it was given, high bits and all.
        {{"!Ok"}, 0x801F, 1, 0x801F},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.script.front());
        // The script must be queued before Run, which comes back only when the dialog has been
        // closed.
        gui::test::ScriptDialog(c.script);
        uint16_t mask = c.given;
        EXPECT_EQ(TwWorkWeekDialog::Run(gui::Window(), mask, 0), c.result);
        EXPECT_EQ(mask, c.after);
    }
}

TEST_F(WorkWeekChooserTest, TheLibraryStartInstallsTheViewsDialogs) {
    TwHookRegistry& hooks = TwHookRegistry::Get();
    RegisterViewDialogs();
    EXPECT_TRUE(hooks.GetBusyWindowOptionsDialog());
    EXPECT_TRUE(hooks.GetWorkWeekDialog());
    // The EXPECT above does not stop the test, so this check keeps an empty hook from being called
    // and lets the removal below still happen.
    if (hooks.GetWorkWeekDialog()) {
        gui::test::ScriptDialog({"!Weekday_6=1", "!Ok"});
        uint16_t mask = 31;
        EXPECT_EQ(hooks.GetWorkWeekDialog()(gui::Window(), mask, 0), 1);
        EXPECT_EQ(mask, 31 | 64);
    }
    // The registry is shared by the process, so the dialogs are taken out again, which also shows
    // that removal empties both hooks.
    RemoveViewDialogs();
    EXPECT_FALSE(hooks.GetWorkWeekDialog());
    EXPECT_FALSE(hooks.GetBusyWindowOptionsDialog());
}

}  // namespace

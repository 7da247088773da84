// The print and printer-setup dialogs: scripted choices reach the printer
// only when the dialog is accepted, and the print dialog's options button
// runs its handler.
#include "platform/gui/print_dialog.h"

#include <gtest/gtest.h>

#include "platform/gui/printer.h"
#include "platform/gui/printer_setup_dialog.h"
#include "platform/gui/test_hooks.h"

namespace {

// Plays scripted steps into the print and printer-setup dialogs and looks at the printer they were
// given. Each script is queued before Execute(), which runs it and returns 0 for a cancel and 1
// for an accept. Each test first cancels to show the printer unchanged, then accepts the same
// choices to show them applied.
TEST(PrintDialog, TheChoicesReachThePrinterOnlyWhenAccepted) {
    gui::test::Enable();
    gui::Printer printer;
    int optionsRun = 0;
    {
        gui::PrintDialog dialog(gui::Window(), printer);
        dialog.SetOptionsHandler([&] {
            ++optionsRun;
            // The braces make the handler return int16_t; a plain 0 would make it return int.
            return int16_t{0};
        });
        gui::test::ScriptDialog({"Copies=3", "Collate=0", "!Options", "!Cancel"});
        EXPECT_EQ(dialog.Execute(), 0);
        EXPECT_EQ(printer.GetCopyCount(), 1u);
        EXPECT_TRUE(printer.IsCollate());
        gui::test::ScriptDialog({"Printer=PDF file", "Copies=3", "Collate=0", "!Options", "!Ok"});
        EXPECT_EQ(dialog.Execute(), 1);
    }
    // One run was cancelled and one accepted: the handler runs when the button is pressed,
    // whatever the dialog's outcome.
    EXPECT_EQ(optionsRun, 2);
    EXPECT_EQ(printer.GetCopyCount(), 3u);
    EXPECT_FALSE(printer.IsCollate());
    // "PDF file" is the dialog's entry for the printer whose name is empty, so choosing it leaves
    // the name empty.
    EXPECT_EQ(printer.GetName(), "");
}

TEST(PrinterSetupDialog, PaperAndOrientationReachThePrinterOnlyWhenAccepted) {
    gui::test::Enable();
    gui::Printer printer;
    gui::PrinterSetupDialog dialog(gui::Window(), printer);
    gui::test::ScriptDialog({"Paper=Letter", "Landscape=1", "!Cancel"});
    EXPECT_EQ(dialog.Execute(), 0);
    EXPECT_EQ(printer.GetPaperFormat(), gui::kPaperA4);
    EXPECT_EQ(printer.GetOrientation(), gui::kOrientationPortrait);
    gui::test::ScriptDialog({"Paper=Letter", "Landscape=1", "!Ok"});
    EXPECT_EQ(dialog.Execute(), 1);
    EXPECT_EQ(printer.GetPaperFormat(), gui::kPaperLetter);
    EXPECT_EQ(printer.GetOrientation(), gui::kOrientationLandscape);
}

}  // namespace

// Whether a printer can print: the PDF printer always, none while the test
// hook holds every printer unusable.
#include <gtest/gtest.h>

#include "platform/gui/printer.h"
#include "platform/gui/test_hooks.h"

namespace {

TEST(PrinterUsable, ThePdfPrinterIsUsableUnlessTheHookSaysOtherwise) {
    gui::test::Enable();
    gui::Printer pdf;
    EXPECT_TRUE(pdf.IsUsable());
    // A name no system printer has leaves it printing to PDF.
    gui::Printer unknown("no such printer");
    EXPECT_TRUE(unknown.IsUsable());
    gui::test::SetPrintersUnusable(true);
    EXPECT_FALSE(pdf.IsUsable());
    EXPECT_FALSE(gui::Printer::GetShared().IsUsable());
    gui::test::SetPrintersUnusable(false);
    EXPECT_TRUE(gui::Printer::GetShared().IsUsable());
}

}  // namespace

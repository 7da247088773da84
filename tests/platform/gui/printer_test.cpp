// The printer: its settings round-trip, and without a system printer the
// pages an output device draws become a PDF file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/gui/output_device.h"
#include "platform/gui/printer.h"
#include "platform/gui/test_hooks.h"
#include "tests/support/test_support.h"

namespace {

// Checks a printer's settings and the PDF it writes when a file name is set. Settings are read
// back after good and refused values, with paper sizes following the orientation. The job test
// draws through an output device bound to the printer, in the order StartJob, NewPage, EndJob, and
// then reads the finished file as raw bytes with ReadFile, which gives an empty string if the file
// cannot be opened. Settings belong to each Printer object, apart from the one GetShared()
// returns.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override { gui::test::Enable(); }
};

TEST_F(PrinterTest, SettingsRoundTrip) {
    gui::Printer printer;
    EXPECT_EQ(printer.GetName(), "");
    EXPECT_EQ(printer.GetPaperFormat(), gui::kPaperA4);
    EXPECT_EQ(printer.GetOrientation(), gui::kOrientationPortrait);
    EXPECT_EQ(printer.GetPaperSize(), (gui::Size{595, 842}));  // A4 in points
    EXPECT_EQ(printer.GetCopyCount(), 1);
    EXPECT_TRUE(printer.IsPrintToFile());

    const struct {
        uint16_t format;
        uint16_t orientation;
        // Width and height as the paper lies, so the landscape rows have the larger number first:
        // A3 is 842 by 1191 points upright and 1191 by 842 here.
        gui::Size points;
    } kPages[] = {
        {gui::kPaperLetter, gui::kOrientationPortrait, {612, 792}},
        {gui::kPaperA3, gui::kOrientationLandscape, {1191, 842}},
        {gui::kPaperA5, gui::kOrientationPortrait, {420, 595}},
        {gui::kPaperLegal, gui::kOrientationLandscape, {1008, 612}},
    };
    for (const auto& p : kPages) {
        SCOPED_TRACE(p.format);
        printer.SetPaperFormat(p.format);
        printer.SetOrientation(p.orientation);
        EXPECT_EQ(printer.GetPaperFormat(), p.format);
        EXPECT_EQ(printer.GetOrientation(), p.orientation);
        EXPECT_EQ(printer.GetPaperSize(), p.points);
    }
    // The last row left the printer in landscape, so 300 by 500 is taken as already turned. Going
    // to portrait below swaps the sides to 500 by 300.
    printer.SetPaperSize({300, 500});  // landscape: as the paper lies
    EXPECT_EQ(printer.GetPaperFormat(), gui::kPaperUser);
    EXPECT_EQ(printer.GetPaperSize(), (gui::Size{300, 500}));
    printer.SetOrientation(gui::kOrientationPortrait);
    EXPECT_EQ(printer.GetPaperSize(), (gui::Size{500, 300}));
    // The printer is in portrait now, and these are Letter's upright sides, so the format is
    // recognised instead of staying kPaperUser.
    printer.SetPaperSize({612, 792});
    EXPECT_EQ(printer.GetPaperFormat(), gui::kPaperLetter);
    // A side of zero, an unknown format and an unknown orientation are each ignored, leaving
    // Letter in portrait.
    printer.SetPaperSize({0, 100});  // not taken
    printer.SetPaperFormat(42);
    printer.SetOrientation(7);
    EXPECT_EQ(printer.GetPaperFormat(), gui::kPaperLetter);
    EXPECT_EQ(printer.GetOrientation(), gui::kOrientationPortrait);

    printer.SetCopyCount(3);
    printer.SetCollate(true);
    printer.SetFileName("/tmp/plan.pdf");
    EXPECT_EQ(printer.GetCopyCount(), 3);
    EXPECT_TRUE(printer.IsCollate());
    EXPECT_EQ(printer.GetFileName(), "/tmp/plan.pdf");
    // Zero copies is raised to one, not ignored: the count was 3 before this call.
    printer.SetCopyCount(0);
    EXPECT_EQ(printer.GetCopyCount(), 1);
    printer.SetCollate(false);
    EXPECT_FALSE(printer.IsCollate());

    // A refused name leaves the printer on its empty name, which is itself accepted.
    EXPECT_FALSE(printer.SetName("no printer has this name"));
    EXPECT_EQ(printer.GetName(), "");
    EXPECT_TRUE(printer.SetName(""));
}

TEST_F(PrinterTest, DrawnPagesMakeAPdfFile) {
    test_support::TempFolder folder("gui");
    ASSERT_TRUE(folder.IsValid());
    gui::Printer printer;
    gui::OutputDevice device(printer);
    EXPECT_EQ(device.GetMapMode().unit, gui::kMapPoint);
    EXPECT_FALSE(printer.StartJob("Week"));  // no file to print to
    EXPECT_FALSE(printer.NewPage());
    EXPECT_FALSE(printer.EndJob());
    device.DrawText({10, 10}, "between jobs: nothing");

    const std::string path = folder.Text() + "/week.pdf";
    printer.SetFileName(path);
    ASSERT_TRUE(printer.StartJob("Week"));
    EXPECT_TRUE(printer.IsPrinting());
    EXPECT_FALSE(printer.StartJob("again"));
    printer.SetPaperFormat(gui::kPaperA3);  // not while printing
    EXPECT_EQ(printer.GetPaperFormat(), gui::kPaperA4);
    // A 9-point font is 9 points high on paper, whatever the printer's resolution.
    const gui::Size text = device.GetTextSize("Monday");
    // The upper bound leaves room for a line height above the nominal size, yet catches a height
    // given in printer pixels: 9 points at 600 dpi would be 75.
    EXPECT_GE(text.height, 9);
    EXPECT_LE(text.height, 12);
    device.SetFillColor(0x3366CC);
    device.DrawRect({72, 72, 200, 100});
    device.DrawText({72, 120}, "Monday");
    // StartJob already began the first page, so a single NewPage gives the two pages counted
    // below.
    EXPECT_TRUE(printer.NewPage());
    device.DrawText({72, 72}, "Tuesday");
    // The job has to end before the file is read, or the PDF could be incomplete.
    ASSERT_TRUE(printer.EndJob());
    EXPECT_FALSE(printer.IsPrinting());

    const std::string pdf = ReadFile(path);
    EXPECT_EQ(pdf.substr(0, 4), "%PDF");
    // The page tree's /Count entry holds the number of pages. Searching the raw bytes works only
    // while that object is written uncompressed.
    EXPECT_NE(pdf.find("/Count 2"), std::string::npos);

    // The folder does not exist, so the job fails at its start and must not leave the printer
    // marked as printing.
    printer.SetFileName(folder.Text() + "/missing/folder/x.pdf");
    EXPECT_FALSE(printer.StartJob("Nowhere"));
    EXPECT_FALSE(printer.IsPrinting());
}

TEST_F(PrinterTest, TheSharedPrinterIsOneAndHasNoName) {
    gui::Printer& shared = gui::Printer::GetShared();
    EXPECT_EQ(&shared, &gui::Printer::GetShared());
    EXPECT_EQ(shared.GetName(), "");
}

}  // namespace

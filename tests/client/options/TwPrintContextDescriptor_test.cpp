#include "client/options/TwPrintContextDescriptor.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/gui/printer.h"
#include "platform/gui/test_hooks.h"

namespace {

using binding::UString;

class TwPrintContextDescriptorTest : public ::testing::Test {
protected:
    void SetUp() override { gui::test::Enable(); }
};

// Runs in its own process (ctest): nothing has made the shared context yet.
TEST_F(TwPrintContextDescriptorTest, TheSharedContextIsMadeOnFirstUseAndKept) {
    EXPECT_FALSE(HasTwPrintContextDescriptor());
    TwPrintContextDescriptor& shared = GetTwPrintContextDescriptor();
    EXPECT_TRUE(HasTwPrintContextDescriptor());
    EXPECT_EQ(&GetTwPrintContextDescriptor(), &shared);
    shared.ShowInWriter = 1;
    EXPECT_EQ(GetTwPrintContextDescriptor().ShowInWriter, 1);

    // Callers get copies; a copy is equal and stands on its own.
    TwPrintContextDescriptor copy(shared);
    EXPECT_TRUE(copy.Equals(shared));
    copy.PrintSelectedObjects = 1;
    EXPECT_EQ(shared.PrintSelectedObjects, 0);
}

TEST_F(TwPrintContextDescriptorTest, ReadPrinterSettingsCopiesTheSharedPrinter) {
    TwPrintContextDescriptor context;
    gui::Printer& printer = gui::Printer::GetShared();
    printer.SetPaperFormat(gui::kPaperA3);
    printer.SetOrientation(gui::kOrientationLandscape);
    printer.SetCopyCount(3);
    printer.SetCollate(true);
    printer.SetFileName("/tmp/week.pdf");

    context.ReadPrinterSettings();
    EXPECT_EQ(context.PrinterDescriptor.Name, UString());
    EXPECT_EQ(context.PrinterDescriptor.PaperFormat, gui::kPaperA3);
    EXPECT_EQ(context.PrinterDescriptor.PaperOrientation, gui::kOrientationLandscape);
    EXPECT_EQ(context.PrinterDescriptor.PaperSize, (objmodel::Size{1191, 842}));
    EXPECT_EQ(context.PrinterOptions.CopyCount, 3);
    EXPECT_EQ(context.PrinterOptions.Collate, 1);
    EXPECT_EQ(context.PrinterOptions.Sort, 1);
    // Without a system printer the printer prints to a file.
    ASSERT_TRUE(context.PrinterOptions.FileName.IsSet());
    EXPECT_EQ(*context.PrinterOptions.FileName.Get(), UString(u"/tmp/week.pdf"));

    printer.SetCollate(false);
    printer.SetFileName("");
    context.ReadPrinterSettings();
    EXPECT_EQ(context.PrinterOptions.Collate, 0);
    EXPECT_EQ(context.PrinterOptions.Sort, 0);
    ASSERT_TRUE(context.PrinterOptions.FileName.IsSet()) << "a file yet to be named is still a file";
    EXPECT_EQ(*context.PrinterOptions.FileName.Get(), UString());
}

TEST_F(TwPrintContextDescriptorTest, FileNameIsPresentExactlyWhenPrintingToAFile) {
    const struct {
        bool setBefore;
        bool printToFile;
        const char* fileName;
        bool present;
    } kCases[] = {
        {true, false, "", false},          {true, false, "/tmp/ignored.pdf", false},
        {false, false, "", false},         {false, true, "/tmp/a.pdf", true},
        {true, true, "/tmp/b.pdf", true},  {false, true, "", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.fileName) + (c.printToFile ? " to file" : " to paper") +
                     (c.setBefore ? ", set before" : ""));
        TwPrintContextDescriptor context;
        if (c.setBefore) context.PrinterOptions.FileName.Set(UString(u"/tmp/old.pdf"));
        TwPrinterSettings settings;
        settings.name = "Office";
        settings.printToFile = c.printToFile;
        settings.fileName = c.fileName;
        context.ApplyPrinterSettings(settings);
        EXPECT_EQ(context.PrinterDescriptor.Name, UString(u"Office"));
        ASSERT_EQ(context.PrinterOptions.FileName.IsSet(), c.present);
        if (c.present) {
            EXPECT_EQ(*context.PrinterOptions.FileName.Get(), binding::Wide(c.fileName));
        }
    }
}

}  // namespace

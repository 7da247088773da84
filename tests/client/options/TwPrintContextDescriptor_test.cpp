#include "client/options/TwPrintContextDescriptor.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/options/TwOptions.h"
#include "platform/gui/application.h"
#include "platform/gui/printer.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"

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

// A print context made on a worker before the host started the application
// is reported (the printer belongs to the GUI thread) and starts nothing.
void CheckMadeOnAWorkerBeforeTheStart() {
    std::mutex lock;
    std::vector<std::string> errors;  // guarded by lock
    const tools::DiagnosticSink previous =
        tools::SetDiagnosticSink([&](tools::DiagnosticLevel level, std::string_view, std::string_view text) {
            std::lock_guard<std::mutex> hold(lock);
            if (level == tools::DiagnosticLevel::kError) errors.emplace_back(text);
        });
    objmodel::Size paper;
    std::thread worker([&paper] {
        TwPrintContextDescriptor context;
        context.ReadPrinterSettings();
        paper = context.PrinterDescriptor.PaperSize;
    });
    worker.join();
    tools::SetDiagnosticSink(previous);
    EXPECT_FALSE(gui::Application::IsStarted());
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("printer"), std::string::npos) << errors[0];
    EXPECT_EQ(paper, (objmodel::Size{595, 842}));
}

// Before any start: in a new process of its own (threadsafe style), as the
// program's other cases start the application.
TEST(TwPrintContextStart, MadeOnAWorkerBeforeTheStartItIsReportedAndStartsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CheckMadeOnAWorkerBeforeTheStart();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// In a process without a display, and without the offscreen platform: a
// print context and an option set; 0 when both hold what they should.
int MakeWithoutDisplay() {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    TwPrintContextDescriptor& shared = GetTwPrintContextDescriptor();
    gui::Printer::GetShared().SetPaperFormat(gui::kPaperLetter);
    TwPrintContextDescriptor context(shared);
    context.ReadPrinterSettings();
    TwOptions options;
    options.FirstWeekDay = 2;
    const objmodel::Size letter{612, 792};
    const bool right = context.PrinterDescriptor.PaperSize == letter && TwOptions(options).FirstWeekDay == 2 &&
                       !gui::Application::IsStarted();
    return right ? 0 : 1;
}

// Page sizes need no display: such a process works and ends well. A new
// process (threadsafe style): a fork would carry the application that
// earlier cases of the program started.
TEST(TwPrintContextStart, WithoutADisplayAPrintContextAndAnOptionSetWork) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(MakeWithoutDisplay()), ::testing::ExitedWithCode(0), "");
}

}  // namespace

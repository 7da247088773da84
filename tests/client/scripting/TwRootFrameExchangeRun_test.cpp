// A schedule window's vCalendar import and export run behind a progress box:
// the window's event loop turns while they run, and Cancel stops an import
// after the slice it finds running, with what was stored told and kept, or
// an export before it writes anything. The window's progress display is
// where the test acts, on the GUI thread, while the work waits for it. The
// display goes before the box that ends a run; an export that wrote its
// file says so there instead, for a while; an import of stored items again
// tells them replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "client/frame/TwExchangeRun.h"
#include "client/frame/TwRootFrame.h"
#include "core/vcal/XStatusIndicator.h"
#include "platform/binding/remote_object.h"
#include "platform/gui/application.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/output_device.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "schedule_window_fixture.h"
#include "tests/client/scripting/root_with_progress.h"

namespace {

using binding::UString;

// Events E<first>.. with uids "u<i>" when uids is set.
std::string Events(size_t count, bool uids = false, size_t first = 0) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    for (size_t i = first; i < first + count; ++i) {
        text += "BEGIN:VEVENT\r\n" + (uids ? "UID:u" + std::to_string(i) + "\r\n" : std::string()) + "SUMMARY:E" +
                std::to_string(i) + "\r\nDTSTART:20270105T090000Z\r\nDTEND:20270105T100000Z\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class TwRootFrameExchangeRunTest : public schedule_test::ScheduleWindowFixture {
protected:
    // Presses the running box's Cancel; false when there is none.
    static bool PressCancel(test_support::RootWithProgress& root) {
        gui::Window cancel = root.GetWindow().FindChild(TwExchangeRun::kCancelName);
        if (cancel.IsEmpty() || !cancel.IsEnabled()) return false;
        cancel.Click();
        return true;
    }
    // Runs url on the fixture's window with the filter of text id and path.
    void RunOnWindow(const char16_t* url, uint16_t filter, const std::string& path) {
        gui::test::ScriptDialog({"!Wait"});
        gui::test::ScriptFileDialog([filter](gui::FileDialog& dialog) {
            dialog.ChooseFilter(TwRootFrame::FilterName(filter));
        });
        gui::test::AnswerFileDialog(path);
        Window().Execute(url);
    }
};

TEST_F(TwRootFrameExchangeRunTest, CancelStopsALargeImportAfterItsSliceWithTheStoredCountTold) {
    constexpr size_t kEvents = 1000;
    const std::string path = File("large.vcs", Events(kEvents));
    test_support::RootWithProgress root(*environment_, TwClientSession::Get().GetDefaultServerConnection());
    // Posted before the command: it runs on a turn of the loop while the
    // import goes on.
    bool postedRanDuringImport = false;
    ASSERT_NE(gui::Application::PostUserEvent([&](uint32_t) { postedRanDuringImport = root.IsImporting(); }), 0u);
    // The first value past the parse is shown after the first slice, which
    // waits for it: Cancel pressed there stops the import before the next.
    bool cancelled = false;
    root.indicator->onValue = [&](int32_t value) {
        if (cancelled || value <= 50) return;
        EXPECT_TRUE(root.IsImporting());
        cancelled = PressCancel(root);
    };
    const std::string grab = folder_.In("import_progress.png");
    gui::test::ScriptDialog({"!Grab=" + grab, "!Wait"});
    gui::test::ScriptFileDialog([](gui::FileDialog& dialog) { dialog.ChooseFilter(TwRootFrame::FilterName(635)); });
    gui::test::AnswerFileDialog(path);
    root.Execute(TwRootFrame::kScheduleImport);
    EXPECT_EQ(root.indicator->valuesOffGuiThread, 0);
    root.indicator->onValue = nullptr;

    EXPECT_TRUE(postedRanDuringImport);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(root.IsImporting());
    EXPECT_TRUE(std::filesystem::exists(grab));
    const auto dialogs = gui::test::TakeDialogLog();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].outcome, "ended 1");  // ended by the run, not by the script

    // Only the first slice was stored, and the box says so.
    const std::vector<schedule_test::Stored> stored = Read(true);
    EXPECT_GT(stored.size(), 0u);
    EXPECT_LT(stored.size(), kEvents);
    std::set<std::string> titles;
    for (const auto& event : stored) titles.insert(event.title);
    EXPECT_EQ(titles.size(), stored.size());
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Imported: " + std::to_string(stored.size()) + " events.", 0), 0u) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("the import was stopped: " + std::to_string(kEvents - stored.size()) +
                                 " events of the file were not imported"),
              std::string::npos)
        << boxes[0].text;
}

TEST_F(TwRootFrameExchangeRunTest, AnImportLeftAloneStoresEveryEventBehindTheBox) {
    constexpr size_t kEvents = 300;
    const std::string path = File("whole.vcs", Events(kEvents));
    test_support::RootWithProgress root(*environment_, TwClientSession::Get().GetDefaultServerConnection());
    int32_t last = -1;
    root.indicator->onValue = [&](int32_t value) {
        EXPECT_GE(value, last);  // the display only goes forward
        last = value;
    };
    gui::test::ScriptDialog({"!Wait"});
    gui::test::ScriptFileDialog([](gui::FileDialog& dialog) { dialog.ChooseFilter(TwRootFrame::FilterName(635)); });
    gui::test::AnswerFileDialog(path);
    root.Execute(TwRootFrame::kScheduleImport);
    EXPECT_EQ(root.indicator->valuesOffGuiThread, 0);
    root.indicator->onValue = nullptr;

    EXPECT_EQ(last, TwExchangeRun::kRange);
    EXPECT_EQ(Read(true).size(), kEvents);
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Imported: 300 events.");
}

// A failure in a later slice (20 rules of 65,535 days spend the import's
// expansion steps) reaches the box from the worker, with the count of what
// was stored before it, and that is what the calendar holds.
TEST_F(TwRootFrameExchangeRunTest, AFailureHalfWayIsToldWithWhatWasStoredBeforeIt) {
    constexpr size_t kPlain = 400;
    std::string text = Events(kPlain);
    text.resize(text.size() - std::string("END:VCALENDAR\r\n").size());
    for (int i = 0; i < 20; ++i) {
        text += "BEGIN:VEVENT\r\nSUMMARY:Daily" + std::to_string(i) +
                "\r\nDTSTART:20270105T090000Z\r\nDTEND:20270105T100000Z\r\nRRULE:D1 #65535\r\nEND:VEVENT\r\n";
    }
    text += "END:VCALENDAR\r\n";
    gui::test::ScriptDialog({"!Wait"});
    gui::test::ScriptFileDialog([](gui::FileDialog& dialog) { dialog.ChooseFilter(TwRootFrame::FilterName(635)); });
    gui::test::AnswerFileDialog(File("costly.vcs", text));
    Window().Execute(TwRootFrame::kScheduleImport);

    const size_t held = Read(true).size();
    EXPECT_GE(held, kPlain);
    EXPECT_LT(held, kPlain + 20);
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwRootFrame::kImportStopped);
    EXPECT_NE(boxes[0].text.find("expansion"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("Stored before it stopped: " + std::to_string(held) + " events."), std::string::npos)
        << boxes[0].text;
}

TEST_F(TwRootFrameExchangeRunTest, CancelStopsAnExportBeforeItWritesAndTheFileThatWasThereStays) {
    const std::string source = File("some.vcs", Events(50));
    gui::test::ScriptFileDialog([](gui::FileDialog& dialog) { dialog.ChooseFilter(TwRootFrame::FilterName(635)); });
    gui::test::AnswerFileDialog(source);
    Window().Execute(TwRootFrame::kScheduleImport);
    ASSERT_EQ(Read(true).size(), 50u);
    (void)gui::test::TakeMessageBoxLog();

    const std::string path = File("kept.vcs", "old contents");
    test_support::RootWithProgress root(*environment_, TwClientSession::Get().GetDefaultServerConnection());
    // The first value shown while the export runs comes once the calendar
    // is read, and the export waits for it.
    bool cancelled = false;
    root.indicator->onValue = [&](int32_t) {
        if (!cancelled && root.IsImporting()) cancelled = PressCancel(root);
    };
    gui::test::ScriptDialog({"!Wait"});
    gui::test::ScriptFileDialog([](gui::FileDialog& dialog) { dialog.ChooseFilter(TwRootFrame::FilterName(635)); });
    gui::test::AnswerFileDialog(path);
    root.Execute(TwRootFrame::kScheduleExport);
    EXPECT_EQ(root.indicator->valuesOffGuiThread, 0);
    root.indicator->onValue = nullptr;

    EXPECT_TRUE(cancelled);
    EXPECT_EQ(ReadWhole(path), "old contents");
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwRootFrame::kExportStopped);
    EXPECT_NE(boxes[0].text.find("(Cancel was pressed)"), std::string::npos) << boxes[0].text;
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_.Text())) {
        if (entry.path().filename().string().starts_with(".kept")) ++files;
    }
    EXPECT_EQ(files, 0u);
}

// However a run ends, the window's progress display has gone by the time
// the box that tells the end shows, and stays gone after it.
TEST_F(TwRootFrameExchangeRunTest, TheProgressGoesBeforeTheBoxThatEndsARun) {
    const struct Case {
        const char* label;
        const char16_t* url;
        std::string path;
        bool cancel;
        uint16_t resId;  // of the box; 0: the import's report
    } cases[] = {
        {"an import", TwRootFrame::kScheduleImport, File("three.vcs", Events(3)), false, 0},
        {"an import refused", TwRootFrame::kScheduleImport,
         File("v2.vcs", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:X\r\nEND:VEVENT\r\n"
                        "END:VCALENDAR\r\n"),
         false, TwRootFrame::kImportStopped},
        {"an export that cannot write", TwRootFrame::kScheduleExport, folder_.In("missing/out.vcs"), false,
         TwRootFrame::kExportWriteFailed},
        {"an export cancelled", TwRootFrame::kScheduleExport, folder_.In("out.vcs"), true, TwRootFrame::kExportStopped},
    };
    test_support::RootWithProgress root(*environment_, TwClientSession::Get().GetDefaultServerConnection());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test_support::RecordingIndicator& indicator = *root.indicator;
        indicator.texts.clear();
        // The boxes shown when the display was told to go.
        std::vector<gui::test::MessageBoxRecord> before;
        bool ended = false;
        indicator.onText = [&](const UString& text) {
            if (!text.IsEmpty() || ended) return;
            ended = true;
            before = gui::test::TakeMessageBoxLog();
        };
        indicator.onValue = [&](int32_t) {
            if (c.cancel && root.IsImporting()) (void)PressCancel(root);
        };
        gui::test::ScriptDialog({"!Wait"});
        gui::test::ScriptFileDialog([](gui::FileDialog& dialog) { dialog.ChooseFilter(TwRootFrame::FilterName(635)); });
        gui::test::AnswerFileDialog(c.path);
        root.Execute(c.url);
        indicator.onText = nullptr;
        indicator.onValue = nullptr;

        EXPECT_TRUE(ended);
        EXPECT_TRUE(before.empty()) << before.front().text;
        const auto after = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].resId, c.resId) << after[0].text;
        ASSERT_FALSE(indicator.texts.empty());
        EXPECT_EQ(indicator.texts.back(), UString());
    }
    EXPECT_EQ(Read(true).size(), 3u);
}

// An export that wrote its file ends without a box: the window's progress
// strip says what it wrote, in place of the progress, until its time is up.
// A name too long for the strip's text gives up its middle, not its end.
TEST_F(TwRootFrameExchangeRunTest, AnExportThatWroteItsFileSaysSoOnTheWindowsStrip) {
    RunOnWindow(TwRootFrame::kScheduleImport, 635, File("in.vcs", Events(2)));
    RunOnWindow(TwRootFrame::kScheduleImportTasks, 636,
                File("task.vcs", "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\nSUMMARY:Chore\r\n"
                                 "END:VTODO\r\nEND:VCALENDAR\r\n"));
    ASSERT_EQ(gui::test::TakeMessageBoxLog().size(), 2u);  // the imports' counts
    const struct {
        const char16_t* url;
        uint16_t filter;
        const char* name;
        const char* text;
    } cases[] = {
        {TwRootFrame::kScheduleExport, 635, "mine.vcs", "Exported 2 events to mine.vcs."},
        {TwRootFrame::kScheduleExportTasks, 636, "chores.vcs", "Exported 1 task to chores.vcs."},
    };
    const TwProgressStrip& strip = *Window().GetProgressStrip();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RunOnWindow(c.url, c.filter, folder_.In(c.name));
        EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
        EXPECT_TRUE(std::filesystem::exists(folder_.In(c.name)));
        EXPECT_TRUE(strip.IsShown());
        EXPECT_EQ(strip.GetText(), c.text);
        EXPECT_EQ(strip.GetProgressBar().GetValue(), TwExchangeRun::kRange);
        EXPECT_TRUE(Window().GetExchangeNoteTimer().IsActive());
    }
    RunOnWindow(TwRootFrame::kScheduleExport, 635, folder_.In("calendar-backup-before-the-move-in-march-2027.vcs"));
    const std::string text = strip.GetText();
    EXPECT_EQ(text.rfind("Exported 2 events to calendar-", 0), 0u) << text;
    EXPECT_NE(text.find("..."), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("2027.vcs.")) << text;
    // The strips give their text half the window, less their margins.
    const gui::OutputDevice device(Window().GetWindow());
    EXPECT_LE(device.GetTextSize(text).width, Window().GetWindow().GetOutputSize().width / 2 - 8) << text;
    ASSERT_TRUE(gui::test::FireTimer(Window().GetExchangeNoteTimer()));
    EXPECT_FALSE(strip.IsShown());
    EXPECT_EQ(strip.GetText(), "");
}

// Importing one's own events again replaces each stored one with its uid:
// the box tells those apart from new ones, and nothing is stored twice.
TEST_F(TwRootFrameExchangeRunTest, AReimportTellsHowManyWereNewAndHowManyReplaced) {
    const struct {
        std::string text;
        const char* box;
    } runs[] = {
        {Events(3, true), "Imported: 3 events."},
        {Events(3, true), "Imported: 0 new events, 3 replaced."},
        {Events(4, true, 2), "Imported: 3 new events, 1 replaced."},  // u2 again, u3 to u5 new
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.box);
        RunOnWindow(TwRootFrame::kScheduleImport, 635, File("own.vcs", run.text));
        const auto boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, run.box);
    }
    EXPECT_EQ(Read(true).size(), 6u);
}

}  // namespace

// A schedule window's vCalendar import and export run behind a progress box:
// the window's event loop turns while they run, and Cancel stops an import
// after the slice it finds running, with what was stored told and kept, or
// an export before it writes anything. The window's progress display is
// where the test acts, on the GUI thread, while the work waits for it.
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
#include "platform/gui/test_hooks.h"
#include "schedule_window_fixture.h"
#include "tests/client/scripting/root_with_progress.h"

namespace {

using binding::UString;

std::string Events(size_t count) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    for (size_t i = 0; i < count; ++i) {
        text += "BEGIN:VEVENT\r\nSUMMARY:E" + std::to_string(i) +
                "\r\nDTSTART:20270105T090000Z\r\nDTEND:20270105T100000Z\r\nEND:VEVENT\r\n";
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

}  // namespace

// A window's File > Import Events into its calendar on a real twserver: the
// worker stores through the window's cursor over the wire while the
// window's loop turns, and Cancel stops it with the count told equal to
// what the server then holds. A server killed while a write's answer is on
// its way: the box tells what the server confirmed and names the write it
// may also hold, and the storage, read back, holds one or the other.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "client/frame/TwExchangeRun.h"
#include "client/frame/TwRootFrame.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/scripting/RegisterScriptingServices.h"
#include "core/vcal/TwVCalendar.h"
#include "core/vcal/XStatusIndicator.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/application.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/scripting/root_with_progress.h"
#include "tests/client/session/server_session_test.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/paused_relay.h"

namespace {

using binding::UString;

class TwRootFrameRemoteImportTest : public test_support::ServerSessionTest {
protected:
    TwRootFrameRemoteImportTest() : ServerSessionTest("tw_remote_import") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config(), data()));
        ASSERT_NO_FATAL_FAILURE(twserver_test::AddUsers(data(), {{u"a", u"alice", u"pa", {}}}));
        ASSERT_NO_FATAL_FAILURE(StartServer());
        UseClientFolder();
        ConfigureServer(server_->Url(), u"alice", u"pa");
        TwOptions& options = TwClientSession::Get().GetOptions();
        for (uint16_t i = 0; i < options.Environments.Count(); ++i) {
            if (options.Environments.At(i)->Uid == options.DefaultEnvironmentUid) environment_ = options.Environments.At(i);
        }
        ASSERT_NE(environment_, nullptr);
        environment_->CalendarServerUid = UString(kServerUid);
        ASSERT_TRUE(RegisterScriptingServices(binding::ServiceManager::Instance()));
    }
    void TearDown() override {
        for (const TwScriptingService& row : GetScriptingServices()) {
            (void)binding::ServiceManager::Instance().Unregister(UString(row.serviceName));
        }
        ServerSessionTest::TearDown();
    }

    // A file of count events without uids: each batch of the import is
    // then one write, and no look-up goes to the server between them.
    std::string EventsFile(size_t count) const {
        std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
        for (size_t i = 0; i < count; ++i) {
            text += "BEGIN:VEVENT\r\nSUMMARY:E" + std::to_string(i) +
                    "\r\nDTSTART:20270105T090000Z\r\nDTEND:20270105T100000Z\r\nEND:VEVENT\r\n";
        }
        text += "END:VCALENDAR\r\n";
        const std::string path = (client() / "large.vcs").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // alice's events the server holds, asked directly; -1 when it cannot be asked.
    int64_t HeldEvents() const {
        twserver_test::Client direct = twserver_test::Connect(server_->Url());
        if (!direct.view) return -1;
        direct.view->login(u"alice", u"pa");
        TwPropertySetUpdateList found;
        direct.view->query(found, UString(u"Client.Rights.Events"), UString(u"a"), TwPropertySetQuery(),
                           twserver_test::Names({u"Title"}));
        return found.Count();
    }

    size_t CountEvents(TwRootFrame& root) {
        const binding::Reference<binding::XPropertyAccessor> calendar = root.GetCalendarDescriptor();
        if (!calendar) return 0;
        binding::Reference<objmodel::XCursor> cursor;
        TwVCalendar::CreateItemCursor(cursor, *calendar, true, false, true);
        size_t count = 0;
        for (bool on = cursor && cursor->moveFirst(); on; on = cursor->moveBy(1)) ++count;
        return count;
    }

    TwEnvironmentOptions* environment_ = nullptr;
};

TEST_F(TwRootFrameRemoteImportTest, CancelStopsTheImportAndTheServerHoldsWhatWasTold) {
    constexpr size_t kEvents = 1000;
    const std::string path = EventsFile(kEvents);

    test_support::RootWithProgress root(*environment_, ServerContext());
    ASSERT_NE(root.GetLocalDataView().object, nullptr);
    bool postedRanDuringImport = false;
    ASSERT_NE(gui::Application::PostUserEvent([&](uint32_t) { postedRanDuringImport = root.IsImporting(); }), 0u);
    // The worker waits after the second slice until the window has shown
    // the first: Cancel pressed there stops it before the third.
    bool cancelled = false;
    root.indicator->onValue = [&](int32_t value) {
        if (cancelled || value <= 50) return;
        gui::Window cancel = root.GetWindow().FindChild(TwExchangeRun::kCancelName);
        if (cancel.IsEmpty()) return;
        cancel.Click();
        cancelled = true;
    };
    gui::test::ScriptDialog({"!Wait"});
    gui::test::ScriptFileDialog([](gui::FileDialog& dialog) { dialog.ChooseFilter(TwRootFrame::FilterName(635)); });
    gui::test::AnswerFileDialog(path);
    root.Execute(TwRootFrame::kScheduleImport);
    EXPECT_EQ(root.indicator->valuesOffGuiThread, 0);
    root.indicator->onValue = nullptr;

    EXPECT_TRUE(postedRanDuringImport);
    EXPECT_TRUE(cancelled);
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    const size_t held = CountEvents(root);
    EXPECT_GT(held, 0u);
    EXPECT_LT(held, kEvents);
    EXPECT_EQ(boxes[0].text.rfind("Imported: " + std::to_string(held) + " events.", 0), 0u) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("the import was stopped"), std::string::npos) << boxes[0].text;
}

// The server is killed (SIGKILL) once it has taken a write whose answer the
// client never gets: the box counts what was answered and names the write
// still unknown, and the storage holds one or the other.
TEST_F(TwRootFrameRemoteImportTest, AnImportWhoseServerIsKilledTellsTheCountTheStorageHolds) {
    constexpr size_t kEvents = 3000;
    const std::string path = EventsFile(kEvents);
    test_support::PausedRelay relay(static_cast<uint16_t>(std::stoi(server_->Port())));
    ASSERT_FALSE(relay.Url().empty());
    TwClientSession::Get().GetOptions().FindCalendarServer(kServerUid)->ServerURL = binding::Wide(relay.Url());

    test_support::RootWithProgress root(*environment_, ServerContext());
    ASSERT_NE(root.GetLocalDataView().object, nullptr);
    // Once the first slice is shown, the answers go missing; once the server
    // has taken a write after that (its events are there for another
    // client) and answered it, it is killed.
    std::mutex lock;
    std::condition_variable swallowing;
    bool swallowed = false;
    root.indicator->onValue = [&](int32_t value) {
        if (value <= 50 || swallowed) return;
        relay.Swallow();
        std::lock_guard hold(lock);
        swallowed = true;
        swallowing.notify_all();
    };
    std::string killed;
    std::thread killer([&] {
        {
            std::unique_lock hold(lock);
            swallowing.wait(hold, [&] { return swallowed; });
        }
        const int64_t before = HeldEvents();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int64_t now = before;
        while (now == before && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            now = HeldEvents();
        }
        // An answer follows a write's commit; none reaches the client now.
        while (relay.Swallowed() == 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        killed = "held " + std::to_string(before) + " then " + std::to_string(now);
        (void)server_->Signal(SIGKILL);
    });
    gui::test::ScriptDialog({"!Wait"});
    gui::test::ScriptFileDialog([](gui::FileDialog& dialog) { dialog.ChooseFilter(TwRootFrame::FilterName(635)); });
    gui::test::AnswerFileDialog(path);
    root.Execute(TwRootFrame::kScheduleImport);
    root.indicator->onValue = nullptr;
    killer.join();
    EXPECT_EQ(server_->Wait(), -1) << killed;

    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwRootFrame::kImportStopped);
    const std::regex told("Stored before it stopped: ([0-9]+) events?(; the ([0-9]+) events? sent last \\(numbers? "
                          "([0-9]+)( to ([0-9]+))? in the file\\) may also be stored)?\\.");
    std::smatch count;
    ASSERT_TRUE(std::regex_search(boxes[0].text, count, told)) << boxes[0].text;
    const int64_t stored = std::stoll(count[1]);
    const int64_t unsure = count[3].matched ? std::stoll(count[3]) : 0;
    // The import's only calls are its writes: the one the kill met is named.
    EXPECT_GT(unsure, 0) << boxes[0].text;

    // Read back from the storage, by a server started on it again.
    server_ = std::make_unique<test_support::ServerProcess>(config(), data());
    ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    const int64_t held = HeldEvents();
    // A write is stored whole or not at all.
    EXPECT_TRUE(held == stored || held == stored + unsure) << boxes[0].text << "; the storage holds " << held << "; "
                                                           << killed;
    if (unsure > 0) {
        EXPECT_EQ(std::stoll(count[4]), stored + 1) << boxes[0].text;
        EXPECT_EQ(count[6].matched ? std::stoll(count[6]) : std::stoll(count[4]), stored + unsure) << boxes[0].text;
    }
}

}  // namespace

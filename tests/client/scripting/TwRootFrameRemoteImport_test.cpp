// A window's File > Import Events into its calendar on a real twserver: the
// worker stores through the window's cursor over the wire while the
// window's loop turns, and Cancel stops it with the count told equal to
// what the server then holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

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
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    for (size_t i = 0; i < kEvents; ++i) {
        text += "BEGIN:VEVENT\r\nSUMMARY:E" + std::to_string(i) +
                "\r\nDTSTART:20270105T090000Z\r\nDTEND:20270105T100000Z\r\nEND:VEVENT\r\n";
    }
    text += "END:VCALENDAR\r\n";
    const std::string path = (client() / "large.vcs").string();
    std::ofstream(path, std::ios::binary) << text;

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

}  // namespace

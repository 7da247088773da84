// The export of a calendar of more events than one answer of the server
// carries (65,535), through the client's own path: a real twserver filled
// through its own calls, the client's configured server, the schedule
// manager's cursor that the Export command opens, and the exchange writing
// from it. Every event is written once, with the progress counted over all
// of them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/forms/TwControlFactory.h"
#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwOptions.h"
#include "client/options/TwUIConfiguration.h"
#include "client/scripting/RegisterScriptingServices.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwWholeResult.h"
#include "core/remote/TwPropertySet.h"
#include "core/values/TwLibraryServices.h"
#include "core/vcal/TwVCalendar.h"
#include "core/vcal/XStatusIndicator.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "rox/binding/remote_connection.h"
#include "tests/client/scripting/recording_indicator.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using binding::Reference;
using binding::UString;
using twserver_test::Text;

constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr const char16_t* kOwner = u"u1";
constexpr const char16_t* kServer = u"srv";
constexpr size_t kEventCount = 70000;
// Two calls: each list of changes holds at most 65,535.
constexpr size_t kPerCall = kEventCount / 2;

std::string EventUid(size_t i) { return "ev" + std::to_string(i); }

// How often each UID: line of the text names an event.
std::unordered_map<std::string, size_t> CountUids(const std::string& text) {
    std::unordered_map<std::string, size_t> seen;
    size_t at = 0;
    while ((at = text.find("\r\nUID:", at)) != std::string::npos) {
        at += 6;
        const size_t end = text.find("\r\n", at);
        ++seen[text.substr(at, end - at)];
    }
    return seen;
}

class LargeCalendarExportTest : public ::testing::Test {
protected:
    // The fill is the costly part: it is made once for the suite.
    static void SetUpTestSuite() {
        gui::test::Enable();
        // As the library's start does.
        RegisterFormControlCreators();
        CreateResourceManager();
        (void)binding::RemoteConnection::RegisterService();
        scratch_ = new test_support::TempFolder("tw_large_export");
        ASSERT_TRUE(scratch_->IsValid());
        const fs::path config = scratch_->Path() / "config";
        const fs::path data = scratch_->Path() / "data";
        ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config, data));
        ASSERT_NO_FATAL_FAILURE(twserver_test::AddUsers(data, {{UString(kOwner), u"alice", u"secret", {}}}));
        server_ = new test_support::ServerProcess(config, data);
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
        twserver_test::Client writer = twserver_test::Connect(server_->Url());
        ASSERT_TRUE(writer.view);
        writer.view->login(u"alice", u"secret");
        for (size_t first = 0; first < kEventCount; first += kPerCall) {
            TwPropertySetUpdateList changes;
            for (size_t i = first; i < first + kPerCall; ++i) {
                TwPropertySetUpdate* change = changes.Append();
                ASSERT_NE(change, nullptr);
                change->Uid = binding::Wide(EventUid(i));
                change->Type = TwPropertySetUpdate::kInsert;
                AppendPropertyValue(change->Values, UString(u"Uid"), Text(change->Uid));
                AppendPropertyValue(change->Values, UString(u"Title"), Text(u"Event"));
            }
            writer.view->updateContainer(UString(kEvents), UString(kOwner), changes);
        }
    }

    static void TearDownTestSuite() {
        if (server_ != nullptr) EXPECT_EQ(server_->Stop(), 0) << server_->Output();
        delete server_;
        server_ = nullptr;
        delete scratch_;
        scratch_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(server_, nullptr);
        const fs::path client = scratch_->Path() / "client";
        fs::create_directories(client);
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, client.string());
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, (client / "data").string());
        TwCalendarServerPath* path = TwClientSession::Get().GetOptions().CalendarServers.Append();
        path->Uid = UString(kServer);
        path->Name = UString(u"Team");
        path->ServerURL = binding::Wide(server_->Url());
        path->Login = UString(u"alice");
        path->Password = UString(u"secret");
        ASSERT_TRUE(RegisterScriptingServices(binding::ServiceManager::Instance()));
        // A part of 32,768 items takes a sanitizer build's server well over
        // the minute a live result may stay silent when the machine is busy;
        // the silence itself is tried in the whole result's own tests.
        silence_ = TwWholeResult::GetSilenceLimit();
        TwWholeResult::SetSilenceLimit(std::chrono::minutes(10));
    }

    void TearDown() override {
        TwWholeResult::SetSilenceLimit(silence_);
        TwClientSession::Release();
        for (const TwScriptingService& row : GetScriptingServices()) {
            (void)binding::ServiceManager::Instance().Unregister(UString(row.serviceName));
        }
        gui::PathSettingsTable::Get().Reset();
    }

    // The calendar as an environment names it: alice's events on the
    // configured server.
    static Reference<binding::XPropertyAccessor> Environment() {
        TwObject::Ptr made = GetTwUIConfigurationClass()->GetDefaultObject()->Clone();
        auto* environment = dynamic_cast<TwUIConfiguration*>(made.get());
        if (environment == nullptr) return {};
        environment->ServerPathUid = UString(kServer);
        environment->EventCursorDescriptor.ContainerType = UString(kEvents);
        environment->EventCursorDescriptor.ContainerUid.Set(UString(kOwner));
        Reference<binding::XPropertyAccessor> out;
        TwPropertySet::GetWrapper(out, static_cast<binding::XInterface*>(nullptr), made.release(), 1);
        return out;
    }

    // The cursor the Export command opens on the calendar.
    static Reference<objmodel::XCursor> ExportCursor() {
        Reference<objmodel::XCursor> cursor;
        const Reference<binding::XPropertyAccessor> calendar = Environment();
        if (calendar) TwVCalendar::CreateItemCursor(cursor, *calendar, true, false, false);
        return cursor;
    }

    static test_support::TempFolder* scratch_;
    static test_support::ServerProcess* server_;
    std::chrono::milliseconds silence_{};
};

test_support::TempFolder* LargeCalendarExportTest::scratch_ = nullptr;
test_support::ServerProcess* LargeCalendarExportTest::server_ = nullptr;

// A filtered export opens the same cursor with the calendar's filter: the
// cursor's tests read a filtered result in parts on an in-process server;
// here a second read of 70,000 would only double the time.
TEST_F(LargeCalendarExportTest, EveryEventIsWrittenOnceWithTheProgressCountedOverAll) {
    TwVCalendar exchange;
    const Reference<test_support::RecordingIndicator> indicator(new test_support::RecordingIndicator);
    exchange.SetProgress(Reference<XStatusIndicator>(indicator.get()), UString(), 99, 0);
    exchange.ExportEvents(ExportCursor());
    const std::optional<std::string> text = exchange.WriteToMemory();
    ASSERT_TRUE(text);
    const std::unordered_map<std::string, size_t> seen = CountUids(*text);
    EXPECT_EQ(seen.size(), kEventCount);
    for (size_t i = 0; i < kEventCount; ++i) {
        const auto found = seen.find(EventUid(i));
        ASSERT_NE(found, seen.end()) << EventUid(i);
        ASSERT_EQ(found->second, 1u) << EventUid(i);
    }
    // One step for each event, counted against all of them.
    const std::vector<int32_t>& progress = indicator->values;
    ASSERT_EQ(progress.size(), kEventCount);
    EXPECT_EQ(progress[kEventCount / 2 - 1], 49);
    EXPECT_EQ(progress.back(), 99);
}

}  // namespace

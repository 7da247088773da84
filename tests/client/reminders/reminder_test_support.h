// The reminder tests' fixture: the local calendar of a scratch
// configuration folder, a clock the test sets, events with reminders
// written into the calendar, and a wait for the GUI thread's work.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/forms/TwControlFactory.h"
#include "client/reminders/RegisterReminders.h"
#include "client/reminders/TwReminderAlarm.h"
#include "client/reminders/TwReminderManager.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwServerConnection.h"
#include "core/dataview/TwFormatManager.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwReminder.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/application.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/sound.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "platform/tools/date_time.h"
#include "tests/client/session/client_folder_support.h"
#include "tests/support/test_support.h"
#include "tests/core/dataview/query_recorder.h"

namespace reminder_test {

using binding::UString;

class FakeClock final : public tools::Clock {
public:
    tools::DateTime Now() const override { return now; }
    tools::DateTime NowUtc() const override { return now; }
    tools::DateTime now;
};

// 2024-03-05 at hh:mm:ss.
inline tools::DateTime At(uint32_t hour, uint32_t minute, uint32_t second = 0) {
    return tools::DateTime(tools::Date(20240305), tools::Time(hour, minute, second));
}

struct ReminderSpec {
    uint16_t type;
    int32_t offset;  // seconds from the start
    const char16_t* action = u"";
};

class ReminderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
        RegisterFormControlCreators();
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(test_support::UseClientFolder(folder_));
        clock_.now = At(10, 0);
        tools::SetClock(&clock_);
        // Awake all along: the managers' watch sees no sleep unless a case
        // sets an awake clock of its own.
        TwReminderManager::SetAwakeClock([this] { return clock_.now.SecondsSince(tools::Date(20240101)) * 1000; });
        (void)gui::test::TakeMessageBoxLog();
        (void)gui::test::TakeDialogLog();
        (void)gui::test::TakeSoundLog();
        connection_ = TwClientSession::Get().GetDefaultServerConnection();
        ASSERT_TRUE(connection_);
        view_ = connection_->GetDataView(false);
        ASSERT_NE(view_.object, nullptr);
    }
    void TearDown() override {
        managers_.clear();
        for (const gui::Window& window : gui::test::GetOpenDialogs()) (void)gui::test::RequestClose(window);
        Settle([] { return TwReminderAlarm::GetLiveCount() == 0; });
        // No sound is left playing when the process ends.
        Settle([] { return gui::Sound::GetLivePlayerCount() == 0; });
        view_ = LocalDataViewRef();
        connection_.reset();
        TwHookRegistry::Get().SetComponentLoader(nullptr);
        UnregisterReminders();
        TwClientSession::Release();
        DeleteFormatManager();
        TwReminderManager::SetAwakeClock({});
        tools::SetClock(nullptr);
        gui::PathSettingsTable::Get().Reset();
    }

    // Runs the GUI thread's events until done. The minute is a guard only:
    // mail is read by a process of its own, which a loaded machine starts
    // slowly.
    static bool Settle(const std::function<bool()>& done) {
        bool late = false;
        gui::Timer guard;
        guard.SetTimeout(60000);
        guard.SetHandler([&late] { late = true; });
        guard.Start();
        gui::Application::RunUntil([&] { return late || done(); });
        return done();
    }
    // Lets queued events run (a window's end, a view's rows).
    static void Drain() {
        bool ran = false;
        gui::Timer tick;
        tick.SetTimeout(50);
        tick.SetHandler([&ran] { ran = true; });
        tick.Start();
        gui::Application::RunUntil([&] { return ran; });
    }

    // An event of the local calendar (or of calendar) starting at start.
    void AddEvent(const char16_t* uid, const char16_t* title, const tools::DateTime& start,
                  std::vector<ReminderSpec> reminders, const char16_t* description = u"",
                  const char16_t* calendar = u"") {
        TwPropertySetUpdateList changes = test_support::TitledInsert(uid, title);
        TwPropertySetUpdate* record = changes.At(0);
        TwValueHolder value;
        InsertUString(value, UString(description));
        AppendPropertyValue(record->Values, UString(u"Description"), value);
        InsertDateTime(value, start);
        AppendPropertyValue(record->Values, UString(u"StartDate"), value);
        tools::DateTime end = start;
        end.AddSeconds(3600);
        InsertDateTime(value, end);
        AppendPropertyValue(record->Values, UString(u"EndDate"), value);
        TwReminderList list;
        for (const ReminderSpec& spec : reminders) {
            TwReminder* reminder = list.Append();
            reminder->Type = spec.type;
            reminder->Offset = spec.offset;
            reminder->Action = UString(spec.action);
        }
        TwValueHolder holder;
        InsertReminderList(holder, list);
        AppendPropertyValue(record->Values, UString(u"Reminders"), holder);
        view_.object->updateContainer(UString(u"Client.Rights.Events"), UString(calendar), changes);
    }

    // A second calendar on the local server: the user uid, who names the
    // local calendar's own (anonymous) user his designate.
    static void AddCalendar(const char16_t* uid) {
        const tools::Ref<TwScheduleServer> server = TwClientSession::Get().GetLocalServer();
        ASSERT_TRUE(server);
        TwStoredContainer* resources = server->GetBaseContainer(UString(TwScheduleServer::kResourcesName), UString());
        ASSERT_NE(resources, nullptr);
        TwPropertyValueList values;
        TwValueHolder value;
        for (const char16_t* name : {u"Uid", u"Login", u"Name"}) {
            InsertUString(value, UString(uid));
            AppendPropertyValue(values, UString(name), value);
        }
        TwValueList designates(GetUStringType());
        const UString own;
        designates.Insert(0, &own);
        InsertUStringList(value, designates);
        AppendPropertyValue(values, UString(u"Designates"), value);
        resources->ResolveValueHandles(values);
        ASSERT_NE(resources->InsertObject(values), nullptr);
    }

    // A manager of the local calendar started now, its first query read.
    TwReminderManager& Start(const tools::DateTime& missedFrom, const char16_t* calendar = u"") {
        managers_.push_back(std::make_unique<TwReminderManager>(view_, UString(calendar), missedFrom));
        TwReminderManager& manager = *managers_.back();
        EXPECT_TRUE(Settle([&] { return manager.IsQueryComplete(); }));
        return manager;
    }
    TwReminderManager& Start() { return Start(clock_.now); }
    // Runs the re-query as its timer would and waits for its rows.
    void Requery(TwReminderManager& manager) {
        manager.Requery();
        EXPECT_TRUE(Settle([&] { return manager.IsQueryComplete(); }));
    }
    // Fires as the alarm timer would and waits until every raised reminder
    // acted (or ended).
    void Fire(TwReminderManager& manager) {
        manager.Fire();
        Settle([] { return TwReminderAlarm::GetLiveCount() == 0 || !gui::test::GetOpenDialogs().empty(); });
        Drain();
    }
    // Alarms of the pending list, as "uid@HH:MM:SS" with "~" for a snooze.
    static std::vector<std::string> Pending(const TwReminderManager& manager) {
        std::vector<std::string> out;
        for (const TwPendingReminder& entry : manager.GetPending()) {
            std::string uid;
            for (char16_t c : entry.uid.View()) uid += c < 32 ? "#" + std::to_string(int(c)) : std::string(1, char(c));
            char time[16];
            const tools::Time t = entry.alarm.GetTime();
            std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.GetHour(), t.GetMinute(), t.GetSecond());
            out.push_back((entry.snoozed != 0 ? "~" : "") + uid + "@" + time);
        }
        return out;
    }

    test_support::TempFolder folder_{"tw_reminders"};
    FakeClock clock_;
    std::shared_ptr<TwServerConnection> connection_;
    LocalDataViewRef view_;
    std::vector<std::unique_ptr<TwReminderManager>> managers_;
};

}  // namespace reminder_test

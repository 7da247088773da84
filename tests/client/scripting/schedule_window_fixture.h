// A standalone schedule window over the local calendar of a client started
// in a scratch folder, with the scripting services that open its cursors,
// and what the calendar holds read back through a cursor.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/forms/TwControlFactory.h"
#include "client/frame/TwApplicationDispatcher.h"
#include "client/frame/TwLastFocusedWindow.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/scripting/RegisterScriptingServices.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwGuiJobQueue.h"
#include "client/session/TwHookRegistry.h"
#include "core/dataview/TwEventPoster.h"
#include "core/dataview/TwFormatManager.h"
#include "core/values/TwLibraryServices.h"
#include "core/vcal/TwVCalendar.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/objmodel/date_time_types.h"
#include "tests/support/test_support.h"

namespace schedule_test {

// What a stored item holds.
struct Stored {
    std::string title;
    std::string description;
    // Empty if the row's value is no date, which a test can tell from a date at midnight.
    std::optional<tools::DateTime> start;
    // Read for events only, as is dayEvent; a task leaves both at their defaults.
    std::optional<tools::DateTime> end;
    bool dayEvent = false;
    std::string zone;  // TimeZoneUid
};

inline tools::DateTime At(uint32_t ymd, int hour = 0, int minute = 0) {
    return tools::DateTime(tools::Date(ymd), tools::Time(hour, minute));
}

// A test writes its input with File, acts on Window() and then compares what Read returns. The
// session, the window list and the registries used here are shared by the process, so TearDown has
// to undo all that SetUp did, also when a test calls the two itself to start another round.
class ScheduleWindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
        RegisterFormControlCreators();
    }
    void SetUp() override {
        // Each round a calendar of its own, so a table's cases start empty.
        ASSERT_TRUE(folder_.IsValid());
        // Counted up before use: the first round gets config1, data1 and format1.cal, and a second
        // SetUp on the same fixture gets config2, data2 and format2.cal.
        const std::string round = std::to_string(++round_);
        std::filesystem::create_directories(folder_.In("config" + round));
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder_.In("config" + round));
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, folder_.In("data" + round));
        TwFormatManager* formats = CreateFormatManager(binding::Wide(folder_.In("format" + round + ".cal")));
        ASSERT_TRUE(formats->IsUsable()) << formats->GetErrorText();
        queue_ = std::make_unique<TwGuiJobQueue>();
        // The poster is a plain pointer to queue_, so it must be set back to null before the queue
        // is destroyed.
        SetEventPoster(queue_.get());
        TwOptions& options = TwClientSession::Get().GetOptions();
        // Alarms are turned off for every calendar of every server, so an item a test stores with
        // a time already due does not raise one in the middle of it.
        for (uint16_t i = 0; i < options.CalendarServers.Count(); ++i) {
            TwCalendarServerPath* path = options.CalendarServers.At(i);
            for (uint16_t c = 0; c < path->Calendars.Count(); ++c) path->Calendars.At(c)->ShowAlarms = 0;
        }
        ASSERT_TRUE(RegisterScriptingServices(binding::ServiceManager::Instance()));
        // Looks up the default environment by its uid. The pointer belongs to the session's
        // options and is good only until the session is released.
        for (uint16_t i = 0; i < options.Environments.Count(); ++i) {
            TwEnvironmentOptions* environment = options.Environments.At(i);
            if (environment->Uid == options.DefaultEnvironmentUid) environment_ = environment;
        }
        ASSERT_NE(environment_, nullptr);
        // Comes last so that boxes shown while the client started are not counted as the test's.
        ClearLogs();
    }
    // Windows go first, since they were opened on the session's environment and connection. The
    // poster is cleared before its queue, and the session is released before the format manager it
    // was started with.
    void TearDown() override {
        window_ = nullptr;
        TwStandaloneWindow::DeleteAll();
        SetEventPoster(nullptr);
        queue_.reset();
        TwApplicationDispatcher::Delete();
        TwLastFocusedWindow::Clear();
        for (const TwScriptingService& row : GetScriptingServices()) {
            (void)binding::ServiceManager::Instance().Unregister(binding::UString(row.serviceName));
        }
        TwHookRegistry::Get().SetServiceMaker(nullptr);
        TwHookRegistry::Get().SetMacroRunner(nullptr);
        TwClientSession::Release();
        DeleteFormatManager();
        gui::PathSettingsTable::Get().Reset();
        ClearLogs();
    }
    static void ClearLogs() {
        (void)gui::test::TakeMessageBoxLog();
        (void)gui::test::TakeFileDialogLog();
        (void)gui::test::TakeDialogLog();
    }

    // The window, opened on first use.
    TwStandaloneWindow& Window() {
        if (window_ == nullptr) {
            // The window list owns the window and DeleteAll destroys it; window_ only remembers
            // it, so later calls return the same one.
            window_ = &TwStandaloneWindow::Open(*environment_, TwClientSession::Get().GetDefaultServerConnection());
        }
        return *window_;
    }

    // Reads the events or the tasks of the window's calendar, opening the window if no one has
    // yet. No calendar, no cursor and no rows all give an empty list, so a test expecting nothing
    // cannot tell them apart.
    std::vector<Stored> Read(bool events) {
        std::vector<Stored> out;
        const binding::Reference<binding::XPropertyAccessor> calendar = Window().GetCalendarDescriptor();
        if (!calendar) return out;
        binding::Reference<objmodel::XCursor> cursor;
        TwVCalendar::CreateItemCursor(cursor, *calendar, events, false, true);
        if (!cursor || !cursor->moveFirst()) return out;
        // moveFirst already stands on the first row, so the row is read before moving. With three
        // items the body runs three times and the third moveBy(1) returns false.
        do {
            const binding::Reference<binding::XPropertyAccessor> row = cursor->getCurrentRow();
            Stored s;
            binding::UString text;
            // A value that is not a string leaves the field empty, just as an empty text does.
            if (row->GetPropertyValue(u"Title").GetString(text)) s.title = binding::Narrow(text);
            if (row->GetPropertyValue(u"Description").GetString(text)) s.description = binding::Narrow(text);
            if (row->GetPropertyValue(u"TimeZoneUid").GetString(text)) s.zone = binding::Narrow(text);
            tools::DateTime dt;
            if (objmodel::FromAny(row->GetPropertyValue(u"StartDate"), dt)) s.start = dt;
            if (events && objmodel::FromAny(row->GetPropertyValue(u"EndDate"), dt)) s.end = dt;
            if (events) (void)row->GetPropertyValue(u"DayEvent").GetBool(s.dayEvent);
            out.push_back(s);
        } while (cursor->moveBy(1));
        return out;
    }

    // Written in binary so that line ends arrive exactly as given. The stream is a temporary and
    // closes at the end of its statement, so the file is complete when the path is returned. An
    // existing file of that name is replaced.
    std::string File(const std::string& name, const std::string& bytes) {
        const std::string path = folder_.In(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    test_support::TempFolder folder_{"tw_schedule_window"};
    int round_ = 0;
    std::unique_ptr<TwGuiJobQueue> queue_;
    TwEnvironmentOptions* environment_ = nullptr;
    TwStandaloneWindow* window_ = nullptr;
};

}  // namespace schedule_test

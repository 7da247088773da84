// What the grab programs that draw over a local calendar share: the
// session's configuration, storage and format store in a scratch folder, its
// event queue, a root frame in the "Events" environment with weeks from
// Monday, the calendar's events, and waiting for what the windows load.
// Offscreen, at the tests' font.
#pragma once

#include <cstdint>
#include <memory>

#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwGuiJobQueue.h"
#include "core/dataview/TwEventPoster.h"
#include "core/dataview/TwFormatManager.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/application.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "platform/tools/date_time.h"
#include "tests/client/frame/frame_tree_support.h"
#include "tests/core/dataview/query_recorder.h"
#include "tests/support/test_support.h"

namespace local_calendar_grab {

// The session of one grab program, from the scratch folder named by prefix;
// the session goes, and every path with it, at its end.
class LocalCalendarGrab {
public:
    explicit LocalCalendarGrab(const char* prefix) : folder_(prefix) {
        gui::test::Enable();
        CreateResourceManager();
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder_.Text());
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, folder_.In("data"));
        (void)CreateFormatManager(binding::Wide(folder_.In("format.cal")));
        queue_ = std::make_unique<TwGuiJobQueue>();
        SetEventPoster(queue_.get());
        environment_.Name = u"Events";
        TwClientSession::Get().GetOptions().FirstWeekDay = 1;
    }
    ~LocalCalendarGrab() {
        TwClientSession::Release();
        SetEventPoster(nullptr);
        queue_.reset();
        DeleteFormatManager();
        gui::PathSettingsTable::Get().Reset();
    }
    LocalCalendarGrab(const LocalCalendarGrab&) = delete;
    LocalCalendarGrab& operator=(const LocalCalendarGrab&) = delete;

    // A root frame over the session's local calendar; it goes before the
    // session does.
    std::unique_ptr<frame_test::FakeRoot> MakeRoot() {
        return std::make_unique<frame_test::FakeRoot>(environment_,
                                                      TwClientSession::Get().GetDefaultServerConnection());
    }

    // Runs the windows until done says so, or ten seconds passed: a picture
    // of what came by then beats none.
    template <class Done>
    static void RunUntil(Done done) {
        bool late = false;
        gui::Timer timer;
        timer.SetTimeout(10000);
        timer.SetHandler([&late] { late = true; });
        timer.Start();
        gui::Application::RunUntil([&] { return late || done(); });
    }

private:
    const test_support::TempFolder folder_;
    TwEnvironmentOptions environment_;
    std::unique_ptr<TwGuiJobQueue> queue_;
};

// Stores an event with its title from start to end in the local calendar.
inline void AddEvent(LocalDataView& view, const char16_t* uid, const char16_t* title, tools::DateTime start,
                     tools::DateTime end) {
    TwPropertySetUpdateList changes = test_support::TitledInsert(uid, title);
    TwPropertySetUpdate* record = changes.At(0);
    TwValueHolder value;
    InsertDateTime(value, start);
    AppendPropertyValue(record->Values, binding::UString(u"StartDate"), value);
    InsertDateTime(value, end);
    AppendPropertyValue(record->Values, binding::UString(u"EndDate"), value);
    view.updateContainer(binding::UString(u"Client.Rights.Events"), binding::UString(), changes);
}

// Hour o'clock on day.
inline tools::DateTime At(tools::Date day, int32_t hour) {
    return tools::DateTime(day, tools::Time(static_cast<uint32_t>(hour), 0));
}

}  // namespace local_calendar_grab

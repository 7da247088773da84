// Draws the combined view for docs/screens over a local calendar in a
// scratch folder: the week view with its events, the small calendar with
// busy-day marks and week numbers, and the task list:
// combined_view_grab OUT.png. Offscreen, at the tests' font.
#include <memory>
#include <string>

#include "client/browsers/TwCalendarControl.h"
#include "client/browsers/TwTaskBrowser.h"
#include "client/forms/TwControlFactory.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwOptions.h"
#include "client/options/TwRunningOptions.h"
#include "client/session/TwBrowserRowModel.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwGuiJobQueue.h"
#include "client/views/combined/TwCombinedView.h"
#include "client/views/common/TwCalendarView.h"
#include "client/views/common/TwEventViewComponent.h"
#include "client/views/day/RegisterDayView.h"
#include "core/dataview/TwEventPoster.h"
#include "core/dataview/TwFormatManager.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/application.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "platform/tools/diagnostics.h"
#include "tests/client/frame/frame_tree_support.h"
#include "tests/core/dataview/query_recorder.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;
using tools::Date;
using tools::DateTime;
using tools::Time;

void AddEvent(LocalDataView& view, const char16_t* uid, const char16_t* title, Date day, int hour, int hours) {
    TwPropertySetUpdateList changes = test_support::TitledInsert(uid, title);
    TwPropertySetUpdate* record = changes.At(0);
    TwValueHolder value;
    InsertDateTime(value, DateTime(day, Time(static_cast<uint32_t>(hour), 0)));
    AppendPropertyValue(record->Values, UString(u"StartDate"), value);
    InsertDateTime(value, DateTime(day, Time(static_cast<uint32_t>(hour + hours), 0)));
    AppendPropertyValue(record->Values, UString(u"EndDate"), value);
    view.updateContainer(UString(u"Client.Rights.Events"), UString(), changes);
}

void AddTask(LocalDataView& view, const char16_t* uid, const char16_t* title) {
    view.updateContainer(UString(u"Client.Rights.Tasks"), UString(), test_support::TitledInsert(uid, title));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "combined_view_grab", "usage: combined_view_grab OUT.png");
        return 2;
    }
    gui::test::Enable();
    CreateResourceManager();
    RegisterFormControlCreators();
    RegisterDayView();
    test_support::TempFolder folder("tw_combined_view_grab");
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder.Text());
    gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, folder.In("data"));
    (void)CreateFormatManager(binding::Wide(folder.In("format.cal")));
    auto queue = std::make_unique<TwGuiJobQueue>();
    SetEventPoster(queue.get());
    bool written = false;
    {
        TwEnvironmentOptions environment;
        environment.Name = u"Events";
        TwClientSession::Get().GetOptions().FirstWeekDay = 1;
        auto root =
            std::make_unique<frame_test::FakeRoot>(environment, TwClientSession::Get().GetDefaultServerConnection());
        LocalDataView& view = *root->GetLocalDataView().object;
        const Date today = Date::Today();
        const Date monday = today - static_cast<int32_t>(today.GetDayOfWeek());
        AddEvent(view, u"e1", u"Team meeting", monday, 9, 2);
        AddEvent(view, u"e2", u"Budget review", monday + 1, 10, 1);
        AddEvent(view, u"e3", u"Workshop", monday + 2, 13, 3);
        AddEvent(view, u"e4", u"Dentist", monday + 3, 8, 1);
        AddEvent(view, u"e5", u"Quarterly figures", monday + 4, 11, 2);
        AddEvent(view, u"e6", u"Trade fair", monday + 10, 9, 6);
        AddTask(view, u"t1", u"Write the report");
        AddTask(view, u"t2", u"Book the hotel");
        AddTask(view, u"t3", u"Order supplies");

        TwRunningOptions& running = root->GetRunningOptionsState()->GetRunningOptions();
        running.CombinedViewOptions.WhichEventView = TwEventViewComponent::kWeek;
        running.SmallCalendarOptions.ShowWeekNumbers = 1;
        running.SmallCalendarOptions.ShowEvents = 1;

        gui::Window window = root->GetWindow();
        window.SetText("Schedule");
        window.SetPosSize(0, 0, 1000, 560);
        window.Show();
        TwCombinedView combined(*root, UString(u".component:tw/cmbview"));
        gui::Window(combined.GetWindow()).SetPosSize(0, 0, 1000, 560);

        bool late = false;
        gui::Timer timer;
        timer.SetTimeout(10000);
        timer.SetHandler([&late] { late = true; });
        timer.Start();
        TwCalendarView* week = combined.GetEventComponent().GetDayView();
        gui::Application::RunUntil([&] {
            const TwBrowserRowModel* rows = combined.GetTaskBrowser()->GetRowModel();
            return late || (combined.GetCalendarControl()->GetDateInfoCount() >= 5 &&
                            (week == nullptr || week->IsDataLoaded()) && rows != nullptr && rows->GetRowCount() >= 3);
        });
        gui::Application::RunUntil([] { return true; });
        written = gui::test::Grab(window, argv[1]);
        if (!written) tools::Diagnose(tools::DiagnosticLevel::kError, "combined_view_grab", "cannot write the picture");
    }
    TwClientSession::Release();
    SetEventPoster(nullptr);
    queue.reset();
    DeleteFormatManager();
    UnregisterDayView();
    gui::PathSettingsTable::Get().Reset();
    return written ? 0 : 1;
}

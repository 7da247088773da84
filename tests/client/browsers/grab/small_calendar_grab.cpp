// Draws the small month calendar for docs/screens: two months with week
// numbers and the busy days of a local calendar in a scratch folder marked,
// one date selected: small_calendar_grab OUT.png. Offscreen, at the tests'
// font.
#include <memory>
#include <string>

#include "client/browsers/TwCalendarControl.h"
#include "client/options/TwOptions.h"
#include "client/options/TwSmallCalendarOptions.h"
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
#include "platform/tools/diagnostics.h"
#include "tests/client/frame/frame_tree_support.h"
#include "tests/support/test_support.h"
#include "tests/core/dataview/query_recorder.h"

namespace {

using binding::UString;
using tools::Date;
using tools::DateTime;
using tools::Time;

void AddEvent(LocalDataView& view, const char16_t* uid, const char16_t* title, uint32_t day, int hour, int days) {
    TwPropertySetUpdateList changes = test_support::TitledInsert(uid, title);
    TwPropertySetUpdate* record = changes.At(0);
    TwValueHolder value;
    InsertDateTime(value, DateTime(Date(day), Time(static_cast<uint32_t>(hour), 0)));
    AppendPropertyValue(record->Values, UString(u"StartDate"), value);
    InsertDateTime(value, DateTime(Date(day) + days, Time(static_cast<uint32_t>(hour + 1), 0)));
    AppendPropertyValue(record->Values, UString(u"EndDate"), value);
    view.updateContainer(UString(u"Client.Rights.Events"), UString(), changes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "small_calendar_grab", "usage: small_calendar_grab OUT.png");
        return 2;
    }
    gui::test::Enable();
    CreateResourceManager();
    test_support::TempFolder folder("tw_small_calendar_grab");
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
        auto root = std::make_unique<frame_test::FakeRoot>(environment,
                                                           TwClientSession::Get().GetDefaultServerConnection());
        LocalDataView& view = *root->GetLocalDataView().object;
        AddEvent(view, u"e1", u"Budget review", 20270303, 9, 0);
        AddEvent(view, u"e2", u"Team lunch", 20270303, 12, 0);
        AddEvent(view, u"e3", u"Trade fair", 20270316, 8, 2);
        AddEvent(view, u"e4", u"Dentist", 20270409, 15, 0);
        AddEvent(view, u"e5", u"Quarterly figures", 20270428, 10, 0);

        TwSmallCalendarOptions options;
        options.ShowWeekNumbers = 1;
        options.ShowEvents = 1;
        TwCalendarControl control(*root, UString(u"BusyDays.Client.Rights.Events"), UString(), &options);
        gui::Window window = root->GetWindow();
        const gui::MonthCalendarLayout& layout = control.GetLayout();
        const gui::Size block = layout.GetBlockSize();
        const int32_t width = 2 * block.width + layout.GetGap();
        window.SetPosSize(0, 0, width, block.height);
        window.Show();
        gui::Window(control.GetWindow()).SetPosSize(0, 0, width, block.height);
        control.SelectDate(Date(20270310));
        control.SetCurrentDate(Date(20270301));
        control.RefreshBusyDays();

        bool late = false;
        gui::Timer timer;
        timer.SetTimeout(10000);
        timer.SetHandler([&late] { late = true; });
        timer.Start();
        gui::Application::RunUntil([&] { return late || control.GetDateInfoCount() >= 6; });
        written = gui::test::Grab(window, argv[1]);
    }
    TwClientSession::Release();
    SetEventPoster(nullptr);
    queue.reset();
    DeleteFormatManager();
    gui::PathSettingsTable::Get().Reset();
    return written ? 0 : 1;
}

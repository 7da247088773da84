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
#include "client/options/TwRunningOptions.h"
#include "client/session/TwBrowserRowModel.h"
#include "client/views/combined/TwCombinedView.h"
#include "client/views/common/TwCalendarView.h"
#include "client/views/common/TwEventViewComponent.h"
#include "client/views/day/RegisterDayView.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"
#include "tests/client/browsers/local_calendar_grab.h"

namespace {

using binding::UString;
using local_calendar_grab::At;
using tools::Date;

// Fills a local calendar with six events and three tasks, builds the combined view over it and
// writes its window to a picture. The events and tasks go in through the root's data view, and the
// options are set before the combined view is made. The event loop then runs until the calendar
// control, the week view and the task list have their data, since a grab taken earlier could show
// them empty. The program's exit code tells whether the picture was written.
void AddEvent(LocalDataView& view, const char16_t* uid, const char16_t* title, Date day, int hour, int hours) {
    local_calendar_grab::AddEvent(view, uid, title, At(day, hour), At(day, hour + hours));
}

void AddTask(LocalDataView& view, const char16_t* uid, const char16_t* title) {
    view.updateContainer(UString(u"Client.Rights.Tasks"), UString(), test_support::TitledInsert(uid, title));
}

// The combined view over the week's events and the tasks, once they came.
bool Draw(const char* out) {
    // Declared first and so destroyed last, after the combined view and the root that was made
    // from it.
    local_calendar_grab::LocalCalendarGrab grab("tw_combined_view_grab");
    RegisterFormControlCreators();
    RegisterDayView();
    auto root = grab.MakeRoot();
    LocalDataView& view = *root->GetLocalDataView().object;
    const Date today = Date::Today();
    // With Monday counted as 0, a Wednesday takes off 2 days. The events therefore lie in the
    // current week on whatever day the picture is drawn.
    const Date monday = today - static_cast<int32_t>(today.GetDayOfWeek());
    AddEvent(view, u"e1", u"Team meeting", monday, 9, 2);
    AddEvent(view, u"e2", u"Budget review", monday + 1, 10, 1);
    AddEvent(view, u"e3", u"Workshop", monday + 2, 13, 3);
    AddEvent(view, u"e4", u"Dentist", monday + 3, 8, 1);
    AddEvent(view, u"e5", u"Quarterly figures", monday + 4, 11, 2);
    // Ten days after monday is the Thursday of the next week, so this event lies outside the week
    // of the other five.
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

    TwCalendarView* week = combined.GetEventComponent().GetDayView();
    grab.RunUntil([&] {
        // The row model may still be null while the loop runs, which keeps the wait going. A null
        // week view, in contrast, is not waited for.
        const TwBrowserRowModel* rows = combined.GetTaskBrowser()->GetRowModel();
        return combined.GetCalendarControl()->GetDateInfoCount() >= 5 && (week == nullptr || week->IsDataLoaded()) &&
               rows != nullptr && rows->GetRowCount() >= 3;
    });
    gui::Application::RunUntil([] { return true; });
    return gui::test::Grab(window, out);
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 stands for a wrong call, 1 for a picture that could not be written and 0 for
    // success.
    if (argc != 2) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "combined_view_grab", "usage: combined_view_grab OUT.png");
        return 2;
    }
    const bool written = Draw(argv[1]);
    // Draw has returned, so its combined view and root are already destroyed when the day view is
    // unregistered.
    UnregisterDayView();
    if (!written) tools::Diagnose(tools::DiagnosticLevel::kError, "combined_view_grab", "cannot write the picture");
    return written ? 0 : 1;
}

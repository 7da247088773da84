// Draws the small month calendar for docs/screens: two months with week
// numbers and the busy days of a local calendar in a scratch folder marked,
// one date selected: small_calendar_grab OUT.png. Offscreen, at the tests'
// font.
#include <string>

#include "client/browsers/TwCalendarControl.h"
#include "client/options/TwSmallCalendarOptions.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"
#include "tests/client/browsers/local_calendar_grab.h"

namespace {

using binding::UString;
using local_calendar_grab::AddEvent;
using local_calendar_grab::At;
using tools::Date;

}  // namespace

// Fills a local calendar with five events, shows a month control of two blocks over it and grabs
// the window once the busy days have arrived. The events must be stored before the refresh, and
// the grab waits for its result, since an earlier picture could lack marks.
int main(int argc, char** argv) {
    if (argc != 2) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "small_calendar_grab", "usage: small_calendar_grab OUT.png");
        return 2;
    }
    local_calendar_grab::LocalCalendarGrab grab("tw_small_calendar_grab");
    auto root = grab.MakeRoot();
    LocalDataView& view = *root->GetLocalDataView().object;
    AddEvent(view, u"e1", u"Budget review", At(Date(20270303), 9), At(Date(20270303), 10));
    AddEvent(view, u"e2", u"Team lunch", At(Date(20270303), 12), At(Date(20270303), 13));
    AddEvent(view, u"e3", u"Trade fair", At(Date(20270316), 8), At(Date(20270318), 9));
    AddEvent(view, u"e4", u"Dentist", At(Date(20270409), 15), At(Date(20270409), 16));
    AddEvent(view, u"e5", u"Quarterly figures", At(Date(20270428), 10), At(Date(20270428), 11));

    TwSmallCalendarOptions options;
    options.ShowWeekNumbers = 1;
    options.ShowEvents = 1;
    TwCalendarControl control(*root, UString(u"BusyDays.Client.Rights.Events"), UString(), &options);
    gui::Window window = root->GetWindow();
    const gui::MonthCalendarLayout& layout = control.GetLayout();
    const gui::Size block = layout.GetBlockSize();
    // Room for exactly two month blocks and the gap between them; the frame's window and the
    // control both get this size.
    const int32_t width = 2 * block.width + layout.GetGap();
    window.SetPosSize(0, 0, width, block.height);
    window.Show();
    gui::Window(control.GetWindow()).SetPosSize(0, 0, width, block.height);
    control.SelectDate(Date(20270310));
    control.SetCurrentDate(Date(20270301));
    control.RefreshBusyDays();

    // Six is the number of distinct busy days: 3 March counts once for its two events, the trade
    // fair covers 16, 17 and 18 March, and April adds the 9th and 28th. Changing the events means
    // changing this number, or the wait may end early or never.
    grab.RunUntil([&] { return control.GetDateInfoCount() >= 6; });
    return gui::test::Grab(window, argv[1]) ? 0 : 1;
}

// Draws the month view for docs/screens over a small server of its own:
// month_view_grab [entry] OUT.png. The default options (the weekend side by
// side), all-day bars across a row break, one begun before the first shown
// date and one going on after the last, timed entries with start and end
// times, one over midnight, both icons on bars, and today; a selected day,
// or with "entry" a selected entry instead (selecting an entry takes the
// day selection away). Offscreen, at the tests' font.
#include <optional>
#include <string>
#include <vector>

#include "client/browsers/TwEventViewInterface.h"
#include "client/frame/CDateList.h"
#include "client/frame/TwFrame.h"
#include "client/session/TwClientSession.h"
#include "client/views/month/TwMonthView.h"
#include "core/values/TwPropertyLists.h"
#include "tests/client/browsers/item_class_server.h"
#include "tests/client/views/grab_event_records.h"
#include "tests/client/views/view_grab_support.h"

using binding::UString;
using tools::Date;
using tools::DateTime;
using tools::Time;

namespace {

using item_class_server::GrabFrame;

// Today stays the same in every picture.
class FixedClock final : public tools::Clock {
public:
    tools::DateTime Now() const override { return DateTime(Date(20260519), Time(10, 0)); }
    tools::DateTime NowUtc() const override { return Now(); }
};

// Holds the selection, as the event-view component would.
class GrabOwner final : public TwEventViewOwner {
public:
    std::vector<UString>& GetSelection() override { return selection_; }
    void SetViewModeValue(uint16_t) override {}
    void ModeChanged() override {}
    void StepViewMode(const gui::Event&) override {}

private:
    std::vector<UString> selection_;
};

using grab_records::Item;
using grab_records::Records;

DateTime At(Date date, int32_t hour, int32_t minute = 0) { return DateTime(date, Time(hour, minute)); }

TwPropertySetUpdateList MonthItems() {
    const Date d(20260430);  // d + n is May n
    return Records({
        {u"m1", u"Conference", At(d + 14, 0), At(d + 20, 0), true, 4},
        {u"m2", u"Trip to Lisbon", At(d + 7, 0), At(d + 12, 0), true, 4, u"", true, false},
        {u"m3", u"Sync", At(d + 5, 9), At(d + 5, 10, 30), false, 2, u"", true, true},
        {u"m4", u"Budget review", At(d + 5, 14), At(d + 5, 15), false, 3},
        {u"m5", u"Night shift", At(d + 13, 22), At(d + 14, 6), false, 3},
        {u"m6", u"Dentist", At(d + 20, 8, 15), At(d + 20, 9), false, 2, u"", true},
        {u"m7", u"Holidays", At(d - 10, 0), At(d + 3, 0), true, 4},
        {u"m8", u"Release week", At(d + 29, 0), At(d + 35, 0), true, 4, u"", false, true},
        {u"m9", u"Lunch", At(d + 19, 12), At(d + 19, 13), false, 2},
    });
}

}  // namespace

int main(int argc, char** argv) {
    bool entry = false;
    const std::optional<std::string> out = view_grab::PicturePath(argc, argv, "month_view_grab", "entry", entry);
    if (!out) return 2;
    view_grab::ViewGrab<> grab("month_view_grab", "Month", 1200, 560);
    if (!grab.IsValid()) return 1;
    const FixedClock today;
    tools::SetClock(&today);
    int result = 0;
    {
        GrabFrame frame(grab.DataView(), grab.Top());
        CDateList dates(0, 5);
        (void)dates.Insert(Date(20260512), 0);
        // Horizontal weekend, all-day and timed entries, May 2026.
        GrabOwner owner;
        TwMonthView view(frame, grab.Top(), 0, grab.DataView(), UString(u"ann"), dates, 1, 4, 2, true);
        view.SetOwner(&owner);
        grab.Load(view, MonthItems());
        // A selected day in the focused view's colours.
        const uint16_t cell = view.sheet.GetCellIndexOfDate(Date(20260527));
        view.sheet.MarkCellsSelected(cell, cell);
        view.sheet.hasFocus = 1;
        // A selected entry, drawn in the active view's selection look.
        view.SetActive(true, true);
        TwVEvent* record = view.FindEventByUid(UString(u"m4"));
        if (entry && record != nullptr && record->FirstPiece != nullptr)
            view.layout.SelectPiece(record->FirstPiece, false, true);
        result = grab.Grab(view.GetWindow(), *out);
    }
    tools::ResetClock();
    return result;
}

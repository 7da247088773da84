// Draws the week view, the week with an event selected, or one day with a
// second ruler zone, for docs/screens over a small server of its own:
// day_view_grab [day|selected] OUT.png. Overlapping
// boxes share lanes and take their first category's colour, boxes carry
// their titles and the reminder and recurrence icons, an all-day bar lies in
// the band, one box runs over midnight, one is cut by the top, one lies
// below the visible hours and a one-line box is too small for its title.
// Offscreen, at the tests' font.
#include <optional>
#include <string>
#include <vector>

#include "client/frame/CDateList.h"
#include "client/frame/TwFrame.h"
#include "client/options/TwViewCategoryColorObject.h"
#include "client/session/TwClientSession.h"
#include "client/views/day/TwDayView.h"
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

// The grab servers' events, and a second zone 4 hours ahead of the user's:
// a time there is 4 hours earlier here.
class ZoneServer final : public item_class_server::GrabServer {
public:
    tools::DateTime convertFromTimeZone(const UString&, const tools::DateTime& at) override {
        tools::DateTime here = at;
        here.AddSeconds(-4 * 3600);
        return here;
    }
};

// The component's part the view asks for its selection.
class SelectionOwner final : public TwEventViewOwner {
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

TwViewCategoryColorObjectList CategoryColors() {
    TwViewCategoryColorObjectList list;
    const struct {
        const char16_t* category;
        uint32_t color;
    } kColors[] = {{u"Team", 0x3C78D8}, {u"Customer", 0xE69138}, {u"Travel", 0x6AA84F}, {u"Private", 0xA64D79}};
    for (const auto& c : kColors) {
        TwViewCategoryColorObject* entry = list.Append();
        entry->Category = UString(c.category);
        entry->Color = c.color;
    }
    return list;
}

TwPropertySetUpdateList WeekItems(Date monday) {
    return Records({
        {u"e1", u"Sync", At(monday, 9), At(monday, 10, 30), false, 2, u"Team", true, true},
        {u"e2", u"Budget review", At(monday, 9, 30), At(monday, 11), false, 3, u"Customer,Team"},
        {u"e3", u"Call", At(monday, 10, 30), At(monday, 11), false, 2, u"", true},
        {u"e4", u"Workshop on the new release", At(monday + 1, 13), At(monday + 1, 15), false, 4, u"Customer", false,
         true},
        {u"e5", u"Night shift", At(monday + 2, 15), At(monday + 3, 1), false, 3},
        {u"e6", u"Trip to Lisbon", At(monday + 3, 0), At(monday + 5, 0), true, 4, u"Travel"},
        {u"e7", u"Early train", At(monday + 4, 6), At(monday + 4, 9), false, 2, u"Travel"},
        {u"e8", u"Dinner", At(monday + 5, 19), At(monday + 5, 21), false, 2, u"Private", true},
        {u"e9", u"Quarterly review with the board", At(monday + 4, 11), At(monday + 4, 11, 30), false, 2, u"Customer"},
    });
}

// One Thursday: lanes, a box cut by the top, one from the night before,
// stacked and side-by-side icons, and one below the visible hours.
TwPropertySetUpdateList DayItems(Date thursday) {
    return Records({
        {u"d1", u"Night shift", At(thursday - 1, 22), At(thursday, 9), false, 3},
        {u"d2", u"Weekly planning with the whole team", At(thursday, 9, 30), At(thursday, 11, 30), false, 2, u"Team",
         true, true},
        {u"d3", u"Customer call", At(thursday, 10), At(thursday, 11), false, 3, u"Customer", true, true},
        {u"d4", u"Lunch", At(thursday, 12), At(thursday, 12, 30), false, 2, u"Private"},
        {u"d5", u"Release review", At(thursday, 13), At(thursday, 15), false, 4, u"Customer,Team", false, true},
        {u"d6", u"Trip to Lisbon", At(thursday, 0), At(thursday + 2, 0), true, 4, u"Travel"},
        {u"d7", u"Concert", At(thursday, 20), At(thursday, 22), false, 2, u"Private", true},
    });
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc == 3 ? argv[1] : "";
    if ((argc != 2 && argc != 3) || (argc == 3 && kind != "day" && kind != "selected")) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "day_view_grab", "usage: day_view_grab [day|selected] OUT.png");
        return 2;
    }
    const bool oneDay = kind == "day";
    const std::optional<std::string> out = std::string(argv[argc - 1]);
    const int32_t width = oneDay ? 420 : 1000;
    view_grab::ViewGrab<ZoneServer> grab("day_view_grab", oneDay ? "Day" : "Week", width, 420);
    if (!grab.IsValid()) return 1;
    GrabFrame frame(grab.DataView(), grab.Top());
    const Date monday(20260504);
    const Date thursday = monday + 3;
    CDateList dates(0, 5);
    (void)dates.Insert(thursday, 0);
    TwDayView view(frame, grab.Top(), 0, grab.DataView(), UString(u"ann"), dates, oneDay ? 0 : 1, !oneDay);
    SelectionOwner owner;
    view.SetOwner(&owner);
    view.CategoryColors() = CategoryColors();
    if (oneDay) {
        TwClientSession::Get().GetOptions().TimeZoneUid = u"CET(Europe/Berlin)";
        view.Grid().timeZones.SetSecondZone(u"+06(Asia/Dhaka)");
        view.Grid().secondZoneShown = 1;
    }
    grab.Load(view, oneDay ? DayItems(thursday) : WeekItems(monday));
    view.ScrollToTime(Time(8, 0));
    if (kind == "selected") {
        // Selected as a click selects it, with the view's focus colour.
        view.OnFocusChange(true, false);
        view.SelectByUid(UString(u"e4"));
    }
    const int result = grab.Grab(view.GetWindow(), *out);
    view.SetOwner(nullptr);
    return result;
}

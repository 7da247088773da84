// Draws the week view for docs/screens over a small server of its own:
// day_view_grab OUT.png. Overlapping boxes share lanes, an all-day bar lies
// in the band, one box runs over midnight, one is cut by the top and one lies
// below the visible hours. Offscreen, at the tests' font.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "client/frame/CDateList.h"
#include "client/frame/TwFrame.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwGuiJobQueue.h"
#include "client/views/day/TwDayView.h"
#include "core/dataview/TwEventPoster.h"
#include "core/items/TwEvent.h"
#include "core/items/TwResource.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyInfx.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetUpdate.h"
#include "platform/gui/application.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"
#include "tests/client/browsers/item_class_server.h"
#include "tests/support/test_support.h"

using binding::Reference;
using binding::UString;
using tools::Date;
using tools::DateTime;
using tools::Time;

namespace {

using item_class_server::GrabFrame;
using item_class_server::GrabServer;

struct Item {
    const char16_t* uid;
    const char16_t* title;
    DateTime start;
    DateTime end;
    bool allDay;
    uint16_t busyType;
};

void Value(TwPropertySetUpdate& record, const char16_t* name, const TwValueHolder& value) {
    AppendPropertyValue(record.Values, UString(name), value);
}

TwPropertySetUpdateList Records(std::initializer_list<Item> items) {
    TwPropertySetUpdateList list;
    for (const Item& item : items) {
        TwPropertySetUpdate* record = list.Append();
        record->Type = TwClientDataView::kInsert;
        record->Uid = item.uid;
        TwValueHolder value;
        InsertUString(value, UString(item.uid));
        Value(*record, u"Uid", value);
        InsertUInt16(value, 0x107);
        Value(*record, u"AccessMode", value);
        InsertUString(value, UString(item.title));
        Value(*record, u"Title", value);
        InsertDateTime(value, item.start);
        Value(*record, u"StartDate", value);
        InsertDateTime(value, item.end);
        Value(*record, u"EndDate", value);
        InsertBool(value, item.allDay);
        Value(*record, u"DayEvent", value);
        InsertUInt16(value, item.busyType);
        Value(*record, u"BusyType", value);
    }
    list.Append()->Type = TwClientDataView::kLoadComplete;
    return list;
}

DateTime At(Date date, int32_t hour, int32_t minute = 0) { return DateTime(date, Time(hour, minute)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "day_view_grab", "usage: day_view_grab OUT.png");
        return 2;
    }
    gui::test::Enable();
    CreateResourceManager();
    // A configuration of its own, so no user's settings are read or written.
    const test_support::TempFolder scratch("day_view_grab");
    if (!scratch.IsValid()) return 1;
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, scratch.Text());
    TwGuiJobQueue queue;
    (void)SetEventPoster(&queue);
    TwClientSession::Get().GetOptions().FirstWeekDay = 1;

    const Reference<GrabServer> server(tools::Make<GrabServer>().get());
    const tools::Ref<LocalDataView> local = tools::Make<LocalDataView>();
    local->Attach(Reference<XRemoteScheduleDataView>(server.get()), {});
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    top.SetText("Week");
    top.SetPosSize(0, 0, 820, 420);
    top.Show();
    int result = 0;
    {
        const LocalDataViewRef ref{Reference<XScheduleDataView>(local.get()), local.get()};
        GrabFrame frame(ref, top);
        const Date monday(20260504);
        CDateList dates(0, 5);
        (void)dates.Insert(monday + 3, 0);
        TwDayView view(frame, top, 0, ref, UString(u"ann"), dates, 1, true);
        view.GetWindow().SetPosSize(0, 0, 820, 420);
        view.GetWindow().Show();
        view.OnResize();
        server->listener_->updateQuery(Records({
            {u"e1", u"Team meeting", At(monday, 9), At(monday, 10, 30), false, 2},
            {u"e2", u"Budget review", At(monday, 9, 30), At(monday, 11), false, 3},
            {u"e3", u"Call", At(monday, 10, 30), At(monday, 11), false, 2},
            {u"e4", u"Workshop", At(monday + 1, 13), At(monday + 1, 15), false, 4},
            {u"e5", u"Night shift", At(monday + 2, 15), At(monday + 3, 1), false, 3},
            {u"e6", u"Trip", At(monday + 3, 0), At(monday + 5, 0), true, 4},
            {u"e7", u"Early train", At(monday + 4, 6), At(monday + 4, 9), false, 2},
            {u"e8", u"Dinner", At(monday + 5, 19), At(monday + 5, 21), false, 2},
        }));
        gui::Application::RunUntil([&] { return view.IsDataLoaded(); });
        view.ScrollToTime(Time(8, 0));
        // A pass that shows the selection or fits the all-day band paints
        // nothing and asks for another.
        for (int pass = 0; pass < 3; ++pass) {
            view.GetWindow().Invalidate();
            bool drained = false;
            if (gui::Application::PostUserEvent([&](uint32_t) { drained = true; }) == 0) break;
            gui::Application::RunUntil([&] { return drained; });
        }
        if (!gui::test::Grab(view.GetWindow(), argv[1])) {
            tools::Diagnose(tools::DiagnosticLevel::kError, "day_view_grab", std::string("cannot write ") + argv[1]);
            result = 1;
        }
    }
    top.Destroy();
    queue.RunJobs();
    SetEventPoster(nullptr);
    TwClientSession::Release();
    return result;
}

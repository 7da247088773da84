// Draws an item browser for docs/screens over a small server of its own:
// item_browser_grab task|event|users OUT.png. The task list has its
// new-entry row; the event list has the layout a new user gets (marker,
// title, start, end, categories, sized to the window), grouped by
// category, with titles longer than their column; the users list shows the
// server's users. Offscreen, at the tests' font.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "client/browsers/TwEventBrowser.h"
#include "client/browsers/TwTaskBrowser.h"
#include "client/browsers/TwUsersBrowser.h"
#include "client/frame/TwFrame.h"
#include "client/options/TwBrowserConfig.h"
#include "client/options/TwEventBrowserConfig.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwGuiJobQueue.h"
#include "core/dataview/TwEventPoster.h"
#include "core/items/TwEvent.h"
#include "core/items/TwResource.h"
#include "core/items/TwTask.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyInfx.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwSortInfx.h"
#include "platform/gui/application.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"
#include "tests/client/browsers/item_class_server.h"
#include "tests/support/test_support.h"

using binding::Reference;
using binding::UString;

namespace {

using item_class_server::GrabFrame;
using item_class_server::GrabServer;

// Feeds a real browser with made-up records and writes its window to an image. Records turns the
// Item rows into insert records; main sets up a server, a local data view attached to it and a
// frame, then creates the browser for the chosen kind. The browser's query leaves a listener with
// the server, and the records go in through that listener, so the query must be open first. Once
// loading has ended, main opens the groups, places the cursor and grabs the window. Teardown runs
// from browser to frame, window, job queue and session.
struct Item {
    const char16_t* uid;
    const char16_t* title;
    const char16_t* extra;  // categories, or a user's login
    uint32_t date;
    uint32_t time;
};

void Value(TwPropertySetUpdate& record, const char16_t* name, const TwValueHolder& value) {
    AppendPropertyValue(record.Values, UString(name), value);
}

// Builds one insert record per item and a closing record without an item. The kind decides which
// properties follow the uid and access mode, so it must be one of the three that main accepts.
TwPropertySetUpdateList Records(const std::string& kind, std::initializer_list<Item> items) {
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
        Value(*record, kind == "users" ? u"Name" : u"Title", value);
        if (kind == "users") {
            InsertUString(value, UString(item.extra));
            Value(*record, u"Login", value);
            // For users the date field serves as the administrator flag: Ann's 1 gives true, the 0
            // of the other two gives false.
            InsertBool(value, item.date != 0);
            Value(*record, u"IsAdministrator", value);
            // A user record ends here, without categories or dates.
            continue;
        }
        const UString categories(item.extra);
        // The text goes in whole under the split-string type; "Finance, Travel" is not cut apart
        // here.
        value.SetValue(&categories, GetSplitUStringType());
        Value(*record, u"Categories", value);
        // A zero date leaves the item undated, but its categories are already in the record.
        if (item.date == 0) continue;
        if (kind == "task") {
            InsertDate(value, tools::Date(item.date));
        } else {
            InsertDateTime(value, tools::DateTime(tools::Date(item.date), tools::Time(static_cast<int32_t>(item.time))));
        }
        Value(*record, kind == "task" ? u"DueDate" : u"StartDate", value);
        // Times are digit groups with the hour in front, so adding 1000000 moves the hour by one:
        // the team meeting runs from 9300000 to 10300000. The end keeps the start's date, so a
        // start must lie before 23000000.
        if (kind == "event") {
            // An hour long.
            InsertDateTime(value, tools::DateTime(tools::Date(item.date),
                                                  tools::Time(static_cast<int32_t>(item.time + 1000000))));
            Value(*record, u"EndDate", value);
        }
    }
    // Ends the load; main waits for the browser to leave its loading state before it touches the
    // rows.
    list.Append()->Type = TwClientDataView::kLoadComplete;
    return list;
}

// Appends a column behind those already there. The position is taken after the append, so the
// first column gets 0 and the third, DueDate, gets 2; the order of the calls is the order of the
// columns.
void AddColumn(TwBrowserConfig& config, const char16_t* field, double width, uint16_t display) {
    TwBrowserColumnConfig* column = config.Columns.Append();
    column->Field = field;
    column->Position = static_cast<uint16_t>(config.Columns.Count() - 1);
    column->Width = width;
    column->DisplayType = display;
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong argument count gives an empty kind, which the check below turns away, so argv[2]
    // exists wherever it is read later.
    const std::string kind = argc == 3 ? argv[1] : "";
    if (kind != "task" && kind != "event" && kind != "users") {
        tools::Diagnose(tools::DiagnosticLevel::kError, "item_browser_grab", "usage: item_browser_grab task|event|users OUT.png");
        return 2;
    }
    gui::test::Enable();
    CreateResourceManager();
    // A configuration of its own, so no user's settings are read or written.
    const test_support::TempFolder scratch("item_browser_grab");
    if (!scratch.IsValid()) return 1;
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, scratch.Text());
    // Registered by address, so this local must outlive its time as event poster; the end of main
    // clears the poster before the queue goes out of scope.
    TwGuiJobQueue queue;
    (void)SetEventPoster(&queue);

    const Reference<GrabServer> server(tools::Make<GrabServer>().get());
    const tools::Ref<LocalDataView> local = tools::Make<LocalDataView>();
    local->Attach(Reference<XRemoteScheduleDataView>(server.get()), {});
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    top.SetText(kind == "task" ? "Tasks" : kind == "event" ? "Events" : "Users");
    const int32_t width = kind == "event" ? 640 : 520;
    top.SetPosSize(0, 0, width, 260);
    top.Show();
    int result = 0;
    {
        // The frame lives in this inner block so that its destructor, which destroys the component
        // it holds, runs before the top window is destroyed.
        GrabFrame frame(LocalDataViewRef{Reference<XScheduleDataView>(local.get()), local.get()}, top);
        TwBrowserConfig config;
        config.CreateField = u"Title";
        config.AutoSize = 1;
        TwEventBrowserConfig events;
        std::unique_ptr<TwDataBrowser> browser;
        TwPropertySetUpdateList records;
        if (kind == "task") {
            AddColumn(config, u"Title", 220, TwColumnDisplay::kText);
            AddColumn(config, u"Categories", 120, TwColumnDisplay::kCategories);
            AddColumn(config, u"DueDate", 150, TwColumnDisplay::kDate);
            // The records arrive with "Budget review" first; sorting by title puts "Book the
            // meeting room" ahead of it.
            config.SortInfos.Append()->PropertyName = u"Title";
            config.SortInfos.At(0)->Ascending = 1;
            browser = std::make_unique<TwTaskBrowser>(top, 3, frame, UString(u"Client.Rights.Tasks"), UString(u"ann"), config);
            records = Records(kind, {{u"t1", u"Budget review", u"Finance", 20240306, 17000000},
                                     {u"t2", u"Book the meeting room", u"Office", 20240311, 12000000},
                                     {u"t3", u"Renew passport", u"Private", 20240420, 9000000},
                                     {u"t4", u"Travel expenses", u"Finance", 20240315, 17000000}});
        } else if (kind == "event") {
            events.ThreadInfos.Append()->PropertyName = u"Categories";
            events.ThreadInfos.At(0)->Ascending = 1;
            // Starts with no group listed as open; the loop after loading opens them.
            events.OpenGroups.Clear();
            browser = std::make_unique<TwEventBrowser>(top, 3, frame, UString(u"Client.Rights.Events"), UString(u"ann"), events);
            records = Records(kind, {{u"e1", u"Team meeting about the quarterly roadmap", u"Office", 20240311, 9300000},
                                     {u"e2", u"Budget review with the finance department", u"Finance", 20240306, 14000000},
                                     {u"e3", u"Lunch with Bob", u"Office", 20240312, 12300000},
                                     {u"e4", u"Quarter close", u"Finance, Travel", 20240328, 10000000},
                                     {u"e5", u"Interview: senior engineer for the platform team", u"Office", 20240313, 15000000}});
        } else {
            // Here the frame owns the browser as its component and the local pointer stays null,
            // which the code below uses to tell the two cases apart.
            frame.SetComponent(TwUsersBrowser::Create(frame, UString(u".component:tw/users")));
            browser.reset();
            records = Records(kind, {{u"u1", u"Ann Smith", u"ann", 1, 0},
                                     {u"u2", u"Bob Miller", u"bob", 0, 0},
                                     {u"u3", u"Meeting room", u"room1", 0, 0}});
        }
        // Does not own the browser: it points at the local one, or at the frame's component for
        // users.
        TwDataBrowser* shown = browser ? browser.get() : dynamic_cast<TwDataBrowser*>(frame.GetComponent());
        if (browser) {
            gui::Window window = browser->GetBrowseBox().GetWindow();
            window.SetPosSize(0, 0, width, 260);
            window.Show();
            browser->Reinitialise();
        }
        // The server holds the listener from the last createQuery, so this call needs the
        // browser's query to be open already.
        server->listener_->updateQuery(records);
        // The records take effect as the GUI loop runs, so the row model is not read until loading
        // is over.
        gui::Application::RunUntil([&] { return !shown->IsLoading(); });
        TwBrowserRowModel& model = *shown->GetRowModel();
        // Opening a group inserts its items below it, so the row count is read anew on each pass.
        // A first group with two items moves the next group from row 1 to row 3, and the walk
        // still reaches it.
        for (uint16_t row = 0; row < model.GetRowCount(); ++row) {
            if (model.IsGroupRow(row)) model.ToggleGroup(row, true);
        }
        // Grouped events have a group row at 0, so their cursor goes to row 1, the first item
        // beneath it; the other kinds use row 0.
        shown->SetCursorHighlight(false);
        (void)shown->GetBrowseBox().GoToRow(kind == "event" ? 1 : 0);
        (void)shown->GetBrowseBox().GoToColumnId(1);
        gui::Application::RunUntil([] { return true; });
        // A failed write only sets the result, so the teardown below still runs.
        if (!gui::test::Grab(top, argv[2])) {
            tools::Diagnose(tools::DiagnosticLevel::kError, "item_browser_grab", std::string("cannot write ") + argv[2]);
            result = 1;
        }
        // The browser was built on the frame and its window, so it goes before both. For users
        // this does nothing, and the frame's destructor removes the component.
        browser.reset();
    }
    top.Destroy();
    // Runs what is still queued while the queue is registered; only then is the poster cleared and
    // the session released.
    queue.RunJobs();
    SetEventPoster(nullptr);
    TwClientSession::Release();
    return result;
}

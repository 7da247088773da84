// Draws tidewell's windows for docs/screens, on a configuration of its own:
// tidewell_grab standalone|standalone-form|desktop|combined-desktop|explorer|
// explorer-user|import-progress OUT.png. Offscreen, at the tests' font. standalone shows
// the window of tidewell --standalone on this week of its local calendar of
// a few hundred events over nine weeks, with tasks, switched to the week as
// View > Week does; standalone-form the same with "Dentist" double-clicked,
// its form open below the week; desktop, combined-desktop and explorer
// show the desktop's combined view on the same calendar; combined-desktop
// with the address book in the beamer above it; explorer the tree open on a
// twserver of its own ("Team", as its administrator ann) with its users;
// explorer-user the same with Bob's calendar chosen in the tree, then the
// window grown to 1240 x 900;
// import-progress the combined view half way through an import of 2,000
// events, its progress bar in the status strip below; standalone-progress
// the window of tidewell --standalone half way through a long paste, its
// progress strip along the bottom.
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/frame/TwProgressScope.h"
#include "client/frame/TwRootFrame.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/frame/TwTaskWindow.h"
#include "platform/binding/sequence.h"
#include "client/library/InitClientLibrary.h"
#include "client/session/LocalDataView.h"
#include "client/views/combined/TwCombinedView.h"
#include "client/views/common/TwCalendarView.h"
#include "client/views/common/TwEventViewComponent.h"
#include "client/views/day/TwDayView.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/application.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/menu.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "platform/tools/diagnostics.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwServerConnection.h"
#include "platform/tools/date_time.h"
#include "tests/core/dataview/query_recorder.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"
#include "tidewell/TidewellDesktopWindow.h"
#include "tidewell/TidewellProgram.h"

namespace {

constexpr char kProgram[] = "tidewell_grab";

// Lets the windows lay themselves out and bind their bars.
void Settle() {
    bool done = false;
    gui::Timer timer;
    timer.SetTimeout(400);
    timer.SetHandler([&done] { done = true; });
    timer.Start();
    gui::Application::RunUntil([&done] { return done; });
}

// An address book of a few people, configured as the client's.
bool MakeAddressBook(const test_support::TempFolder& home) {
    std::filesystem::create_directories(std::filesystem::path(home.Text()) / "addressbook");
    const std::string file = (std::filesystem::path(home.Text()) / "addressbook" / "people.sqlite").string();
    sqlite3* db = nullptr;
    bool made = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db,
                             "create table contacts(first, last, mail, phone);"
                             "insert into contacts values ('Ann', 'Lee', 'ann.lee@example.org', '555-0101');"
                             "insert into contacts values ('Bob', 'Marsh', 'bob@example.org', '555-0102');"
                             "insert into contacts values ('Cy', 'Ray', 'cy.ray@example.org', '555-0103');"
                             "insert into contacts values ('Dora', 'Vance', 'dora@example.org', '555-0104');",
                             nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    made = made && !home.Write("tidewell.ini",
                              "[Client]\r\nAddressBookSource=people;contacts\r\n"
                              "AddressBookMapping=FirstName:first;LastName:last;EMail:mail\r\n")
                           .empty();
    return made;
}

// A twserver with the administrator ann and the users bob, carol and dave,
// whose name is blank (the tree shows his login); null when it does not
// start.
std::unique_ptr<test_support::ServerProcess> StartServer(const test_support::TempFolder& home) {
    const std::filesystem::path config = std::filesystem::path(home.Text()) / "server-config";
    const std::filesystem::path data = std::filesystem::path(home.Text()) / "server-data";
    std::filesystem::create_directories(config);
    {
        test_support::ServerProcess first(config, data);
        if (!first.Ready() || first.Stop() != 0) return nullptr;
    }
    const std::vector<std::vector<std::string>> users = {
        {"ann", "-admin", "-name", "Ann Archer"}, {"bob", "-name", "Bob Baker"}, {"carol", "-name", "Carol Cole"},
        {"dave", "-name", " "}};
    for (const auto& user : users) {
        std::vector<std::string> args = {"-c", config.string(), "-d", data.string(), "-adduser"};
        args.insert(args.end(), user.begin(), user.end());
        if (test_support::RunServerToEnd(args, user[0] + "-secret\n").code != 0) return nullptr;
    }
    auto server = std::make_unique<test_support::ServerProcess>(config, data);
    return server->Ready() ? std::move(server) : nullptr;
}

// An event of the window's calendar from start, hours long.
void AddEvent(LocalDataView& view, const std::u16string& uid, const std::u16string& title, tools::DateTime start,
              uint32_t hours) {
    TwPropertySetUpdateList changes = test_support::TitledInsert(uid.c_str(), title.c_str());
    TwValueHolder value;
    InsertDateTime(value, start);
    AppendPropertyValue(changes.At(0)->Values, binding::UString(u"StartDate"), value);
    tools::DateTime end = start;
    end.AddSeconds(static_cast<int64_t>(hours) * 3600);
    InsertDateTime(value, end);
    AppendPropertyValue(changes.At(0)->Values, binding::UString(u"EndDate"), value);
    view.updateContainer(binding::UString(u"Client.Rights.Events"), binding::UString(), changes);
}

// Three hundred events over this week and the four weeks either side of
// it, as a calendar in use holds: a few a working day. Thursday's 8:00 stays
// "Dentist"'s alone, so a double click there opens its form.
void FillMonths(LocalDataView& view, tools::Date monday) {
    constexpr const char16_t* kTitles[] = {u"Review",       u"Call with the bank", u"Planning", u"Interview",
                                           u"Site visit",   u"Training",           u"Budget",   u"Team lunch",
                                           u"Customer demo", u"One-to-one"};
    uint32_t seed = 7;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int32_t week = static_cast<int32_t>((seed >> 8) % 9) - 4;
        const int32_t day = static_cast<int32_t>((seed >> 12) % 5);
        uint32_t hour = 8 + (seed >> 16) % 9;
        if (week == 0 && day == 3 && hour == 8) hour = 9;
        const std::u16string uid = u"m" + std::u16string(binding::Wide(std::to_string(i)).View());
        AddEvent(view, uid, kTitles[(seed >> 20) % 10], tools::DateTime(monday + week * 7 + day, tools::Time(hour, 0)),
                 1 + (seed >> 24) % 2);
    }
}

// A week of events around today and three tasks in the window's calendar.
void FillWeek(LocalDataView& view) {
    struct Entry {
        const char16_t* uid;
        const char16_t* title;
        int32_t day;  // from Monday
        uint32_t hour;
        uint32_t hours;
    };
    constexpr Entry kEvents[] = {{u"e1", u"Team meeting", 0, 9, 2},    {u"e2", u"Budget review", 1, 10, 1},
                                 {u"e3", u"Workshop", 2, 13, 3},        {u"e4", u"Dentist", 3, 8, 1},
                                 {u"e5", u"Lunch with Bob", 3, 12, 1},  {u"e6", u"Quarterly figures", 4, 11, 2}};
    const tools::Date today = tools::Date::Today();
    const tools::Date monday = today - static_cast<int32_t>(today.GetDayOfWeek());
    for (const Entry& entry : kEvents) {
        TwPropertySetUpdateList changes = test_support::TitledInsert(entry.uid, entry.title);
        TwValueHolder value;
        InsertDateTime(value, tools::DateTime(monday + entry.day, tools::Time(entry.hour, 0)));
        AppendPropertyValue(changes.At(0)->Values, binding::UString(u"StartDate"), value);
        InsertDateTime(value, tools::DateTime(monday + entry.day, tools::Time(entry.hour + entry.hours, 0)));
        AppendPropertyValue(changes.At(0)->Values, binding::UString(u"EndDate"), value);
        view.updateContainer(binding::UString(u"Client.Rights.Events"), binding::UString(), changes);
    }
    constexpr std::pair<const char16_t*, const char16_t*> kTasks[] = {
        {u"t1", u"Write the report"}, {u"t2", u"Book the hotel"}, {u"t3", u"Order supplies"}};
    for (const auto& [uid, title] : kTasks) {
        view.updateContainer(binding::UString(u"Client.Rights.Tasks"), binding::UString(),
                             test_support::TitledInsert(uid, title));
    }
}

// The menu item that runs command: its menu and id; null when there is none.
std::pair<gui::Menu*, uint16_t> FindMenuItem(gui::Menu& bar, std::string_view command) {
    for (uint16_t pos = 0; pos < bar.GetItemCount(); ++pos) {
        gui::Menu* popup = bar.GetPopupMenuAt(pos);
        for (uint16_t at = 0; popup != nullptr && at < popup->GetItemCount(); ++at) {
            const uint16_t id = popup->GetItemId(at);
            if (id != 0 && popup->GetItemCommand(id) == command) return {popup, id};
        }
    }
    return {nullptr, 0};
}

// View > Week, chosen once the menu bar is bound to the view (it shows the
// day checked).
void ChooseWeek(TwStandaloneWindow& window) {
    gui::Menu* bar = window.GetWindow().GetMenuBar();
    if (bar == nullptr) return;
    const auto [dayMenu, day] = FindMenuItem(*bar, ".rox:tw/day");
    for (int i = 0; i < 20 && dayMenu != nullptr && !dayMenu->IsItemChecked(day); ++i) Settle();
    const auto [weekMenu, week] = FindMenuItem(*bar, ".rox:tw/week");
    if (weekMenu != nullptr) (void)bar->SelectItem(week);
}

// Imports 2,000 events in the desktop's task window and grabs the window
// once the progress bar has passed half way.
bool GrabImportProgress(TidewellDesktopWindow& window, const test_support::TempFolder& home, const std::string& out) {
    std::string csv = "h1,h2,h3,h4,h5,h6,h7,h8,h9,h10,h11,h12,h13,h14,h15,h16,h17,h18,h19,h20,h21\n";
    for (int i = 0; i < 2000; ++i) {
        const int day = 1 + i % 28;
        const std::string date = (day < 10 ? "0" : "") + std::to_string(day) + ".03.2027";
        csv += "Meeting " + std::to_string(i + 1) + "," + date + ",09:00," + date + ",10:00,No,No,,,,,,,,,,,,,,\n";
    }
    const std::string path = home.Write("events.csv", csv);
    const std::vector<TwTaskWindow*> tasks = TwTaskWindow::GetTaskWindows();
    if (path.empty() || tasks.empty()) return false;
    desktop::Frame& frame = window.GetFrame();
    bool grabbed = false;
    frame.SetProgressChanged([&] {
        if (grabbed || !frame.IsProgressShown() || frame.GetProgressBar().GetValue() < 50) return;
        grabbed = gui::test::Grab(window.GetWindow(), out);
    });
    gui::test::ScriptFileDialog([](gui::FileDialog& dialog) { dialog.ChooseFilter(TwRootFrame::FilterName(632)); });
    gui::test::AnswerFileDialog(path);
    tasks.front()->Execute(binding::UString(TwRootFrame::kScheduleImport));
    gui::Application::RunUntil([&tasks] { return !tasks.front()->IsImporting(); });
    frame.SetProgressChanged(nullptr);
    return grabbed;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view which = argc == 3 ? argv[1] : "";
    const bool explorer = which == "explorer" || which == "explorer-user";
    if (which != "standalone" && which != "standalone-form" && which != "standalone-progress" && which != "desktop" &&
        which != "combined-desktop" && !explorer && which != "import-progress") {
        tools::Diagnose(tools::DiagnosticLevel::kError, kProgram,
                        "usage: tidewell_grab standalone|standalone-form|standalone-progress|desktop|"
                        "combined-desktop|explorer|explorer-user|import-progress OUT.png");
        return 2;
    }
    gui::test::Enable();
    CreateResourceManager();
    test_support::TempFolder home("tw-grab");
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, home.Text());
    gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, home.Text());
    bool grabbed = false;
    if (which == "standalone" || which == "standalone-form" || which == "standalone-progress") {
        TwStandaloneWindow& window = *OpenStandalone();
        Settle();
        const tools::Date today = tools::Date::Today();
        const tools::Date monday = today - static_cast<int32_t>(today.GetDayOfWeek());
        if (LocalDataView* view = window.GetLocalDataView().object) {
            FillWeek(*view);
            FillMonths(*view, monday);
        }
        gui::Window(window.GetWindow()).SetPosSize(0, 0, 1280, which == "standalone" ? 700 : 900);
        ChooseWeek(window);
        Settle();
        TwFrame* main = window.FindFrame(binding::UString(u"mainframe"), TwFrame::kFindInChildren);
        auto* combined = main != nullptr ? dynamic_cast<TwCombinedView*>(main->GetComponent()) : nullptr;
        TwCalendarView* week = combined != nullptr ? combined->GetEventComponent().GetDayView() : nullptr;
        for (int i = 0; i < 20 && week != nullptr && !week->IsDataLoaded(); ++i) Settle();
        Settle();
        if (auto* days = dynamic_cast<TwDayView*>(week); days != nullptr && which == "standalone-form") {
            // "Dentist" double-clicked, as a user opens its form.
            const tools::Date thursday = monday + 3;
            const TwDayGrid::Cell cell{days->Grid().ColumnOfDate(thursday), days->Grid().SlotOfTime(tools::Time(8, 0))};
            const gui::Rect box = days->Grid().CellRect(cell.column, cell.row);
            const gui::Point at{(box.left + box.right) / 2, (box.top + box.bottom) / 2 + days->GetOriginY()};
            for (const uint16_t clicks : {1, 2}) {
                gui::test::SendMouse(days->GetWindow(), gui::EventKind::kMouseButtonDown, at, gui::kMouseLeft, clicks);
                gui::test::SendMouse(days->GetWindow(), gui::EventKind::kMouseButtonUp, at, gui::kMouseLeft, clicks);
            }
            for (int i = 0; i < 4; ++i) Settle();
        }
        if (which == "standalone-progress") {
            // What a long paste shows while its events are stored.
            constexpr uint16_t kImportingEventsText = 602;
            binding::Reference<binding::XInterface> supplier;
            window.GetProgressIndicator(supplier);
            const TwProgressScope progress(supplier, kImportingEventsText);
            if (progress.Get()) progress.Get()->setValue(TwProgressScope::kProgressRange / 2);
            Settle();
            grabbed = gui::test::Grab(window.GetWindow(), argv[2]);
        } else {
            grabbed = gui::test::Grab(window.GetWindow(), argv[2]);
        }
        TwStandaloneWindow::DeleteAll();
        ExitClientLibrary();
    } else {
        if (which == "combined-desktop" && !MakeAddressBook(home)) {
            tools::Diagnose(tools::DiagnosticLevel::kError, kProgram, "cannot make the address book");
            return 1;
        }
        std::unique_ptr<test_support::ServerProcess> server;
        if (explorer && !(server = StartServer(home))) {
            tools::Diagnose(tools::DiagnosticLevel::kError, kProgram, "twserver does not start");
            return 1;
        }
        std::unique_ptr<TidewellDesktopWindow> window = OpenDesktop(".component:tw/cmbview");
        Settle();
        if (which != "import-progress") {
            // The local calendar in use, as in the standalone pictures.
            const std::shared_ptr<TwServerConnection> local = TwClientSession::Get().GetDefaultServerConnection();
            if (LocalDataView* view = local != nullptr ? local->GetDataView(false).object : nullptr) {
                const tools::Date today = tools::Date::Today();
                FillWeek(*view);
                FillMonths(*view, today - static_cast<int32_t>(today.GetDayOfWeek()));
            }
            Settle();
        }
        if (which == "combined-desktop") {
            // As the view's address-book command runs from the menu.
            const desktop::Url command{binding::UString(u".rox:tw/addressbook")};
            if (const auto controller = window->GetFrame().GetController()) {
                if (const auto dispatch = controller->queryDispatch(command, binding::UString(u"mainframe"), 3))
                    dispatch->dispatch(command, binding::Sequence());
            }
            Settle();
        }
        if (explorer) {
            TwCalendarServerPath* team = TwClientSession::Get().GetOptions().CalendarServers.Append();
            team->Uid = u"team";
            team->Name = u"Team";
            team->ServerURL = binding::Wide(server->Url());
            team->Login = u"ann";
            team->Password = u"ann-secret";
            desktop::ExplorerTree& tree = window->GetExplorerTree();
            gui::TreeList list = window->GetExplorer();
            const uint32_t servers = tree.FindChild(tree.GetRoot(), "cmbview?serveruid");
            list.ExpandNode(servers);
            list.ExpandNode(tree.FindChild(servers, "=team"));
            // The users arrive from the server's live view.
            for (int i = 0; i < 10 && list.GetChildNodes(tree.FindChild(servers, "=team")).size() < 3; ++i) Settle();
            Settle();
            if (which == "explorer-user") {
                for (const uint32_t id : list.GetChildNodes(tree.FindChild(servers, "=team"))) {
                    if (list.GetNodeText(id) == "Bob Baker") (void)list.SelectNode(id);
                }
                Settle();
                gui::Window(window->GetWindow()).SetPosSize(0, 0, 1240, 900, gui::kPosSizeSize);
                for (int i = 0; i < 3; ++i) Settle();
            }
        }
        if (which == "import-progress") {
            grabbed = GrabImportProgress(*window, home, argv[2]);
        } else {
            grabbed = gui::test::Grab(window->GetWindow(), argv[2]);
        }
        CloseDesktop(std::move(window));
    }
    if (!grabbed) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kProgram, std::string("cannot write ") + argv[2]);
        return 1;
    }
    return 0;
}

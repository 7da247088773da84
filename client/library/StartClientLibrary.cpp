#include "client/library/StartClientLibrary.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "client/browsers/TwCalendarControlQueryRecord.h"
#include "client/browsers/TwUsersBrowser.h"
#include "client/dialogs/RegisterViewDialogs.h"
#include "client/dialogs/RegisterColumnDialogs.h"
#include "client/explorer/RegisterExplorer.h"
#include "client/forms/TwControlFactory.h"
#include "client/frame/TwApplicationDispatcher.h"
#include "client/frame/TwComponentFactory.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/frame/TwStandardFrameSet.h"
#include "client/frame/TwTaskWindow.h"
#include "client/frame/TwVCalCompDlgObject.h"
#include "client/dialogs/RegisterDialogs.h"
#include "client/itemforms/RegisterItemForms.h"
#include "client/library/LoadInScheduleWindow.h"
#include "client/reminders/RegisterReminders.h"
#include "client/scripting/RegisterScriptingServices.h"
#include "client/session/TwClientFolders.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwGuiJobQueue.h"
#include "client/session/TwHelpIdMap.h"
#include "client/session/TwHookRegistry.h"
#include "client/views/common/TwVEvent.h"
#include "client/views/combined/CreateCombinedViewComponent.h"
#include "client/views/day/RegisterDayView.h"
#include "client/views/month/RegisterMonthView.h"
#include "core/dataview/TwEventPoster.h"
#include "core/dataview/TwFormatManager.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwTypeRegistry.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/path.h"
#include "rox/binding/remote_connection.h"

namespace {

constexpr char kComponent[] = "tw517tx";
constexpr char kHelpArgument[] = "help";
constexpr char kFormatFileName[] = "format.cal";

std::vector<std::string> gCommandLine;
// While started. Deleted by the stop rather than kept for the process: a job
// still queued must not run after the session and format manager are gone,
// and a start after a stop makes a new one.
std::unique_ptr<TwGuiJobQueue> gJobQueue;

// Exactly "help DIR": two arguments, the first "help".
bool IsHelpMode() { return gCommandLine.size() == 2 && gCommandLine[0] == kHelpArgument; }

// The tables these fill only grow: once per process.
void RegisterOnce() {
    static const bool registered = [] {
        RegisterClientComponents();
        // The small month calendar's busy-day records.
        (void)TwTypeRegistry::Insert(GetTwCalendarControlQueryRecordClass());
        // The record the calendar views load events into.
        RegisterViewClasses();
        // Connections to servers other than the local calendar.
        (void)binding::RemoteConnection::RegisterService();
        return true;
    }();
    (void)registered;
}

void CreateFormatManagerInStorage() {
    const std::string folder = binding::Narrow(GetStorageDirectory());
    const std::string path = folder.empty() ? std::string(kFormatFileName)
                                            : tools::Path(folder).Append(kFormatFileName).GetText();
    (void)CreateFormatManager(binding::Wide(path));
}

// The generation reads "twhelp.add" from the current folder: the given one.
void EnterHelpFolder() {
    if (::chdir(gCommandLine[1].c_str()) != 0) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        "the help folder " + gCommandLine[1] + " cannot be entered (" + std::strerror(errno) +
                            "); twhelp.add is looked for in the current folder");
    }
}

void GenerateHelpIds() {
    TwHelpIdMap map(true);
    (void)map.Generate();  // reports its own failures
}

}  // namespace

void SetClientLibraryCommandLine(std::vector<std::string> arguments) { gCommandLine = std::move(arguments); }

const std::vector<std::string>& GetClientLibraryCommandLine() { return gCommandLine; }

void RegisterClientComponents() {
    RegisterFormControlCreators();
    // The component patterns: combined view, item form, empty form, frame
    // set, users browser (the item forms add their item types). No URL
    // matches two of them, so their order shows only in the registry's list.
    RegisterCombinedView();
    RegisterItemForms();
    RegisterComponentFactory(TwStandardFrameSet::kPattern, &TwStandardFrameSet::Create);
    RegisterComponentFactory(TwUsersBrowser::kPattern, &TwUsersBrowser::Create);
    // The frame's object classes, found by name from here on.
    (void)TwVCalCompDlgObject::StaticDescriptor();
}

void StartClientLibrary() {
    if (IsHelpMode()) EnterHelpFolder();
    RegisterOnce();
    // The scripting services the desktop creates by name (the schedule
    // manager imports and exports go through): every start, as the stop
    // withdraws them.
    (void)RegisterScriptingServices(binding::ServiceManager::Instance());
    RegisterReminders();
    RegisterDayView();
    RegisterMonthView();
    RegisterDialogs();
    RegisterViewDialogs();
    RegisterColumnDialogs();
    RegisterExplorer();
    // Loads asked of the desktop (the reminder's "Open") end in a schedule window.
    TwHookRegistry::Get().SetComponentLoader(&LoadInScheduleWindow);
    CreateResourceManager();
    CreateFormatManagerInStorage();
    if (gJobQueue == nullptr) {
        gJobQueue = std::make_unique<TwGuiJobQueue>();
        SetEventPoster(gJobQueue.get());
    }
    if (IsHelpMode()) GenerateHelpIds();
    if (!gCommandLine.empty()) return;
    // Without the desktop the GUI layer needs nothing more of us.
    (void)TwApplicationDispatcher::Get();
    TwClientSession::Get().StartServices();
}

void StopClientLibrary() {
    // Windows still open go first, while the session they store their
    // settings into and the views they show are all in place.
    TwStandaloneWindow::DeleteAll();
    TwTaskWindow::DeleteAll();
    TwHookRegistry::Get().SetComponentLoader(nullptr);
    TwClientSession::Release();
    UnregisterScriptingServices(binding::ServiceManager::Instance());
    UnregisterReminders();
    UnregisterDayView();
    UnregisterMonthView();
    UnregisterDialogs();
    RemoveViewDialogs();
    UnregisterColumnDialogs();
    UnregisterExplorer();
    DeleteFormatManager();
    if (gJobQueue != nullptr) {
        if (GetEventPoster() == gJobQueue.get()) SetEventPoster(nullptr);
        gJobQueue.reset();
    }
    // Last: windows whose deletion was still queued keep it in their chains.
    TwApplicationDispatcher::Delete();
}

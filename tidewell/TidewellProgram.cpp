#include "tidewell/TidewellProgram.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <utility>
#include <vector>

#include "client/frame/TwStandaloneWindow.h"
#include "client/library/CreateLoader.h"
#include "client/explorer/RegisterExplorerNodes.h"
#include "client/library/InitClientLibrary.h"
#include "client/library/InitSs.h"
#include "client/library/StartClientLibrary.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientFolders.h"
#include "client/session/TwClientSession.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwGuiJobQueue.h"
#include "client/session/TwServerConnection.h"
#include "core/dataview/TwEventPoster.h"
#include "core/values/TwResId.h"
#include "platform/gui/application.h"
#include "platform/gui/desktop/desktop_service.h"
#include "platform/gui/path_settings.h"
#include "platform/os2/profile_file.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/installed_copy.h"
#include "platform/tools/path.h"
#include "platform/tools/private_modes.h"
#include "platform/tools/resource_manager.h"
#include "tidewell/TidewellDesktopWindow.h"
#include "tidewell/TidewellServerWait.h"

namespace {

constexpr char16_t kCombinedView[] = u".component:tw/cmbview";

// A closed window is deleted by a queued job; run before the library stops,
// its forms store their last edits while the server is still connected
// (the stop would drop the job and delete the window after the session).
void RunQueuedJobs() {
    if (auto* queue = dynamic_cast<TwGuiJobQueue*>(GetEventPoster())) queue->RunJobs();
}

// What the program says as it ends without a window when the login was
// cancelled.
constexpr char kLoginCancelledText[] = "the login was cancelled; no schedule window was opened";
constexpr char kNoWindowText[] = " No schedule window was opened.";

// Where the schedule window and the desktop window were last: "X Y WIDTH
// HEIGHT" (the inner area) in the client settings.
constexpr char kPlacementSection[] = "Window";
constexpr char kPlacementKey[] = "Standalone";
constexpr char kDesktopPlacementKey[] = "Desktop";
// A kept size outside these is not taken back: the default stands.
constexpr int32_t kSmallestKept = 200;
constexpr int32_t kLargestKept = 16000;

// Puts shown where the client settings say it was; nothing without them.
void RestorePlacement(gui::Window shown, const char* key) {
    const std::string file = GetClientSettingsFile();
    std::unique_ptr<os2::ProfileFile> profile = file.empty() ? nullptr : os2::ProfileFile::Open(file);
    const std::optional<std::string> kept = profile ? profile->ReadString(kPlacementSection, key) : std::nullopt;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    char end = 0;
    if (!kept || std::sscanf(kept->c_str(), "%d %d %d %d %c", &x, &y, &width, &height, &end) != 4) return;
    for (const int size : {width, height}) {
        if (size < kSmallestKept || size > kLargestKept) return;
    }
    if (x < -kLargestKept || x > kLargestKept || y < -kLargestKept || y > kLargestKept) return;
    shown.SetPosSize(x, y, width, height);
    // The size set holds the menu bar; the inner area is what was kept.
    shown.SetPosSize(x, y, width, height + (height - shown.GetOutputSize().height));
}

// Keeps where shown is and how large, for the next start; a file that
// cannot be written is said once, and the window goes anyway.
void KeepPlacement(const gui::Window& shown, const char* key) {
    const std::string file = GetClientSettingsFile();
    std::unique_ptr<os2::ProfileFile> profile = file.empty() ? nullptr : os2::ProfileFile::Open(file);
    if (!profile) return;
    const gui::Point pos = shown.GetPos();
    const gui::Size size = shown.GetOutputSize();
    const std::string value = std::to_string(pos.x) + " " + std::to_string(pos.y) + " " + std::to_string(size.width) +
                              " " + std::to_string(size.height);
    std::error_code error;
    if (!profile->WriteString(kPlacementSection, key, value, &error)) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "tidewell",
                        "the window's place could not be kept in " + file + ": " + error.message());
    }
}

// A standalone window on the default server's calendar, placed as last kept.
TwStandaloneWindow& OpenScheduleWindow();

// The wait of a client started before its server; GUI thread.
std::unique_ptr<TidewellServerWait>& ServerWait() {
    static std::unique_ptr<TidewellServerWait> wait;
    return wait;
}

}  // namespace

std::string ServerWindowTitle(const TwCalendarServerPath& path, const LocalDataView* view) {
    if (path.ServerURL.IsEmpty()) return binding::Narrow(TwResId(TwClientSession::kLocalServerName).LoadUString()) + kTitleEnd;
    std::string address = binding::Narrow(path.ServerURL);
    if (const size_t scheme = address.find("://"); scheme != std::string::npos) address.erase(0, scheme + 3);
    while (!address.empty() && address.back() == '/') address.pop_back();
    // The user logged in, else the one configured.
    std::string login = binding::Narrow(path.Login);
    if (view != nullptr) {
        if (const std::shared_ptr<const TwResource> user = view->GetUser()) login = binding::Narrow(user->Login);
    }
    return (login.empty() ? address : login + " on " + address) + kTitleEnd;
}

std::string ServerWindowTitle(const TwRootFrame& frame) {
    TwCalendarServerPath path;
    if (const std::shared_ptr<TwServerConnection> connection = frame.GetServerConnection()) connection->GetServerPath(path);
    return ServerWindowTitle(path, frame.GetLocalDataView().object);
}

const tools::ProgramDescription& DescribeTidewell() {
    static const tools::ProgramDescription description = [] {
        tools::ProgramDescription d("tidewell", "the Tidewell schedule on a desktop of its own");
        d.usage = {"[--standalone] [--load URL] [--server URL] [WORD...]"};
        d.options = {
            {"--standalone", 0, {}, "open the schedule window without the desktop"},
            {"--load", 0, "URL", "load a schedule component URL in the desktop window"},
            {"--server", 0, "URL", "the default server, as rox://HOST:PORT (else ServerURL in tidewell.ini)"},
        };
        d.maxOperands = 64;
        d.notes =
            "Other words are handed to the client library as its command line; \"help DIR\" writes the help-id "
            "files into the configuration folder (DIR holds twhelp.add) and ends.";
        return d;
    }();
    return description;
}

std::unique_ptr<TidewellDesktopWindow> OpenDesktop(const std::string& url) {
    (void)desktop::Desktop::Start();
    desktop::SetLoaderMaker([](const std::string& component) { return CreateLoader(component); });
    InitClientLibrary();
    InitSs();
    auto window = std::make_unique<TidewellDesktopWindow>();
    window->ShowExplorer();
    // With its menu bar first: the size kept is the area below it.
    window->UpdateBars();
    RestorePlacement(window->GetWindow(), kDesktopPlacementKey);
    window->GetWindow().Show();
    // The keys go to the window at once, also after a login box closed.
    window->GetWindow().Activate();
    if (!url.empty()) (void)window->GetFrame().Load(binding::Wide(url), binding::Reference<desktop::XLoadListener>());
    window->UpdateBars();
    return window;
}

void CloseDesktop(std::unique_ptr<TidewellDesktopWindow> window) {
    if (window != nullptr) KeepPlacement(window->GetWindow(), kDesktopPlacementKey);
    window.reset();
    UnregisterExplorerNodes();
    desktop::SetLoaderMaker(nullptr);
    desktop::Desktop::End();
}

TwStandaloneWindow* OpenStandalone() {
    SetNoDesktopMode();
    InitClientLibrary();
    TwClientSession& session = TwClientSession::Get();
    // The window shows the default server's schedule: a login the user
    // cancelled there, or whose box went unanswered, leaves it nothing to
    // show, and is not asked again.
    if (const std::shared_ptr<TwServerConnection> server = session.GetDefaultServerConnection()) {
        const bool noView = server->GetDataView(false).object == nullptr;
        const uint8_t state = server->GetConnectState();
        if (noView && (state == TwServerConnection::kLoginCancelled || state == TwServerConnection::kLoginUnanswered))
            return nullptr;
    }
    TwStandaloneWindow& window = OpenScheduleWindow();
    // A server not there yet: the window says so, and gives way to one on
    // the calendar once the server is there and the login done.
    const std::shared_ptr<TwServerConnection> server = session.GetDefaultServerConnection();
    if (window.GetLocalDataView().object == nullptr && server && server->IsAwaitingServer()) {
        ServerWait() = std::make_unique<TidewellServerWait>(server, [] { return &OpenScheduleWindow(); });
    }
    return &window;
}

namespace {

TwStandaloneWindow& OpenScheduleWindow() {
    TwClientSession& session = TwClientSession::Get();
    // A copy of the default environment: what the window changes (its view)
    // goes back there, for the next start.
    auto environment = std::make_unique<TwEnvironmentOptions>(true);
    (void)environment->AssignMembers(session.GetOptions().DefaultEnvironment);
    // Also the windows "New Window" opens beside it.
    TwStandaloneWindow::SetTitleMaker([](const TwStandaloneWindow& shown) { return ServerWindowTitle(shown); });
    TwStandaloneWindow& window = TwStandaloneWindow::Open(std::move(environment), session.GetDefaultServerConnection());
    // An empty target: the window's own provider picks "mainframe".
    window.OpenComponent(binding::UString(kCombinedView), binding::UString(), false);
    RestorePlacement(window.GetWindow(), kPlacementKey);
    window.SetGoingHandler([](TwStandaloneWindow& going) { KeepPlacement(going.GetWindow(), kPlacementKey); });
    window.GetWindow().SetText(ServerWindowTitle(window));  // now with the user logged in
    window.GetWindow().Show();
    // The keys go to the window at once, also after the login box closed.
    window.GetWindow().Activate();
    return window;
}

}  // namespace

void ApplyServerURL(const std::string& url) {
    const std::string chosen = !url.empty() ? url : ReadClientSetting("ServerURL", std::string());
    if (chosen.empty()) return;
    TwOptions& options = TwClientSession::Get().GetOptions();
    if (TwCalendarServerPath* server = options.FindCalendarServer(binding::UString())) {
        server->ServerURL = binding::Wide(chosen);
        // Contexts already open move over; the library's start opens them
        // otherwise.
        if (!TwClientSession::Get().GetServerConnections().empty()) TwClientSession::Get().UpdateServerConnections();
    }
}

TidewellFolderLock::~TidewellFolderLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool TidewellFolderLock::Acquire(std::string& why) {
    const std::string folder = gui::PathSettingsTable::Get().GetText(gui::kPathConfiguration);
    if (folder.empty() || descriptor_ >= 0) return true;
    const bool existed = tools::Exists(tools::Path(folder));
    (void)tools::CreateDirectories(tools::Path(folder));
    if (!existed) (void)tools::MakePrivate(folder);
    const std::string file = tools::Path(folder).Append(kLockName).GetText();
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) return true;  // an unwritable folder is reported where it is written
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        if (error != EWOULDBLOCK) return true;
        why = "the configuration folder " + folder +
              " is in use by another tidewell; give each one its own QUORHOME";
        return false;
    }
    descriptor_ = descriptor;
    return true;
}

bool IsHelpCommandLine(const std::vector<std::string>& operands) {
    return operands.size() == 2 && operands[0] == "help";
}

int RunTidewell(const tools::ProgramArguments& arguments) {
    TidewellFolderLock lock;
    if (std::string why; !lock.Acquire(why)) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "tidewell", why);
        return tools::kExitFailure;
    }
    RepairConfigurationModes();
    ProvideUserTemplate();
    ProvideDefaultCalendar();
    SetClientLibraryCommandLine(arguments.Operands());
    if (IsHelpCommandLine(arguments.Operands())) {
        // The start writes the help ids; there is nothing to show.
        InitClientLibrary();
        ExitClientLibrary();
        return tools::kExitSuccess;
    }
    ApplyServerURL(arguments.Get("server").value_or(std::string()));
    if (arguments.Has("standalone")) {
        if (OpenStandalone() == nullptr) {
            const std::shared_ptr<TwServerConnection> server = TwClientSession::Get().GetDefaultServerConnection();
            const std::string unanswered = server ? server->GetLoginUnansweredText() : std::string();
            // An unanswered box is no Cancel: its own reason is said.
            tools::Diagnose(unanswered.empty() ? tools::DiagnosticLevel::kInfo : tools::DiagnosticLevel::kError,
                            "tidewell", unanswered.empty() ? kLoginCancelledText : unanswered + kNoWindowText);
            ExitClientLibrary();
            return tools::kExitFailure;
        }
        gui::Application::Run();
        RunQueuedJobs();
        ServerWait().reset();
        TwStandaloneWindow::DeleteAll();
        ExitClientLibrary();
        return tools::kExitSuccess;
    }
    std::unique_ptr<TidewellDesktopWindow> window = OpenDesktop(arguments.Get("load").value_or(std::string()));
    gui::Application::Run();
    RunQueuedJobs();
    CloseDesktop(std::move(window));
    ExitClientLibrary();
    return tools::kExitSuccess;
}

void RepairConfigurationModes() {
    const std::string folder = gui::PathSettingsTable::Get().GetText(gui::kPathConfiguration);
    if (folder.empty()) return;
    // The folder, its files and those of its folders (data/, address books).
    const std::size_t repaired = tools::MakeTreePrivate(folder, 1);
    if (repaired == 0) return;
    tools::Diagnose(tools::DiagnosticLevel::kWarning, "tidewell",
                    std::to_string(repaired) + " files and folders of " + folder +
                        " could be read by other users; they are private now");
}

void ProvideDefaultCalendar() {
    const std::string folder = binding::Narrow(GetConfigDirectory());
    if (folder.empty()) return;
    const tools::InstalledCopy copy = tools::ProvideInstalledCopy(folder, kDefaultCalendarName);
    if (!copy.problem.empty()) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "tidewell",
                        copy.problem + "; a new local calendar gets no time zones");
    }
}

void ProvideUserTemplate() {
    const std::string folder = binding::Narrow(GetConfigDirectory());
    const std::string resources = tools::GetResourceFolder();
    if (folder.empty() || resources.empty()) return;
    const tools::Path target = tools::Path(folder).Append(kUserTemplateName);
    if (tools::Exists(target)) return;
    const std::string source = tools::Path(resources).Append(kUserTemplateName).GetText();
    if (!tools::Exists(tools::Path(source))) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "tidewell",
                        "no installed " + std::string(kUserTemplateName) + ": new users start from the defaults");
        return;
    }
    std::error_code error;
    (void)tools::CreateDirectories(tools::Path(folder), &error);
    if (!std::filesystem::copy_file(source, target.GetText(), std::filesystem::copy_options::skip_existing, error) &&
        error) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "tidewell",
                        source + " could not be copied into " + folder + ": " + error.message());
        return;
    }
    // The copy takes the installed file's mode; the folder's files are private.
    (void)tools::MakePrivate(target.GetText());
}

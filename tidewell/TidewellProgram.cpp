#include "tidewell/TidewellProgram.h"

#include <utility>
#include <vector>

#include "client/frame/TwStandaloneWindow.h"
#include "client/library/CreateLoader.h"
#include "client/library/InitClientLibrary.h"
#include "client/library/StartClientLibrary.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientFolders.h"
#include "client/session/TwClientSession.h"
#include "platform/gui/application.h"
#include "platform/gui/desktop/desktop_service.h"
#include "tidewell/TidewellDesktopWindow.h"

namespace {

constexpr char16_t kCombinedView[] = u".component:tw/cmbview";

}  // namespace

const tools::ProgramDescription& DescribeTidewell() {
    static const tools::ProgramDescription description = [] {
        tools::ProgramDescription d("tidewell", "the Tidewell schedule on a desktop of its own");
        d.usage = {"[--standalone] [--load URL] [WORD...]"};
        d.options = {
            {"--standalone", 0, {}, "open the schedule window without the desktop"},
            {"--load", 0, "URL", "load a schedule component URL in the desktop window"},
        };
        d.maxOperands = 64;
        d.notes = "Other words are handed to the client library as its command line.";
        return d;
    }();
    return description;
}

std::unique_ptr<TidewellDesktopWindow> OpenDesktop(const std::string& url) {
    (void)desktop::Desktop::Start();
    desktop::SetLoaderMaker([](const std::string& component) { return CreateLoader(component); });
    InitClientLibrary();
    auto window = std::make_unique<TidewellDesktopWindow>();
    window->GetWindow().Show();
    if (!url.empty()) (void)window->GetFrame().Load(binding::Wide(url), binding::Reference<desktop::XLoadListener>());
    return window;
}

void CloseDesktop(std::unique_ptr<TidewellDesktopWindow> window) {
    window.reset();
    desktop::SetLoaderMaker(nullptr);
    desktop::Desktop::End();
}

TwStandaloneWindow& OpenStandalone() {
    SetNoDesktopMode();
    InitClientLibrary();
    TwClientSession& session = TwClientSession::Get();
    auto environment = std::make_unique<TwEnvironmentOptions>();
    (void)environment->AssignMembers(session.GetOptions().DefaultEnvironment);
    TwStandaloneWindow& window = TwStandaloneWindow::Open(std::move(environment), session.GetDefaultServerConnection());
    // An empty target: the window's own provider picks "mainframe".
    window.OpenComponent(binding::UString(kCombinedView), binding::UString(), false);
    window.GetWindow().Show();
    return window;
}

int RunTidewell(const tools::ProgramArguments& arguments) {
    SetClientLibraryCommandLine(arguments.Operands());
    if (arguments.Has("standalone")) {
        (void)OpenStandalone();
        gui::Application::Run();
        TwStandaloneWindow::DeleteAll();
        ExitClientLibrary();
        return tools::kExitSuccess;
    }
    std::unique_ptr<TidewellDesktopWindow> window = OpenDesktop(arguments.Get("load").value_or(std::string()));
    gui::Application::Run();
    CloseDesktop(std::move(window));
    ExitClientLibrary();
    return tools::kExitSuccess;
}

// Draws tidewell's windows for docs/screens, on a configuration of its own:
// tidewell_grab standalone|desktop OUT.png. Offscreen, at the tests' font.
#include <memory>
#include <string>
#include <string_view>

#include "client/frame/TwStandaloneWindow.h"
#include "client/library/InitClientLibrary.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/application.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "platform/tools/diagnostics.h"
#include "tests/support/test_support.h"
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

}  // namespace

int main(int argc, char** argv) {
    const std::string_view which = argc == 3 ? argv[1] : "";
    if (which != "standalone" && which != "desktop") {
        tools::Diagnose(tools::DiagnosticLevel::kError, kProgram, "usage: tidewell_grab standalone|desktop OUT.png");
        return 2;
    }
    gui::test::Enable();
    CreateResourceManager();
    test_support::TempFolder home("tw-grab");
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, home.Text());
    gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, home.Text());
    bool grabbed = false;
    if (which == "standalone") {
        TwStandaloneWindow& window = OpenStandalone();
        Settle();
        grabbed = gui::test::Grab(window.GetWindow(), argv[2]);
        TwStandaloneWindow::DeleteAll();
        ExitClientLibrary();
    } else {
        std::unique_ptr<TidewellDesktopWindow> window = OpenDesktop(".component:tw/cmbview");
        Settle();
        grabbed = gui::test::Grab(window->GetWindow(), argv[2]);
        CloseDesktop(std::move(window));
    }
    if (!grabbed) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kProgram, std::string("cannot write ") + argv[2]);
        return 1;
    }
    return 0;
}

// Draws qdadmin's dialog offscreen, as the tests see it, against a real
// qdaemon with daemons in several states, one of them selected, and writes
// its picture: qdadmin_grab OUT.png (scripts/screens).
#include "daemons/qdadmin/AdministrationProgram.h"
#include "daemons/qdadmin/DaemonMonitor.h"
#include "daemons/qdadmin/DaemonMonitorDialog.h"
#include "daemons/skeleton/DaemonRegistry.h"
#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/resource_manager.h"
#include "tests/daemons/manager_test_support.h"

#include <memory>
#include <string>

namespace {

int Fail(const std::string& text) {
    tools::Diagnose(tools::DiagnosticLevel::kError, "qdadmin_grab", text);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage: qdadmin_grab OUT.png");
    gui::test::Enable();  // offscreen, the tests' font: the picture matches what the tests see
    gui::Application::Start();
    tools::SetResourceFolder(TW_RES_DIR);
    const auto strings = tools::ResourceManager::Create("qda517", AdministrationProgram::kDefaultLanguage);
    if (strings == nullptr) return Fail("qda517.res not found in " TW_RES_DIR);

    process_test::ManagerProcess manager(TW_QDAEMON_BIN);
    // The records and names setup gives an installation.
    manager.WriteProfile({{"qadmind", "", "Administration daemon"}, {"qschdled", "", "Scheduling server daemon"}});
    if (!manager.Start() || !manager.StartFake("qadmind", "running") || !manager.StartFake("qschdled", "running") ||
        DaemonRegistry().Pause("qschdled") != kResultDone) {
        return Fail("the daemon manager or its daemons did not start");
    }
    DaemonMonitor monitor;
    DaemonMonitorDialog dialog(monitor, strings.get());
    const std::string chosen = monitor.GetName(0) + " (" + strings->LoadString(201).str() + ")";
    if (const std::string failed = gui::test::SetByName(dialog.GetWindow(), "Daemons", chosen); !failed.empty()) {
        return Fail("cannot select " + chosen + ": " + failed);
    }
    dialog.GetWindow().Show();
    if (!gui::test::Grab(dialog.GetWindow(), argv[1])) return Fail(std::string("cannot write ") + argv[1]);
    return 0;
}

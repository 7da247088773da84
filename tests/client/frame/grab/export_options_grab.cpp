// Draws the options a schedule window's event export shows below its file
// list (form 335) for docs/screens: export_options_grab OUT.png. Offscreen,
// at the tests' font, in a scratch configuration folder.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "client/forms/TwControlFactory.h"
#include "client/frame/TwRootFrame.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/session/TwClientSession.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"
#include "tests/support/test_support.h"

namespace {

// Opens the schedule export's file dialog from a root frame without a server connection and draws
// it from a script while it is up. The script switches on one export option before taking the
// picture. The configuration path points to a scratch folder for the whole run, and the session
// and path are put back before the result becomes the exit code.
class GrabRoot final : public TwRootFrame {
public:
    explicit GrabRoot(TwEnvironmentOptions& environment)
        : TwRootFrame(environment, nullptr), window_(gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0)) {}
    ~GrabRoot() override {
        // Done here because window_ is already gone when the base destructor runs, and GetWindow
        // would no longer reach this class.
        DestroyComponent();
        window_.Destroy();
    }
    gui::Window GetWindow() const override { return window_; }

private:
    gui::Window window_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "export_options_grab", "usage: export_options_grab OUT.png");
        return 2;
    }
    const test_support::TempFolder scratch("tw_export_grab");
    if (!scratch.IsValid()) return 1;
    gui::test::Enable();
    RegisterFormControlCreators();
    CreateResourceManager();
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, scratch.Text());
    // Stays false when the dialog never comes up, so that case exits with 1 just like a failed
    // write.
    bool grabbed = false;
    {
        TwEnvironmentOptions environment;
        environment.Name = u"Events";
        GrabRoot root(environment);
        // Has to be in place before Execute opens the dialog. It captures grabbed by reference to
        // bring the result out.
        gui::test::ScriptFileDialog([&](gui::FileDialog& dialog) {
            (void)gui::test::SetByName(dialog.GetWindow(), "VCalExportFlavour1", "1");
            grabbed = gui::test::Grab(dialog.GetWindow(), argv[1]);
        });
        root.Execute(TwRootFrame::kScheduleExport);  // cancelled after the picture
    }
    // Released before the path is reset, so the session ends with the scratch folder still as its
    // configuration folder.
    TwClientSession::Release();
    gui::PathSettingsTable::Get().Reset();
    if (!grabbed) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "export_options_grab", std::string("cannot write ") + argv[1]);
        return 1;
    }
    return 0;
}

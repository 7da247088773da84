// Draws the event style dialog on its views page for docs/screens:
// style_dialog_grab OUT.png [PAGE] (another page by its id, 1 to 6).
// Offscreen, at the tests' font, in a scratch configuration folder.
#include <string>

#include "client/dialogs/TwEventStyleDialog.h"
#include "client/forms/TwControlFactory.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHookRegistry.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"
#include "tests/support/test_support.h"

// Builds a configuration in the session with default templates, an event folder and one style
// named Planning, then opens the style dialog on it and writes the picture. The running style is
// linked by uid, and TwRunningOptionsState carries the folder's options to the dialog. Setup and
// teardown surround this: the paths are redirected before the session is used, and the session is
// released after the dialog has gone.
int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "style_dialog_grab", "usage: style_dialog_grab OUT.png [PAGE]");
        return 2;
    }
    const test_support::TempFolder scratch("tw_style_grab");
    // Nothing global has been changed yet, so leaving here needs no clean-up.
    if (!scratch.IsValid()) return 1;
    gui::test::Enable();
    RegisterFormControlCreators();
    CreateResourceManager();
    TwHookRegistry::Get().InstallProviders();
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, scratch.Text());
    bool grabbed = false;
    {
        TwOptions& options = TwClientSession::Get().GetOptions();
        options.AddDefaultTemplates();
        TwEnvironmentOptions* events = options.Environments.Append();
        events->SetUpDefaults(TwEnvironmentOptions::kEventType);
        events->Name = u"Events";
        TwEventStyleOptions* style = events->Templates.EventStyleOptionsTemplates.Append();
        style->Name = u"Planning";
        style->EventViewOptions.DeltaTime = 15;
        style->EventViewOptions.ScrollBarRangeInMonths = 24;
        style->EventViewOptions.CompressWeekendHorizontally = 1;
        // The uid comes from the appended style, so the folder runs the Planning style set above
        // and not one of its defaults.
        events->RunningOptions.EventStyle = style->Uid;
        TwRunningOptionsState state(nullptr, *events);
        TwEventStyleDialog dialog(gui::Window(), &state, LocalDataViewRef(), binding::UString());
        // A page is selected in either case, "2" when none is given, so the picture does not
        // depend on the page the dialog opens with.
        if (dialog.Show([](int16_t) {})) {
            (void)gui::test::SetByName(dialog.GetWindow(), "!FilterOrStyleTabControl", argc == 3 ? argv[2] : "2");
            grabbed = gui::test::Grab(dialog.GetWindow(), argv[1]);
            dialog.End(0);
        }
    }
    // Teardown goes from the user to what it uses: the session first, then the path settings it
    // was reading, then the hook providers.
    TwClientSession::Release();
    gui::PathSettingsTable::Get().Reset();
    TwHookRegistry::Get().RemoveProviders();
    if (!grabbed) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "style_dialog_grab", std::string("cannot write ") + argv[1]);
        return 1;
    }
    return 0;
}

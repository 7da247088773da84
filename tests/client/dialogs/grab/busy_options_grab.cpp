// Draws the free/busy window's settings dialog (form 357) on the default
// settings for docs/screens: busy_options_grab OUT.png. Offscreen, at the
// tests' font.
#include <string>

#include "client/dialogs/TwBusyWindowOptionsDialog.h"
#include "client/forms/TwControlFactory.h"
#include "client/options/TwBusyWindowOptions.h"
#include "client/session/TwHookRegistry.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"

// Sets up the offscreen toolkit, the control creators, the resources and the hook providers, then
// shows the dialog just long enough to write its picture. It exits with 2 on wrong usage, 1 when
// no picture was made and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "busy_options_grab", "usage: busy_options_grab OUT.png");
        return 2;
    }
    gui::test::Enable();
    RegisterFormControlCreators();
    CreateResourceManager();
    TwHookRegistry::Get().InstallProviders();
    bool grabbed = false;
    {
        // The options are declared before the dialog and so outlive it, and the block ends both
        // before the providers are removed.
        TwBusyWindowOptions options;
        TwBusyWindowOptionsDialog dialog(gui::Window(), LocalDataViewRef(), options);
        // The picture has to be taken between Show and End; the callback is empty because nothing
        // waits for the result.
        if (dialog.Show([](int16_t) {})) {
            grabbed = gui::test::Grab(dialog.GetWindow(), argv[1]);
            dialog.End(0);
        }
    }
    TwHookRegistry::Get().RemoveProviders();
    if (!grabbed) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "busy_options_grab", std::string("cannot write ") + argv[1]);
        return 1;
    }
    return 0;
}

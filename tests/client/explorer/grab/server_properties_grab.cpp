// Draws the server dialog (form 352) on a remote server for docs/screens:
// server_properties_grab OUT.png. Offscreen, at the tests' font.
#include <string>

#include "client/explorer/TwServerPropertyDialog.h"
#include "client/forms/TwControlFactory.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"

// Fills a server path in memory, opens the dialog on it and writes the dialog's window to the PNG
// named by the only argument. The GUI hooks, control creators and resource manager are set up
// before the dialog is built. Exit code 2 means wrong arguments, 1 no picture.
int main(int argc, char** argv) {
    if (argc != 2) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "server_properties_grab",
                        "usage: server_properties_grab OUT.png");
        return 2;
    }
    gui::test::Enable();
    RegisterFormControlCreators();
    CreateResourceManager();
    bool grabbed = false;
    {
        TwCalendarServerPath path;
        path.Name = u"Team calendar";
        path.ServerURL = u"rox://127.0.0.1:7117";
        path.Login = u"ann";
        path.Password = u"secret";
        TwServerPropertyDialog dialog(gui::Window(), path, {});
        // Show takes a callback and returns while the dialog is open, so the window can be drawn
        // before End(0).
        if (dialog.Show([](int16_t) {})) {
            grabbed = gui::test::Grab(dialog.GetWindow(), argv[1]);
            dialog.End(0);
        }
    }
    if (!grabbed) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "server_properties_grab", std::string("cannot write ") + argv[1]);
        return 1;
    }
    return 0;
}

// Draws the reminder window (form 312) over an event for docs/screens:
// reminder_window_grab OUT.png. Offscreen, at the tests' font.
#include <string>

#include "client/forms/TwControlFactory.h"
#include "client/forms/TwFormDialog.h"
#include "client/reminders/TwReminderWindow.h"
#include "client/reminders/TwShortEventInfo.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"

// Fills an event in memory, opens the reminder form on it and writes a picture of the window to
// the path given. The test hooks, control creators and resources are set up before the dialog is
// built. Exits with 0 on success, 1 if the dialog or the picture fails and 2 on wrong usage.
int main(int argc, char** argv) {
    if (argc != 2) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "reminder_window_grab", "usage: reminder_window_grab OUT.png");
        return 2;
    }
    gui::test::Enable();
    RegisterFormControlCreators();
    CreateResourceManager();
    TwShortEventInfo event;
    event.Title = u"Budget review";
    event.Description = u"Bring the figures for the second quarter.";
    event.StartDate = tools::DateTime(tools::Date(20240306), tools::Time(14, 0));
    event.EndDate = tools::DateTime(tools::Date(20240306), tools::Time(15, 30));
    // The dialog receives the event's address, so the event is declared first and outlives it.
    TwFormDialog dialog(gui::Window(), TwResId(TwReminderWindow::kFormId), &event, TwReminderWindow::kStyle);
    if (!dialog.IsSound()) return 1;
    // The script runs in order, so the distance entry comes before the Cancel that ends Execute.
    gui::test::ScriptDialog({"!ReminderDistance=5", "!Cancel"});
    (void)dialog.Execute();
    if (!gui::test::Grab(dialog.GetWindow(), argv[1])) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "reminder_window_grab", std::string("cannot write ") + argv[1]);
        return 1;
    }
    return 0;
}

// Draws the event filter dialog on its simple conditions page for
// docs/screens: filter_dialog_grab OUT.png [PAGE] (another page by its id,
// 1 to 4). Offscreen, at the tests' font, in a scratch configuration folder.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "client/dialogs/TwEventFilterDialog.h"
#include "client/forms/TwControlFactory.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"
#include "tests/support/test_support.h"

// Fills the session's options with one event folder and one filter, opens the filter dialog on
// them and writes its picture. The filter carries both simple conditions and one advanced
// condition, so different pages have something to show. The session reads its place from the path
// settings, which therefore point to the scratch folder before the session is first used.
int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "filter_dialog_grab",
                        "usage: filter_dialog_grab OUT.png [PAGE]");
        return 2;
    }
    // Declared first, so the folder lasts until main returns, after the session has been released.
    const test_support::TempFolder scratch("tw_filter_grab");
    if (!scratch.IsValid()) return 1;
    gui::test::Enable();
    RegisterFormControlCreators();
    CreateResourceManager();
    // This must come before TwClientSession::Get, or the session could start on the user's own
    // configuration.
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, scratch.Text());
    bool grabbed = false;
    {
        TwOptions& options = TwClientSession::Get().GetOptions();
        TwEnvironmentOptions* events = options.Environments.Append();
        events->SetUpDefaults(TwEnvironmentOptions::kEventType);
        events->Name = u"Events";
        TwEventFilterOptions* filter = events->Templates.EventFilterOptionsTemplates.Append();
        filter->Name = u"Team meetings";
        filter->Categories = u"Team, Meeting";
        filter->DefaultCategory = u"Team";
        filter->Title = u"review";
        filter->DateProperty.Set(binding::UString(u"StartDate"));
        filter->DateOperator = 16;
        filter->Priority.Set(2);
        TwPropertyQuery* term = filter->Conditions.Append();
        term->PropertyName = u"Location";
        term->Operator = 0x0008 | 0x2000;
        InsertUString(term->Value, u"Room 4");
        // The folder refers to its running filter by uid, so the filter has to be appended first;
        // the state below is built once this is in place.
        events->RunningOptions.EventFilter = filter->Uid;
        TwRunningOptionsState state(nullptr, *events);
        TwEventFilterDialog dialog(gui::Window(), &state, LocalDataViewRef(), binding::UString());
        // Without a PAGE argument the dialog stays on the page it opens with. The results of the
        // scripted settings are dropped, so the picture is taken even if a control does not take
        // its value.
        if (dialog.Show([](int16_t) {})) {
            if (argc == 3) (void)gui::test::SetByName(dialog.GetWindow(), "!FilterOrStyleTabControl", argv[2]);
            // The advanced page shows its condition in the editor.
            (void)gui::test::SetByName(dialog.GetWindow(), "!FilterAdvancedConditionList", "Location contains \"Room 4\"");
            grabbed = gui::test::Grab(dialog.GetWindow(), argv[1]);
            dialog.End(0);
        }
    }
    // The block above has already destroyed the dialog and the state, which work on the session's
    // options; only then may the session go, and the path settings after it.
    TwClientSession::Release();
    gui::PathSettingsTable::Get().Reset();
    if (!grabbed) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "filter_dialog_grab", std::string("cannot write ") + argv[1]);
        return 1;
    }
    return 0;
}

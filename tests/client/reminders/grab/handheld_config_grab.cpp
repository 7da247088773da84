// Draws the handheld configuration dialog (form 313) with two mappings for
// docs/screens: handheld_config_grab OUT.png. Offscreen, at the tests' font.
#include <string>
#include <utility>

#include "client/forms/TwControlFactory.h"
#include "client/reminders/TwSyncMappingDialog.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "handheld_config_grab", "usage: handheld_config_grab OUT.png");
        return 2;
    }
    gui::test::Enable();
    RegisterFormControlCreators();
    CreateResourceManager();
    TwStructList<TwSyncHHCategory> categories;
    for (const auto& [name, uid] : {std::pair{u"Business", 1}, {u"Personal", 2}, {u"Unfiled", 3}}) {
        TwSyncHHCategory* entry = categories.Append();
        entry->Category = name;
        entry->Uid = static_cast<uint16_t>(uid);
    }
    TwSyncPrefs prefs;
    prefs.ServerPathUid = u"server-1";
    for (const auto& [uid, name] : {std::pair{1, u"Work"}, {2, u"Family"}}) {
        TwSyncCategoryMapping* mapping = prefs.TodoCategoryMap.Append();
        mapping->Uid = static_cast<uint16_t>(uid);
        mapping->Category = name;
    }
    TwSyncMappingDialog dialog(prefs, categories);
    if (!dialog.IsSound()) return 1;
    gui::test::ScriptDialog({"!Cancel"});
    (void)dialog.Execute();
    if (!gui::test::Grab(dialog.GetWindow(), argv[1])) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "handheld_config_grab", std::string("cannot write ") + argv[1]);
        return 1;
    }
    return 0;
}

// Draws the handheld configuration dialog (form 313) with two mappings for
// docs/screens: handheld_config_grab OUT.png. Offscreen, at the tests' font;
// the server and calendar lists are those of a scratch local calendar.
#include <string>
#include <utility>

#include "client/forms/TwControlFactory.h"
#include "client/options/TwOptions.h"
#include "client/reminders/TwSyncMappingDialog.h"
#include "client/session/TwClientSession.h"
#include "core/dataview/TwFormatManager.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"
#include "tests/support/test_support.h"

namespace {

// A schedulable calendar of the local calendar with its categories.
bool AddCalendar(const char16_t* uid, const char16_t* name, std::initializer_list<const char16_t*> categories) {
    const tools::Ref<TwScheduleServer> server = TwClientSession::Get().GetLocalServer();
    TwStoredContainer* resources =
        server ? server->GetBaseContainer(binding::UString(TwScheduleServer::kResourcesName), binding::UString())
               : nullptr;
    // A missing local server and a missing resources container both arrive here as null, so the
    // caller gets false and nothing is inserted.
    if (resources == nullptr) return false;
    TwPropertyValueList values;
    TwValueHolder value;
    // The uid doubles as the login. The call for "ann" yields Uid "ann", Login "ann" and Name "Ann
    // Smith", with one holder refilled for each property.
    for (const auto& [property, text] : {std::pair{u"Uid", uid}, {u"Login", uid}, {u"Name", name}}) {
        InsertUString(value, binding::UString(text));
        AppendPropertyValue(values, binding::UString(property), value);
    }
    TwValueList list(GetUStringType());
    for (const char16_t* category : categories) {
        const binding::UString text(category);
        // Inserting at Count() appends, so the categories keep the caller's order. "room" passes
        // none and still gets a Categories value, an empty list.
        list.Insert(list.Count(), &text);
    }
    InsertUStringList(value, list);
    AppendPropertyValue(values, binding::UString(u"Categories"), value);
    resources->ResolveValueHandles(values);
    return resources->InsertObject(values) != nullptr;
}

// Returns 0 once the picture is written and 1 on failure. The scratch paths are set before the
// format manager is made and before AddCalendar first asks the session for its local server.
int Grab(const char* out) {
    test_support::TempFolder folder("tw_handheld_grab");
    if (!folder.IsValid()) return 1;
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder.Text());
    gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, folder.In("data"));
    if (!CreateFormatManager(binding::Wide(folder.In("format.cal")))->IsUsable()) return 1;
    if (!AddCalendar(u"ann", u"Ann Smith", {u"Work", u"Travel"}) || !AddCalendar(u"room", u"Meeting room", {})) {
        return 1;
    }
    TwStructList<TwSyncHHCategory> categories;
    for (const auto& [name, uid] : {std::pair{u"Business", 1}, {u"Personal", 2}, {u"Unfiled", 3}}) {
        TwSyncHHCategory* entry = categories.Append();
        entry->Category = name;
        entry->Uid = static_cast<uint16_t>(uid);
    }
    TwSyncPrefs prefs;
    // This is the uid of the first calendar added above, the one that has the categories Work and
    // Travel.
    prefs.CalendarUid = u"ann";
    // Uids 1 and 2 are those of Business and Personal above, while Unfiled (3) is left without a
    // mapping. Work is a category of the calendar "ann"; Family is not.
    for (const auto& [uid, name] : {std::pair{1, u"Work"}, {2, u"Family"}}) {
        TwSyncCategoryMapping* mapping = prefs.TodoCategoryMap.Append();
        mapping->Uid = static_cast<uint16_t>(uid);
        mapping->Category = name;
    }
    // A failed grab is kept here instead of returned at once, so that the session, format manager
    // and paths are still cleaned up below.
    int result = 0;
    {
        // The inner block ends the dialog's life before the session and the format manager are
        // released.
        TwSyncMappingDialog dialog(prefs, categories);
        if (!dialog.IsSound()) return 1;
        // The script has to be in place before Execute, which runs the dialog until the scripted
        // Cancel. The picture is taken afterwards from the window that the dialog object still
        // holds.
        gui::test::ScriptDialog({"!Cancel"});
        (void)dialog.Execute();
        if (!gui::test::Grab(dialog.GetWindow(), out)) {
            tools::Diagnose(tools::DiagnosticLevel::kError, "handheld_config_grab", std::string("cannot write ") + out);
            result = 1;
        }
    }
    TwClientSession::Release();
    DeleteFormatManager();
    gui::PathSettingsTable::Get().Reset();
    return result;
}

}  // namespace

// Exits with 2 on a wrong argument count, otherwise with Grab's result.
int main(int argc, char** argv) {
    if (argc != 2) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "handheld_config_grab", "usage: handheld_config_grab OUT.png");
        return 2;
    }
    gui::test::Enable();
    RegisterFormControlCreators();
    CreateResourceManager();
    return Grab(argv[1]);
}

// Draws the user dialog (form 344) for docs/screens: "bob" opened by the
// administrator "ann" on a twserver of its own, in a scratch folder:
// user_properties_grab OUT.png. Offscreen, at the tests' font.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/explorer/TwUserPropertyDialog.h"
#include "client/forms/TwControlFactory.h"
#include "client/options/TwCalendarOptions.h"
#include "client/options/TwCalendarServerPath.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwContainerUpdates.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwServerConnection.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"
#include "rox/binding/remote_connection.h"
#include "tests/platform/gui/gui_loop.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace {

using binding::UString;

// Only reports; each caller returns its own exit code afterwards.
void Fail(const std::string& why) { tools::Diagnose(tools::DiagnosticLevel::kError, "user_properties_grab", why); }

// Asks the resources container with a single term on Login and requests only that property. The
// uid comes from the record itself; no match or several give an empty uid.
UString UidOf(LocalDataView& view, const char16_t* login) {
    TwPropertySetQuery filter;
    TwPropertyQuery* term = filter.Query.Append();
    term->PropertyName = UString(u"Login");
    term->Operator = 2;
    InsertUString(term->Value, UString(login));
    TwPropertyNameList names;
    names.Append()->PropertyName = UString(u"Login");
    TwPropertySetUpdateList found;
    view.query(found, UString(kResourcesContainerPath), UString(), filter, names);
    return found.Count() == 1 ? found.At(0)->Uid : UString();
}

// Inserting at Count() appends, so the list keeps the order of the vector. The element type is
// fixed as UString by the constructor, which is why Insert gets a pointer to a UString.
TwValueList Texts(const std::vector<UString>& texts) {
    TwValueList list(GetUStringType());
    for (const UString& text : texts) (void)list.Insert(list.Count(), &text);
    return list;
}

}  // namespace

// Prepares a server with three users, logs the client in as "ann", gives "bob" something to show
// and draws his dialog. Each stage needs the one before it; a failed stage ends in exit code 1,
// wrong arguments in 2.
int main(int argc, char** argv) {
    if (argc != 2) {
        Fail("usage: user_properties_grab OUT.png");
        return 2;
    }
    gui::test::Enable();
    RegisterFormControlCreators();
    CreateResourceManager();
    (void)binding::RemoteConnection::RegisterService();
    TwHookRegistry::Get().InstallProviders();
    // Declared before the server process, so it is destroyed after it and the folder outlasts the
    // server using it.
    const test_support::TempFolder scratch("user_properties_grab");
    if (!scratch.IsValid()) return 1;
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, scratch.Text());
    setenv("QUORHOME", scratch.Text().c_str(), 1);
    const std::filesystem::path config = std::filesystem::path(scratch.Text()) / "server-config";
    const std::filesystem::path data = std::filesystem::path(scratch.Text()) / "server-data";
    std::filesystem::create_directories(config);
    {
        // One start and stop on the new folders comes before the users are added. The inner scope
        // destroys this process object before the -adduser runs work on the same folders.
        test_support::ServerProcess first(config, data);
        if (!first.Ready() || first.Stop() != 0) {
            Fail("twserver does not start");
            return 1;
        }
    }
    const std::vector<std::vector<std::string>> users = {
        {"ann", "-admin", "-name", "Ann Archer"}, {"bob", "-name", "Bob Baker"}, {"carol", "-name", "Carol Cole"}};
    for (const auto& user : users) {
        std::vector<std::string> args = {"-c", config.string(), "-d", data.string(), "-adduser"};
        args.insert(args.end(), user.begin(), user.end());
        // The second argument is the password line, "ann-secret" for ann; it must match the
        // Password given to the path below.
        if (test_support::RunServerToEnd(args, user[0] + "-secret\n").code != 0) {
            Fail("a user cannot be added");
            return 1;
        }
    }
    test_support::ServerProcess server(config, data);
    if (!server.Ready()) {
        Fail("twserver does not start");
        return 1;
    }
    bool grabbed = false;
    {
        TwCalendarServerPath* path = TwClientSession::Get().GetOptions().CalendarServers.Append();
        path->Uid = u"office";
        path->Name = u"Office";
        path->ServerURL = binding::Wide("rox://127.0.0.1:" + server.Port());
        path->Login = u"ann";
        path->Password = u"ann-secret";
        LocalDataViewRef view;
        if (std::shared_ptr<TwServerConnection> connection = TwClientSession::Get().GetServerConnection(*path)) {
            view = connection->GetDataView(false);
        }
        // The user arrives while the GUI loop runs, so the wait runs it in slices of 10, at most
        // 500 times. It ends early once the user is known and is skipped without a view.
        for (int i = 0; i < 500 && view.object != nullptr && !view.object->GetUser(); ++i) test_support::RunGuiFor(10);
        if (view.object != nullptr && view.object->GetUser()) {
            const UString bob = UidOf(*view.object, u"bob");
            // Categories and designates are stored before the dialog is built, so that it opens on
            // a user who already has them.
            SetResourceCategories(*view.object, Texts({u"Customers", u"Travel", u"Team"}), bob);
            SetResourceDesignates(*view.object, Texts({UidOf(*view.object, u"carol"), UidOf(*view.object, u"ann")}),
                                  bob);
            TwCalendarOptions* calendar = path->Calendars.Append();
            calendar->CalendarUid = bob;
            calendar->ShowAlarms = 1;
            TwUserPropertyDialog dialog(gui::Window(), *path, bob, {});
            if (dialog.Show([](int16_t) {})) {
                grabbed = gui::test::Grab(dialog.GetWindow(), argv[1]);
                dialog.End(0);
            }
        }
    }
    // The dialog and the view ended with the block above. The session is released while the server
    // still runs, and the server is stopped last.
    TwClientSession::Release();
    TwHookRegistry::Get().RemoveProviders();
    (void)server.Stop();
    if (!grabbed) {
        Fail(std::string("cannot write ") + argv[1]);
        return 1;
    }
    return 0;
}

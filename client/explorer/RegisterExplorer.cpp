/*
 * Plugs the explorer's dialogs into the client through shared hooks, so callers elsewhere can open
 * them without knowing their classes. Registration fills the time-zone and folder hooks and the
 * two user callbacks. A folder or user dialog lives on the stack of its callback for one run, and
 * its end code goes back to the caller. UnregisterExplorer empties the same hooks.
 */
#include "client/explorer/RegisterExplorer.h"

#include "client/explorer/TwDesignatesBrowserObject.h"
#include "client/explorer/TwEventFolderDialog.h"
#include "client/explorer/TwTaskFolderDialog.h"
#include "client/explorer/TwTimeZoneDialog.h"
#include "client/explorer/TwUserDialogs.h"
#include "client/explorer/TwUserPropertyDialog.h"
#include "client/explorer/TwVTimeZoneOneOnlyDlgObject.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHookRegistry.h"

// The descriptors are fetched only so that the record classes exist and can be found by name; the
// results are not needed.
void RegisterExplorer() {
    (void)TwVTimeZoneOneOnlyDlgObject::StaticDescriptor();
    (void)TwDesignatesBrowserObject::StaticDescriptor();
    TwHookRegistry::Get().SetTimeZoneDialog(&TwTimeZoneDialog::Run);
    // A new folder made by the configuration, without a node.
    TwHookRegistry::Get().SetFolderDialog(
        [](TwHookRegistry::FolderKind kind, TwEnvironmentOptions& folder, TwOptions& configuration) -> int {
            if (kind == TwHookRegistry::FolderKind::kEvent) {
                TwEventFolderDialog dialog(gui::Window(), folder, configuration, {});
                return dialog.Execute();
            }
            TwTaskFolderDialog dialog(gui::Window(), folder, configuration, {});
            return dialog.Execute();
        });
    TwUserDialogs& users = TwUserDialogs::Get();
    users.newUser = [](const TwCalendarServerPath& server, const TwResource& templ, TwResource& collected) {
        TwCalendarServerPath path;
        path.AssignMembers(server);
        TwUserPropertyDialog dialog(gui::Window(), path, templ);
        const auto result = static_cast<int16_t>(dialog.Execute());
        // Filled only on OK; after any other end code collected keeps what the caller put in.
        if (result == 1) dialog.CollectValues(collected);
        return result;
    };
    users.existingUser = [](const TwCalendarServerPath& server, const binding::UString& uid,
                            const binding::Reference<binding::XPropertyAccessor>& node) {
        // The dialog runs a modal loop: it works on a copy, and the reminder
        // choice goes back only into an entry still configured.
        TwCalendarServerPath path;
        path.AssignMembers(server);
        TwUserPropertyDialog dialog(gui::Window(), path, uid, node);
        const auto result = static_cast<int16_t>(dialog.Execute());
        if (result == 1) {
            // Looked up by uid after the dialog has closed, not before, because a pointer taken
            // earlier could dangle if the options changed meanwhile. Null means the entry is gone,
            // and the choice is dropped.
            if (TwCalendarServerPath* configured = TwClientSession::Get().GetOptions().FindCalendarServer(server.Uid))
                configured->Calendars = path.Calendars;
        }
        return result;
    };
}

void UnregisterExplorer() {
    TwHookRegistry::Get().SetTimeZoneDialog(nullptr);
    TwHookRegistry::Get().SetFolderDialog(nullptr);
    TwUserDialogs::Reset();
}

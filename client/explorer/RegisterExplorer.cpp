#include "client/explorer/RegisterExplorer.h"

#include "client/explorer/TwDesignatesBrowserObject.h"
#include "client/explorer/TwEventFolderDialog.h"
#include "client/explorer/TwTaskFolderDialog.h"
#include "client/explorer/TwTimeZoneDialog.h"
#include "client/explorer/TwUserDialogs.h"
#include "client/explorer/TwUserPropertyDialog.h"
#include "client/explorer/TwVTimeZoneOneOnlyDlgObject.h"
#include "client/session/TwHookRegistry.h"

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
    users.newUser = [](TwCalendarServerPath& server, const TwResource& templ, TwResource& collected) -> int16_t {
        TwUserPropertyDialog dialog(gui::Window(), server, templ);
        const int16_t result = dialog.Execute();
        if (result == 1) dialog.CollectValues(collected);
        return result;
    };
    users.existingUser = [](TwCalendarServerPath& server, const binding::UString& uid,
                            const binding::Reference<binding::XPropertyAccessor>& node) -> int16_t {
        TwUserPropertyDialog dialog(gui::Window(), server, uid, node);
        return dialog.Execute();
    };
}

void UnregisterExplorer() {
    TwHookRegistry::Get().SetTimeZoneDialog(nullptr);
    TwHookRegistry::Get().SetFolderDialog(nullptr);
    TwUserDialogs::Reset();
}

#include "client/explorer/RegisterExplorer.h"

#include "client/explorer/TwDesignatesBrowserObject.h"
#include "client/explorer/TwEventFolderDialog.h"
#include "client/explorer/TwTaskFolderDialog.h"
#include "client/explorer/TwTimeZoneDialog.h"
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
}

void UnregisterExplorer() {
    TwHookRegistry::Get().SetTimeZoneDialog(nullptr);
    TwHookRegistry::Get().SetFolderDialog(nullptr);
}

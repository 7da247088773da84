#include "client/explorer/RegisterExplorer.h"

#include "client/explorer/TwTimeZoneDialog.h"
#include "client/explorer/TwVTimeZoneOneOnlyDlgObject.h"
#include "client/session/TwHookRegistry.h"

void RegisterExplorer() {
    (void)TwVTimeZoneOneOnlyDlgObject::StaticDescriptor();
    TwHookRegistry::Get().SetTimeZoneDialog(&TwTimeZoneDialog::Run);
}

void UnregisterExplorer() {
    TwHookRegistry::Get().SetTimeZoneDialog(nullptr);
}

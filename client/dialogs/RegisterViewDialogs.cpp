/*
 * Connects three view dialogs to the hook registry and clears the same hooks again. No adapter
 * functions are needed, as the dialogs' own static functions are registered directly.
 */
#include "client/dialogs/RegisterViewDialogs.h"

#include "client/dialogs/TwBusyWindowOptionsDialog.h"
#include "client/dialogs/TwItemSearch.h"
#include "client/dialogs/TwWorkWeekDialog.h"
#include "client/session/TwHookRegistry.h"

void RegisterViewDialogs() {
    TwHookRegistry& hooks = TwHookRegistry::Get();
    hooks.SetWorkWeekDialog(&TwWorkWeekDialog::Run);
    hooks.SetBusyWindowOptionsDialog(&TwBusyWindowOptionsDialog::Run);
    hooks.SetItemSearchMaker(&TwItemSearch::Make);
}

void RemoveViewDialogs() {
    TwHookRegistry& hooks = TwHookRegistry::Get();
    hooks.SetWorkWeekDialog(nullptr);
    hooks.SetBusyWindowOptionsDialog(nullptr);
    hooks.SetItemSearchMaker(nullptr);
}

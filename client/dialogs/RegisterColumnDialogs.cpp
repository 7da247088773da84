/*
 * Connects the column, grouping, sorting and category colours dialogs to the hook registry,
 * through which callers open them. The two local functions build a dialog for one call, run it and
 * return what Execute gives.
 */
#include "client/dialogs/RegisterColumnDialogs.h"

#include "client/dialogs/TwCategoryColorsDialog.h"
#include "client/dialogs/TwColumnsDialog.h"
#include "client/dialogs/TwGroupSortDialog.h"
#include "client/session/TwHookRegistry.h"

namespace {

// The browsers' mode of the grouping dialog; any other is sorting.
constexpr uint16_t kGroupingMode = 1;

int RunColumnsDialog(const gui::Window& parent, TwBrowserConfig& copy, const TwResourcePairTable* names) {
    return TwColumnsDialog(parent, copy, names).Execute();
}

int RunGroupSortDialog(const gui::Window& parent, uint16_t mode, TwBrowserConfig& copy,
                       const TwResourcePairTable* names) {
    // Mode 1 passes true and gives grouping; mode 0 or 2 passes false and gives sorting.
    return TwGroupSortDialog(parent, mode == kGroupingMode, copy, names).Execute();
}

}  // namespace

void RegisterColumnDialogs() {
    TwHookRegistry::Get().SetColumnsDialog(&RunColumnsDialog);
    TwHookRegistry::Get().SetGroupSortDialog(&RunGroupSortDialog);
    TwHookRegistry::Get().SetCategoryColorsDialog(&TwCategoryColorsDialog::Run);
}

// Clears the same three hooks that RegisterColumnDialogs sets, so a hook added there needs its
// line here too.
void UnregisterColumnDialogs() {
    TwHookRegistry::Get().SetColumnsDialog(nullptr);
    TwHookRegistry::Get().SetGroupSortDialog(nullptr);
    TwHookRegistry::Get().SetCategoryColorsDialog(nullptr);
}

#include "client/frame/TwHandheldOptionsDialog.h"

#include "client/options/TwPilotHotSyncOptions.h"

TwHandheldOptionsDialog::TwHandheldOptionsDialog(const gui::Window& parent, TwPilotHotSyncOptions& options)
    : TwFormDialog(parent, TwResId(kForm), &options, kStyle) {}

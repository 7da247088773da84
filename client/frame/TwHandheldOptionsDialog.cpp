/*
 * Edits the handheld options through the base dialog while the sync type takes a path of its own.
 * It is copied at construction, may be replaced by what the conduit's settings answer, and reaches
 * the options only in StoreValues. The conduit sees it as a code in a byte record, translated both
 * ways by one table.
 */
#include "client/frame/TwHandheldOptionsDialog.h"

#include <algorithm>
#include <string>

#include "client/frame/TwFrame.h"
#include "client/options/TwHandheldSyncOptions.h"
#include "client/session/TwClientFolders.h"
#include "platform/osl/module.h"

namespace {

// Sync types and the codes the conduit knows them by.
constexpr struct {
    uint16_t syncType;
    uint8_t code;
} kSyncCodes[] = {{1, 0}, {2, 2}, {3, 3}};

}  // namespace

TwHandheldOptionsDialog::TwHandheldOptionsDialog(const gui::Window& parent, TwHandheldSyncOptions& options)
    : TwFormDialog(parent, TwResId(kForm), &options, kStyle), options_(options), syncType_(options.SyncType) {}

void TwHandheldOptionsDialog::StoreValues() {
    TwFormDialog::StoreValues();
    // Written after the base has stored, so the type held here is the one that stays.
    options_.SyncType = syncType_;
}

void TwHandheldOptionsDialog::HandleControl(const binding::UString& name) {
    if (name == binding::UString(kConduitButton)) {
        RunConduitSettings();
        return;
    }
    TwFormDialog::HandleControl(name);
}

TwHandheldOptionsDialog::ConduitRecord TwHandheldOptionsDialog::MakeConduitRecord(std::string_view folder,
                                                                                 uint16_t syncType) {
    ConduitRecord record{};  // nothing of ours left in the bytes the conduit does not read
    // Byte 256 stays 0, so even a folder cut at 256 bytes ends there.
    const size_t length = std::min(folder.size(), kTextSize);
    std::copy_n(folder.begin(), length, record.begin());
    record[kFlagByte] = 1;
    record[kSyncTypeByte] = SyncTypeCode(syncType);
    return record;
}

uint8_t TwHandheldOptionsDialog::SyncTypeCode(uint16_t syncType) {
    for (const auto& row : kSyncCodes) {
        if (row.syncType == syncType) return row.code;
    }
    return 0;
}

// Code 0 gives type 1 and code 3 gives type 3; code 7 matches no row, so the caller's type comes
// back.
uint16_t TwHandheldOptionsDialog::SyncTypeFromCode(uint8_t code, uint16_t syncType) {
    for (const auto& row : kSyncCodes) {
        if (row.code == code) return row.syncType;
    }
    return syncType;
}

void TwHandheldOptionsDialog::RunConduitSettings() {
    osl::Module module;
    // Without the library or its entry point the button has no effect and syncType_ keeps its
    // value.
    if (!module.Load(std::string("lib") + TwFrame::kConduitModule + ".so")) return;
    using Configure = void (*)(void*);
    const auto configure = module.GetFunction<Configure>(kConfigureEntry);
    if (configure == nullptr) return;
    ConduitRecord record = MakeConduitRecord(binding::Narrow(GetConfigDirectory()), syncType_);
    // Only a bare pointer is passed, without a length: both sides must agree on the 518 bytes, and
    // the answer is read from the same record.
    configure(record.data());
    syncType_ = SyncTypeFromCode(record[kSyncTypeByte], syncType_);
}

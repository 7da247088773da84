// The dialog of the handheld synchronisation settings (form 355): port,
// rate, whether the port is watched, and the user, edited on the
// configuration's handheld options. Every value it takes is accepted.
// "!Conduit" hands the conduit library (loaded only from the install's lib
// folder) its settings record; the sync type it answers is stored with the
// rest on OK.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "client/forms/TwFormDialog.h"

struct TwHandheldSyncOptions;

class TwHandheldOptionsDialog final : public TwFormDialog {
public:
    static constexpr uint16_t kForm = 355;
    static constexpr uint32_t kStyle = 0x500;
    static constexpr const char16_t* kConduitButton = u"!Conduit";
    static constexpr const char* kConfigureEntry = "ConfigureConduit";

    // The record the conduit's settings take: the configuration folder
    // (bytes 0-255), a second text (256-511), a 32-bit value, a flag byte
    // and the sync-type code.
    static constexpr size_t kRecordSize = 518;
    static constexpr size_t kTextSize = 256;
    static constexpr size_t kFlagByte = 516;
    static constexpr size_t kSyncTypeByte = 517;
    using ConduitRecord = std::array<uint8_t, kRecordSize>;

    TwHandheldOptionsDialog(const gui::Window& parent, TwHandheldSyncOptions& options);

    bool CheckValues() override { return true; }
    void StoreValues() override;
    // "!Conduit" runs the conduit's settings; the rest as every form dialog.
    void HandleControl(const binding::UString& name) override;

    // The record for folder and syncType, zeroed first.
    static ConduitRecord MakeConduitRecord(std::string_view folder, uint16_t syncType);
    // The code a sync type travels as: 1 as 0, 2 and 3 as themselves; a
    // type the conduit knows nothing of as 0.
    static uint8_t SyncTypeCode(uint16_t syncType);
    // The sync type a returned code names; syncType unchanged for a code
    // that names none.
    static uint16_t SyncTypeFromCode(uint8_t code, uint16_t syncType);

private:
    void RunConduitSettings();

    TwHandheldSyncOptions& options_;
    uint16_t syncType_;
};

// The schedule root's dialog: its name and the settings of the schedule as
// a whole, over the default server's data view when there is one. Its form
// (325) lives in the explorer's own resource file, since 325 of the
// library's file is another form.
#pragma once

#include <cstdint>
#include <memory>

#include "client/explorer/TwExplorerPropertyDialog.h"
#include "client/explorer/TwGlobalSettingsBlock.h"
#include "client/session/TwTimeZoneViewScope.h"
#include "client/session/LocalDataView.h"

class TwServerConnection;

class TwRootPropertyDialog final : public TwExplorerPropertyDialog {
public:
    static constexpr uint16_t kForm = 325;
    static constexpr uint16_t kImage = 96;
    static constexpr uint16_t kTypeText = 506;
    // The explorer's resource file.
    static constexpr char kResourceFile[] = "twexpl";
    // Mail in switched on with no in-tray chosen.
    static constexpr uint16_t kNoInTrayText = 3993;

    TwRootPropertyDialog(const gui::Window& parent, TwGeneralPropertiesBlock::NodeRef node);
    ~TwRootPropertyDialog() override;

    void LoadValues() override;
    // OK with mail in on and no in-tray chosen: message 3993, the dialog
    // stays.
    bool CheckValues() override;
    // The node's title, then the settings; the node saves the configuration.
    void StoreValues() override;

    TwGlobalSettingsBlock& GetSettingsBlock() { return settings_; }
    const LocalDataViewRef& GetDataView() const { return dataView_; }

    // Form 325 of the explorer's resource file; unusable when the file is
    // missing, never the library's form of that number.
    static TwResId FormId();

private:
    TwGlobalSettingsBlock settings_;
    std::shared_ptr<TwServerConnection> connection_;
    LocalDataViewRef dataView_;
    std::unique_ptr<TwTimeZoneViewScope> zones_;  // the zones listed are the default server's
};

// The servers node's dialog (form 349): its title shown greyed and its
// kind; it changes nothing.
#pragma once

#include <cstdint>

#include "client/explorer/TwExplorerPropertyDialog.h"

class TwServersPropertyDialog final : public TwExplorerPropertyDialog {
public:
    static constexpr uint16_t kForm = 349;
    static constexpr uint16_t kImage = 114;
    static constexpr uint16_t kTypeText = 714;

    TwServersPropertyDialog(const gui::Window& parent, TwGeneralPropertiesBlock::NodeRef node);

    void LoadValues() override;
    // The servers node keeps its title.
    void StoreValues() override {}
};

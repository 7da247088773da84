// The frame of every explorer property dialog: a form dialog without a data
// object, the general block at its top, and OK refused while the name is
// empty. Values move only where a dialog moves them itself.
#pragma once

#include <cstdint>
#include <string>

#include "client/explorer/TwGeneralPropertiesBlock.h"
#include "client/forms/TwFormDialog.h"

class TwExplorerPropertyDialog : public TwFormDialog {
public:
    static constexpr uint32_t kStyle = 1280;
    // Asks for a name.
    static constexpr uint16_t kEmptyNameText = 516;

    // node may be empty (a dialog for something new).
    TwExplorerPropertyDialog(const gui::Window& parent, const TwResId& form, TwGeneralPropertiesBlock::NodeRef node);

    void LoadValues() override {}
    void StoreValues() override {}
    // "!Ok" with an empty "!Name": message 516, focus in "!Name", the dialog
    // stays; else ends with 1. "!Cancel" ends with 0.
    void HandleControl(const binding::UString& name) override;

    TwGeneralPropertiesBlock& GetGeneralBlock() { return general_; }
    // The control called name anywhere in the form; null when none.
    FmxControl* FindControl(const char16_t* name);

protected:
    // Message textId over the dialog; a reason, when given, goes with it.
    void Tell(uint16_t textId, const std::string& reason = std::string());

private:
    TwGeneralPropertiesBlock general_;
};

// A list browser's columns on their own (form 322): the columns page in
// "!DLG_COLLUMNS", with both lists as wide as the longest column title.
#pragma once

#include <cstdint>

#include "client/dialogs/TwColumnsPage.h"
#include "client/forms/TwFormDialog.h"

class TwColumnsDialog final : public TwFormDialog {
public:
    static constexpr uint16_t kForm = 322;
    static constexpr uint32_t kStyle = 1280;

    // config (not owned) is changed only by a run ended with OK.
    TwColumnsDialog(const gui::Window& parent, TwBrowserConfig& config, const TwResourcePairTable* names);

    bool CheckValues() override { return true; }
    void LoadValues() override;
    void StoreValues() override;

    TwColumnsPage& GetPage() { return page_; }
    // Whether the last StoreValues changed the configuration.
    bool IsChanged() const { return changed_; }

private:
    TwColumnsPage page_;
    TwBrowserConfig& config_;
    bool changed_ = false;
};

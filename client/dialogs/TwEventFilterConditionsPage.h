// The simple conditions page of event filters. It shares the task page's
// layer but shows no status: every operation is the common page's.
#pragma once

#include "client/dialogs/TwTaskFilterConditionsPage.h"

class TwEventFilterConditionsPage final : public TwTaskFilterConditionsPage {
public:
    explicit TwEventFilterConditionsPage(const TwFilterPropertyTable& table) : TwTaskFilterConditionsPage(table) {}

    void Bind(FmxControl* page) override { TwFilterConditionsPage::Bind(page); }
    void Enable(bool enable) override { TwFilterConditionsPage::Enable(enable); }
    void Load(const TwFilterOptions* options) override { TwFilterConditionsPage::Load(options); }
    bool Store(TwFilterOptions* options) override { return TwFilterConditionsPage::Store(options); }
    void Describe(const TwFilterOptions* options, gui::ListBox* list) override {
        TwFilterConditionsPage::Describe(options, list);
    }
};

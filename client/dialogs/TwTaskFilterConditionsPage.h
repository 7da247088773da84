// The simple conditions page of task filters: the common conditions and the
// task status; its description also says when the user takes part.
#pragma once

#include <cstdint>

#include "client/dialogs/TwFilterConditionsPage.h"

class TwTaskFilterConditionsPage : public TwFilterConditionsPage {
public:
    static constexpr uint16_t kStatusText = 348;
    static constexpr uint16_t kMeParticipatesText = 620;

    explicit TwTaskFilterConditionsPage(const TwFilterPropertyTable& table) : TwFilterConditionsPage(table) {}
    ~TwTaskFilterConditionsPage() override = default;

    void Bind(FmxControl* page) override;
    void Enable(bool enable) override;
    void Load(const TwFilterOptions* options) override;
    bool Store(TwFilterOptions* options) override;
    void Describe(const TwFilterOptions* options, gui::ListBox* list) override;

private:
    gui::ListBox statusList_;
    gui::CheckBox statusCheck_;
};

// A list browser's grouping (form 320) or sort order (form 319) on its own.
// Event and participant lists get their own titles; tasks keep the form's.
#pragma once

#include <cstdint>

#include "client/dialogs/TwGroupSortPage.h"
#include "client/forms/TwFormDialog.h"

class TwGroupSortDialog final : public TwFormDialog {
public:
    static constexpr uint16_t kSortForm = 319;
    static constexpr uint16_t kGroupForm = 320;
    static constexpr uint16_t kEventGroupTitle = 732;
    static constexpr uint16_t kEventSortTitle = 733;
    static constexpr uint16_t kParticipantGroupTitle = 734;
    static constexpr uint16_t kParticipantSortTitle = 735;
    static constexpr uint32_t kStyle = 1280;

    // The item kind is the name table's; config (not owned) is changed only
    // by a run ended with OK.
    TwGroupSortDialog(const gui::Window& parent, bool grouping, TwBrowserConfig& config,
                      const TwResourcePairTable* names);

    bool CheckValues() override { return true; }
    void LoadValues() override;
    void StoreValues() override;

    TwGroupSortPage& GetPage() { return page_; }
    bool IsChanged() const { return changed_; }

private:
    bool grouping_;
    TwGroupSortPage page_;
    bool changed_ = false;
};

// Edits a user's work times (form 342): per weekday, or one begin and end
// for all five. The list handed in is replaced only when OK is accepted.
#pragma once

#include <cstdint>

#include "client/explorer/TwWorkTimeEditor.h"
#include "client/forms/TwFormDialog.h"

class TwWorkTimeDialog final : public TwFormDialog {
public:
    static constexpr uint16_t kForm = 342;
    static constexpr uint32_t kStyle = 1280;
    // A begin after its end.
    static constexpr uint16_t kBadSpanText = 614;

    // list must outlive the dialog.
    TwWorkTimeDialog(const gui::Window& parent, TwTimeModifierList& list);

    void LoadValues() override;
    void StoreValues() override;
    // "!Ok" ends with 1 only when every begin lies before its end; else a
    // message and the focus on the field at fault. "!Cancel" ends with 0.
    void HandleControl(const binding::UString& name) override;

    TwWorkTimeEditor& GetEditor() { return editor_; }

private:
    TwWorkTimeEditor editor_;
    TwTimeModifierList& list_;  // not owned
};

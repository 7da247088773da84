// The template dialog of a print (form 333): the catalogue's titles, the
// range choices the selected template allows (shown days, from-to,
// selection), the from-to dates, and buttons that make, edit or delete a
// template. OK stores the choices in the print range; an end before the
// start, or a range longer than a date list, keeps it open with text 720.
#pragma once

#include <cstdint>
#include <system_error>

#include "client/forms/TwFormDialog.h"

class TwPrintTemplateList;
struct TwPrintRange;

class TwPrintTemplatesDialog final : public TwFormDialog {
public:
    static constexpr uint16_t kForm = 333;
    static constexpr uint32_t kStyle = 0x500;

    TwPrintTemplatesDialog(const gui::Window& parent, TwPrintTemplateList& list, TwPrintRange& range);

    // The template chosen: selected before Execute, read after it ended
    // with 1 (kListNone for none).
    void SetSelection(uint16_t pos) { selection_ = pos; }
    uint16_t GetSelection() const;

    // Puts the catalogue's titles into the list, keeping the selected
    // position.
    void FillList();

    bool CheckValues() override;
    void LoadValues() override;
    void StoreValues() override;
    void HandleControl(const binding::UString& name) override;

private:
    // Enables and checks the range choices the selected template allows.
    void UpdateRangeChoices();
    bool IsTasks() const;
    // The focus goes back to the button whose work is done.
    void FocusButton(const binding::UString& name);
    // A template file that stays is told with the system's reason.
    static void ShowDeleteFailed(const std::error_code& error);

    TwPrintTemplateList& list_;
    TwPrintRange& range_;
    uint16_t selection_ = 0;
};

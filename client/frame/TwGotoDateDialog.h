// The dialog in which the user enters a date to go to (form 343): it shows
// the date it was given in "!GotoDate" and, ended with OK, holds the one
// entered; otherwise the caller keeps its own.
#pragma once

#include <cstdint>

#include "client/forms/TwFormDialog.h"

class TwGotoDateDialog final : public TwFormDialog {
public:
    static constexpr uint16_t kForm = 343;
    static constexpr uint32_t kStyle = 0x500;

    // date: YYYYMMDD.
    TwGotoDateDialog(const gui::Window& parent, uint32_t date);

    uint32_t GetDate() const { return date_; }

    bool CheckValues() override { return true; }
    void LoadValues() override;
    void StoreValues() override;

private:
    uint32_t date_;
};

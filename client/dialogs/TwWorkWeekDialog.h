// The work week of a view on its own (form 332): seven weekday boxes in
// "!DLG_WORKWEEK". After OK the caller reads the chooser's mask.
#pragma once

#include <cstdint>

#include "client/dialogs/TwWorkWeekChooser.h"
#include "client/forms/TwFormDialog.h"

class TwWorkWeekDialog final : public TwFormDialog {
public:
    static constexpr uint16_t kForm = 332;
    // The window style every dialog of this layer passes.
    static constexpr uint32_t kStyle = 1280;

    // firstWeekday is 0..6, Monday 0.
    TwWorkWeekDialog(const gui::Window& parent, uint16_t mask, uint16_t firstWeekday);

    TwWorkWeekChooser& GetChooser() { return chooser_; }

    // Runs the dialog over parent; on OK a mask other than the one given is
    // written back to mask. The dialog's end code.
    static int Run(const gui::Window& parent, uint16_t& mask, uint16_t firstWeekday);

private:
    TwWorkWeekChooser chooser_;
};

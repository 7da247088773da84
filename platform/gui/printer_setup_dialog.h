// The printer-setup dialog: which printer (a system printer, or a PDF
// file), the paper format and the orientation. Accepted, the printer takes
// them. Built in code; its controls are named ("Printer", "Paper",
// "Portrait", "Landscape") so test scripts fill them.
#pragma once

#include <cstdint>

#include "platform/gui/dialog.h"
#include "platform/gui/list_box.h"
#include "platform/gui/radio_button.h"

namespace gui {

class Printer;

class PrinterSetupDialog {
public:
    PrinterSetupDialog(const Window& parent, Printer& printer);

    // 1 when accepted: the printer then has the choices; anything else
    // leaves it as it was.
    [[nodiscard]] int16_t Execute();
    Window GetWindow() const { return dialog_.GetWindow(); }

private:
    Printer& printer_;
    Dialog dialog_;
    ListBox printers_;
    ListBox paper_;
    RadioButton portrait_;
    RadioButton landscape_;
};

}  // namespace gui

// The print dialog: which printer (a system printer, or a PDF file), how
// many copies and whether they are collated, and an options button that
// runs the caller's handler (a dialog of its own over this one). Accepted,
// the printer takes the choices. Built in code; its controls are named
// ("Printer", "Copies", "Collate", "!Options") so test scripts fill them.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gui/check_box.h"
#include "platform/gui/dialog.h"
#include "platform/gui/list_box.h"
#include "platform/gui/numeric_field.h"

namespace gui {

class Printer;

class PrintDialog {
public:
    // The list's entry that stands for no system printer.
    static constexpr char kPdfEntry[] = "PDF file";

    PrintDialog(const Window& parent, Printer& printer);

    // Runs when the options button is pressed; its answer is not used.
    // Without one the button is disabled.
    void SetOptionsHandler(std::function<int16_t()> handler);
    // 1 when the user chose to print: the printer then has the choices;
    // anything else leaves it as it was.
    [[nodiscard]] int16_t Execute();
    Window GetWindow() const { return dialog_.GetWindow(); }

private:
    Printer& printer_;
    Dialog dialog_;
    ListBox printers_;
    NumericField copies_;
    CheckBox collate_;
    Window options_;
    std::function<int16_t()> handler_;
};

// Fills list with kPdfEntry and the system's printers, the printer's own
// selected; used by the printer dialogs of this layer.
void FillPrinterList(ListBox& list, const Printer& printer);
// The printer name of the selected entry ("" for kPdfEntry).
std::string SelectedPrinterName(const ListBox& list);

// Pixels from a dialog's top left.
struct DialogPlace {
    int32_t x, y, width, height;
};
// A control of the print dialogs: named when name is not empty, with its
// text, at where.
Window PlaceControl(const Window& parent, WindowKind kind, const char* name, const char* text, DialogPlace where,
                    uint32_t style = kStyleTabStop);

}  // namespace gui

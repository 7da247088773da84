/*
 * Builds a dialog for choosing a printer, paper format and orientation, preset from the printer's
 * current settings. Nothing is written back while the dialog is up; Execute copies the choices
 * into the printer only after the dialog ends with 1. The printer is held by reference, so it must
 * outlive the dialog object.
 */
#include "platform/gui/printer_setup_dialog.h"

#include "platform/gui/print_dialog.h"
#include "platform/gui/printer.h"

namespace gui {

namespace {

// In the order of the paper codes (kPaperA3 ...).
constexpr const char* kPaperNames[] = {"A3", "A4", "A5", "B4", "B5", "Letter", "Legal", "Tabloid"};


}  // namespace

PrinterSetupDialog::PrinterSetupDialog(const Window& parent, Printer& printer) : printer_(printer), dialog_(parent, 0) {
    Window window = dialog_.GetWindow();
    window.SetText("Printer Setup");
    window.SetPosSize(0, 0, 380, 168, kPosSizeSize);
    (void)PlaceControl(window, WindowKind::kFixedText, "", "Printer:", DialogPlace{10, 14, 80, 20}, 0);
    printers_ = ListBox::From(
        PlaceControl(window, WindowKind::kListBox, "Printer", "", DialogPlace{100, 10, 270, 24}, kStyleTabStop | kStyleDropDown));
    FillPrinterList(printers_, printer_);
    (void)PlaceControl(window, WindowKind::kFixedText, "", "Paper:", DialogPlace{10, 50, 80, 20}, 0);
    paper_ = ListBox::From(
        PlaceControl(window, WindowKind::kListBox, "Paper", "", DialogPlace{100, 46, 150, 24}, kStyleTabStop | kStyleDropDown));
    // Entries go in in table order because the list position doubles as the paper code: A5, the
    // third name, is position 2 and is passed on as format 2.
    for (const char* name : kPaperNames) (void)paper_.InsertEntry(name);
    // A size of its own selects no format; it stays unless one is chosen.
    if (printer_.GetPaperFormat() < std::size(kPaperNames)) paper_.SelectEntryPos(printer_.GetPaperFormat());
    portrait_ = RadioButton::From(PlaceControl(window, WindowKind::kRadioButton, "Portrait", "P~ortrait",
                                          DialogPlace{100, 82, 130, 24}, kStyleTabStop | kStyleGroupStart));
    // Made after Portrait and without kStyleGroupStart, so it joins Portrait's group and checking
    // one unchecks the other.
    landscape_ =
        RadioButton::From(PlaceControl(window, WindowKind::kRadioButton, "Landscape", "~Landscape", DialogPlace{240, 82, 130, 24}));
    (printer_.GetOrientation() == kOrientationLandscape ? landscape_ : portrait_).SetChecked(true);
    (void)PlaceControl(window, WindowKind::kOkButton, "", "OK", DialogPlace{190, 132, 85, 26}, kStyleTabStop | kStyleDefaultButton);
    (void)PlaceControl(window, WindowKind::kCancelButton, "", "Cancel", DialogPlace{285, 132, 85, 26});
}

int16_t PrinterSetupDialog::Execute() {
    const int16_t result = dialog_.Execute();
    if (result != 1) return result;
    (void)printer_.SetName(SelectedPrinterName(printers_));
    // A position past the table, here 8 or more, leaves the printer's format alone.
    const uint16_t paper = paper_.GetSelectEntryPos();
    if (paper < std::size(kPaperNames)) printer_.SetPaperFormat(paper);
    // Reading one button is enough, as the two exclude each other.
    printer_.SetOrientation(landscape_.IsChecked() ? kOrientationLandscape : kOrientationPortrait);
    return result;
}

}  // namespace gui

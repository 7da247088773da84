/*
 * Builds a dialog whose controls start from a printer's current settings and writes them back only
 * when the dialog is accepted. The constructor places the controls and fills them, Execute runs
 * the dialog and copies the choices, and the options button calls whatever handler is set at the
 * time of the click. The printer is held by reference and must outlive the dialog.
 */
#include "platform/gui/print_dialog.h"

#include <string>

#include "platform/gui/printer.h"

namespace gui {

namespace {

constexpr uint16_t kMaxCopies = 999;

}  // namespace

Window PlaceControl(const Window& parent, WindowKind kind, const char* name, const char* text, DialogPlace where,
                    uint32_t style) {
    Window control = Window::Create(kind, parent, style);
    if (*name != '\0') control.SetName(name);
    control.SetText(text);
    control.SetPosSize(where.x, where.y, where.width, where.height);
    return control;
}

// The PDF entry goes in first because SelectedPrinterName recognises it by position 0, not by its
// text.
void FillPrinterList(ListBox& list, const Printer& printer) {
    list.Clear();
    (void)list.InsertEntry(PrintDialog::kPdfEntry);
    for (const std::string& name : Printer::GetSystemPrinters()) (void)list.InsertEntry(name);
    const std::string current = printer.GetName();
    list.SelectEntry(current.empty() ? std::string(PrintDialog::kPdfEntry) : current);
    // With nothing selected, as when the system no longer lists the printer, the choice falls back
    // to PDF.
    if (list.GetSelectEntryPos() == kListNone) list.SelectEntryPos(0);
}

std::string SelectedPrinterName(const ListBox& list) {
    const uint16_t pos = list.GetSelectEntryPos();
    // The first entry is the PDF file, whatever a system printer is called.
    return pos == kListNone || pos == 0 ? std::string() : list.GetEntry(pos);
}

PrintDialog::PrintDialog(const Window& parent, Printer& printer) : printer_(printer), dialog_(parent, 0) {
    Window window = dialog_.GetWindow();
    window.SetText("Print");
    window.SetPosSize(0, 0, 380, 132, kPosSizeSize);
    (void)PlaceControl(window, WindowKind::kFixedText, "", "Printer:", DialogPlace{10, 14, 80, 20}, 0);
    printers_ = ListBox::From(
        PlaceControl(window, WindowKind::kListBox, "Printer", "", DialogPlace{100, 10, 270, 24}, kStyleTabStop | kStyleDropDown));
    FillPrinterList(printers_, printer_);
    (void)PlaceControl(window, WindowKind::kFixedText, "", "Copies:", DialogPlace{10, 50, 80, 20}, 0);
    copies_ = NumericField::From(PlaceControl(window, WindowKind::kNumericField, "Copies", "", DialogPlace{100, 46, 70, 24}));
    // The range is set before the value; the printer's count already lies within 1 to 999, so it
    // fits.
    copies_.SetMin(1);
    copies_.SetMax(kMaxCopies);
    (void)copies_.SetValue(printer_.GetCopyCount());
    collate_ = CheckBox::From(PlaceControl(window, WindowKind::kCheckBox, "Collate", "C~ollate", DialogPlace{190, 46, 180, 24}));
    collate_.SetChecked(printer_.IsCollate());
    options_ = PlaceControl(window, WindowKind::kPushButton, "!Options", "~Options...", DialogPlace{10, 96, 110, 26});
    options_.Enable(false);
    // The handler is looked up at the click, so SetOptionsHandler may replace it later. The lambda
    // keeps this, so the object must stay at its address while the button can be pressed.
    options_.SetClickHandler([this] {
        if (handler_) (void)handler_();
    });
    (void)PlaceControl(window, WindowKind::kOkButton, "", "Print", DialogPlace{190, 96, 85, 26},
                  kStyleTabStop | kStyleDefaultButton);
    (void)PlaceControl(window, WindowKind::kCancelButton, "", "Cancel", DialogPlace{285, 96, 85, 26});
}

void PrintDialog::SetOptionsHandler(std::function<int16_t()> handler) {
    handler_ = std::move(handler);
    options_.Enable(static_cast<bool>(handler_));
}

int16_t PrintDialog::Execute() {
    const int16_t result = dialog_.Execute();
    if (result != 1) return result;
    (void)printer_.SetName(SelectedPrinterName(printers_));
    // Checked before the cast, since a negative value would wrap to a large count; a value below 1
    // leaves the printer's count alone.
    if (copies_.GetValue() >= 1) printer_.SetCopyCount(static_cast<uint16_t>(copies_.GetValue()));
    printer_.SetCollate(collate_.IsChecked());
    return result;
}

}  // namespace gui

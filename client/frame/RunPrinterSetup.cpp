/*
 * Opens the dialog on the source's window and leaves the print context untouched unless Execute
 * answers 1, the one result taken as acceptance.
 */
#include "client/frame/RunPrinterSetup.h"

#include "client/frame/TwPrintSource.h"
#include "client/options/TwPrintContextDescriptor.h"
#include "platform/gui/printer.h"
#include "platform/gui/printer_setup_dialog.h"

void RunPrinterSetup(TwPrintSource& source, TwPrintContextDescriptor& context) {
    gui::PrinterSetupDialog dialog(source.GetWindow(), gui::Printer::GetShared());
    if (dialog.Execute() == 1) context.ReadPrinterSettings();
}

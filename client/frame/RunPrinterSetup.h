// ".rox:PrinterSetup": the printer-setup dialog over the shared printer;
// accepted, the print context takes the printer's settings.
#pragma once

class TwPrintSource;
struct TwPrintContextDescriptor;

void RunPrinterSetup(TwPrintSource& source, TwPrintContextDescriptor& context);

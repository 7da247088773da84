// ".rox:Print": fills the print context as every print does, then asks in
// the print dialog, whose options button runs the template dialog (which
// template, shown days, a from-to range or the selection). Accepted, the
// context takes the printer's settings and the range (a from-to range
// becomes the shown days; the selection is marked to be printed, with the
// event view's and the task browser's selections), and the chosen template
// prints. A cancelled dialog prints nothing and keeps what was written
// before it.
#pragma once

class TwPrintSource;
struct TwPrintContextDescriptor;

void RunPrint(TwPrintSource& source, TwPrintContextDescriptor& context);

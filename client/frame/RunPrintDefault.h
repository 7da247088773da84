// ".rox:PrintDefault": prints the window's view with the template of its
// name ("tasks" or the event view's mode name) without asking, after the
// print context took the window's configuration, shown dates, current weeks
// and the printer's settings. No usable printer: only the box of text 740.
// No template of the name: nothing is printed.
#pragma once

class TwPrintSource;
struct TwPrintContextDescriptor;

void RunPrintDefault(TwPrintSource& source, TwPrintContextDescriptor& context);

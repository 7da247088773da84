// Whether a printer can print: kept beside the printer so that its checks
// and their test hook stay apart from the job code.
#include <algorithm>

#include "platform/gui/printer.h"

namespace gui {

namespace {

bool unusable = false;  // GUI thread

}  // namespace

bool Printer::IsUsable() const {
    if (unusable) return false;
    const std::string name = GetName();
    if (name.empty()) return true;
    const std::vector<std::string> printers = GetSystemPrinters();
    return std::find(printers.begin(), printers.end(), name) != printers.end();
}

namespace test {

void SetPrintersUnusable(bool value) { unusable = value; }

}  // namespace test

}  // namespace gui

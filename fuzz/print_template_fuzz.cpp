// Print template files ("tw*.vor") from the user-writable template folders:
// reading never crashes, stays within its caps, and what a template writes
// reads back to the same template.
#include <cstdlib>
#include <string_view>

#include "client/frame/TwPrintTemplateInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TwPrintTemplateInfo info;
    if (!info.ReadText(text)) {
        if (!info.info.empty() || !info.title.IsEmpty()) std::abort();
        return 0;
    }
    if (info.info.size() > TwPrintTemplateInfo::kMaxInfoEntries) std::abort();
    (void)info.JoinedNames();
    // A carriage return inside a value becomes a space when written.
    if (text.find('\r') != std::string_view::npos) return 0;
    TwPrintTemplateInfo back;
    if (!back.ReadText(info.Write())) std::abort();
    if (back.title != info.title || back.info != info.info || back.printout != info.printout) std::abort();
    (void)TwPrintTemplateInfo::PathOfFileUrl(info.title);
    return 0;
}

/*
 * Collects the file names from all template folders, ticks off the standard ones and, at the first
 * gap, starts the creation macro through the hook registry. A template counts as present in
 * whichever folder it lies, but the macro gets just the last folder as its argument. The result
 * tells callers that their template list may be out of date.
 */
#include "client/frame/EnsurePrintTemplates.h"

#include <filesystem>
#include <string>
#include <vector>

#include "client/frame/MakeMacroUrl.h"
#include "client/frame/TwPrintTemplateList.h"
#include "client/session/TwHookRegistry.h"
#include "core/values/TwResId.h"
#include "platform/binding/any.h"
#include "platform/binding/property_set.h"
#include "platform/gui/modeless_box.h"

namespace {

constexpr uint16_t kCreatingText = 739;
constexpr uint32_t kCreatingStyle = 0x13b;

}  // namespace

bool EnsurePrintTemplates() {
    const std::vector<std::string> folders = TwPrintTemplateList::GetTemplateFolders();
    // Without a template folder nothing could be made.
    if (folders.empty()) return false;
    std::array<bool, kStandardPrintTemplates.size()> present{};
    for (const std::string& folder : folders) {
        for (const std::string& file : TwPrintTemplateList::ListTemplateFiles(folder)) {
            // The folder part is dropped, and the bare name must match exactly, case included.
            const std::string name = std::filesystem::path(file).filename().string();
            for (size_t i = 0; i < kStandardPrintTemplates.size(); ++i) {
                if (name == kStandardPrintTemplates[i]) present[i] = true;
            }
        }
    }
    for (const bool found : present) {
        if (found) continue;
        // A named local, so that the box stays up until LoadComponent has returned.
        const gui::ModelessBox box(kCreatingStyle, binding::Narrow(TwResId(kCreatingText).LoadUString()), kCreatingText);
        binding::Any referer;
        referer.SetString(binding::UString(u"private:explorer"));
        TwHookRegistry::Get().LoadComponent(
            MakeMacroUrl(u"macro://#SchedulePrinting.CreateTemplates.CreateScheduleTemplates(\"$(ARG1)\")",
                         {{u"$(ARG1)", binding::Wide(folders.back())}}),
            binding::UString(u"_blank"), 0, {binding::NamedValue{binding::UString(u"Referer"), referer}});
        // One run is enough however many templates are missing, so the loop ends here.
        return true;
    }
    return false;
}

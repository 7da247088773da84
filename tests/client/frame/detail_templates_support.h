// Print tests' templates: every standard template name in a share folder's
// "wizard" (so no creation runs), tw05.vor the events' detail template and
// tw10.vor the tasks', and a template printer that records the file names it
// is given.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "client/frame/EnsurePrintTemplates.h"
#include "client/frame/TwPrintTemplateInfo.h"
#include "client/session/TwHookRegistry.h"
#include "platform/gui/path_settings.h"
#include "tests/support/test_support.h"

namespace print_test {

// Makes share the share path; printed collects what the printer is given.
inline void UseDetailTemplates(test_support::TempFolder& share, std::vector<std::string>& printed) {
    gui::PathSettingsTable::Get().SetPath(gui::kPathShare, share.Text());
    std::filesystem::create_directories(share / "wizard");
    for (const std::string_view name : kStandardPrintTemplates) {
        TwPrintTemplateInfo info;
        info.title = binding::Wide(name);
        info.info = {binding::UString(name == "tw10.vor" ? u"task" : u"event"),
                     binding::UString(name == "tw05.vor"   ? u"detail-events,"
                                      : name == "tw10.vor" ? u"detail-tasks,"
                                                           : u"day,")};
        share.Write("wizard/" + std::string(name), info.Write());
    }
    TwHookRegistry::Get().SetTemplatePrinter(
        [&printed](const binding::UString& url, const binding::UString&, int32_t, const std::vector<binding::NamedValue>&) {
            const auto path = TwPrintTemplateInfo::PathOfFileUrl(url);
            printed.push_back(path ? std::filesystem::path(*path).filename().string() : "?");
        });
}

}  // namespace print_test

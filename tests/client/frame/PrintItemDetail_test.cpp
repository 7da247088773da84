#include "client/frame/PrintItemDetail.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/frame/EnsurePrintTemplates.h"
#include "client/frame/TwPrintTemplateInfo.h"
#include "client/options/TwPrintContextDescriptor.h"
#include "client/session/TwHookRegistry.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;

TEST(PrintItemDetail, TheDetailTemplateOfTheItemsKindPrintsTheSelection) {
    gui::test::Enable();
    CreateResourceManager();
    test_support::TempFolder share;
    ASSERT_TRUE(share.IsValid());
    gui::PathSettingsTable::Get().SetPath(gui::kPathShare, share.Text());
    std::filesystem::create_directories(share / "wizard");
    // Every standard name is there, so no creation runs; only two are
    // detail templates.
    for (const std::string_view name : kStandardPrintTemplates) {
        TwPrintTemplateInfo info;
        info.title = binding::Wide(name);
        info.info = {UString(name == "tw10.vor" ? u"task" : u"event"),
                     UString(name == "tw05.vor" ? u"detail-events," : name == "tw10.vor" ? u"detail-tasks," : u"day,")};
        share.Write("wizard/" + std::string(name), info.Write());
    }
    std::vector<std::string> printed;
    TwHookRegistry::Get().SetTemplatePrinter(
        [&](const UString& url, const UString&, int32_t, const std::vector<binding::NamedValue>&) {
            const auto path = TwPrintTemplateInfo::PathOfFileUrl(url);
            printed.push_back(path ? std::filesystem::path(*path).filename().string() : "?");
        });
    TwPrintContextDescriptor context;
    PrintItemDetail(context, UString(u"TwEvent"));
    EXPECT_EQ(context.PrintSelectedObjects, 1);
    PrintItemDetail(context, UString(u"TwTask"));
    EXPECT_EQ(printed, (std::vector<std::string>{"tw05.vor", "tw10.vor"}));
    // Without a detail template nothing is printed.
    share.Write("wizard/tw10.vor", "damaged");
    PrintItemDetail(context, UString(u"TwTask"));
    EXPECT_EQ(printed.size(), 2u);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    TwHookRegistry::Get().SetTemplatePrinter(nullptr);
    gui::PathSettingsTable::Get().Reset();
}

}  // namespace

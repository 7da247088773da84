/*
 * Checks when EnsurePrintTemplates starts the macro that creates the standard print templates. Two
 * temporary folders form the share path, and a macro runner that only records the address takes
 * the place of a real one. The first call finds one standard file missing and must start the macro
 * once; the test then writes that file itself, and the second call must start nothing.
 */
#include "client/frame/EnsurePrintTemplates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/session/TwHookRegistry.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;

TEST(EnsurePrintTemplates, AMissingStandardTemplateStartsTheCreationMacroForTheLastFolder) {
    gui::test::Enable();
    CreateResourceManager();
    test_support::TempFolder first;
    test_support::TempFolder second;
    ASSERT_TRUE(first.IsValid() && second.IsValid());
    gui::PathSettingsTable::Get().SetPath(gui::kPathShare, first.Text() + ";" + second.Text());
    std::filesystem::create_directories(first / "wizard");
    std::filesystem::create_directories(second / "wizard");
    std::vector<std::string> loads;
    TwHookRegistry::Get().SetMacroRunner(
        [&](const UString& address, const UString& target, int32_t flags, const std::vector<binding::NamedValue>& args) {
            UString referer;
            // A failed ASSERT leaves only this lambda. The address is then not recorded, and the
            // check of the number of loads fails as well.
            ASSERT_EQ(args.size(), 1u);
            EXPECT_EQ(args[0].name, UString(u"Referer"));
            EXPECT_TRUE(args[0].value.GetString(referer));
            EXPECT_EQ(referer, UString(u"private:explorer"));
            EXPECT_EQ(target, UString(u"_blank"));
            EXPECT_EQ(flags, 0);
            loads.push_back(binding::Narrow(address));
        });
    (void)gui::test::TakeMessageBoxLog();

    // Every standard name but tw05, spread over both folders.
    for (const std::string_view name : kStandardPrintTemplates) {
        // Names that sort before tw05.vor go to the first folder and later ones to the second, so
        // neither folder holds the full set. The content is no real template: only the file's
        // presence counts here.
        if (name == "tw05.vor") continue;
        (name < "tw05.vor" ? first : second).Write("wizard/" + std::string(name), "any");
    }
    EXPECT_TRUE(EnsurePrintTemplates());
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0], "macro://#SchedulePrinting.CreateTemplates.CreateScheduleTemplates(\"" + second.Text() +
                            "/wizard\")");
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, 739);
    EXPECT_EQ(boxes[0].style, 0x13bu);

    // All there: nothing runs. Files of other names do not count.
    second.Write("wizard/tw05.vor", "any");
    first.Write("wizard/tw06.vor", "any");
    EXPECT_FALSE(EnsurePrintTemplates());
    EXPECT_EQ(loads.size(), 1u);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    // The runner refers to locals of this test, so it has to leave the shared registry before they
    // go.
    TwHookRegistry::Get().SetMacroRunner(nullptr);
    gui::PathSettingsTable::Get().Reset();
}

}  // namespace

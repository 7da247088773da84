/*
 * Prints the details of one item and checks which template file its kind selects. The helper gets
 * the share folder and the list that collects the printed file names, so the order of the calls
 * can be read from that list.
 */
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
#include "tests/client/frame/detail_templates_support.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;

TEST(PrintItemDetail, TheDetailTemplateOfTheItemsKindPrintsTheSelection) {
    gui::test::Enable();
    CreateResourceManager();
    test_support::TempFolder share;
    ASSERT_TRUE(share.IsValid());
    std::vector<std::string> printed;
    print_test::UseDetailTemplates(share, printed);
    TwPrintContextDescriptor context;
    PrintItemDetail(context, UString(u"TwEvent"));
    // The context is set to print the selected objects by the call itself; the test never sets it.
    EXPECT_EQ(context.PrintSelectedObjects, 1);
    PrintItemDetail(context, UString(u"TwTask"));
    EXPECT_EQ(printed, (std::vector<std::string>{"tw05.vor", "tw10.vor"}));
    // Without a detail template nothing is printed.
    share.Write("wizard/tw10.vor", "damaged");
    // The event template is still intact but does not step in for the damaged one: the list stays
    // at two names, and no message box appears.
    PrintItemDetail(context, UString(u"TwTask"));
    EXPECT_EQ(printed.size(), 2u);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    TwHookRegistry::Get().SetTemplatePrinter(nullptr);
    gui::PathSettingsTable::Get().Reset();
}

}  // namespace

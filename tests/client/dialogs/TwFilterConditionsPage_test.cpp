// The simple conditions page of the filter dialogs: the one-line-per-
// condition description, and what the controls store into a filter.
#include "client/dialogs/TwFilterConditionsPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/dialogs/TwEventFilterConditionsPage.h"
#include "client/dialogs/TwFilterPropertyTable.h"
#include "client/dialogs/TwTaskFilterConditionsPage.h"
#include "client/forms/FmxControl.h"
#include "client/forms/TwControlFactory.h"
#include "client/forms/TwFormDialog.h"
#include "client/options/TwEventFilterOptions.h"
#include "client/options/TwTaskFilterOptions.h"
#include "option_sets_fixture.h"
#include "platform/gui/dialog.h"
#include "platform/gui/list_box.h"
#include "platform/gui/test_hooks.h"

namespace {

using binding::UString;
using Page = TwFilterConditionsPage;

// Copies the entries from top to bottom, so a whole description can be compared in one expectation
// that also checks its length and order.
std::vector<std::string> Lines(const gui::ListBox& list) {
    std::vector<std::string> lines;
    for (uint16_t i = 0; i < list.GetEntryCount(); ++i) lines.push_back(list.GetEntry(i));
    return lines;
}

class TwFilterConditionsPageTest : public dialogs_test::OptionSetsFixture {
protected:
    // Has to be declared before list: members are initialised in order of declaration, and the
    // list box is created inside this dialog's window.
    gui::Dialog host{gui::Window(), 0};
    gui::ListBox list = gui::ListBox::Create(host.GetWindow(), 0);
};

TEST_F(TwFilterConditionsPageTest, DescribesOneLinePerCondition) {
    // The flag selects the property set: false for tasks, true for events. Each page below is
    // given the table of its own kind.
    const TwFilterPropertyTable tasks(false);
    const TwFilterPropertyTable events(true);
    // Comes before every line but the first, so a description of one condition never has it.
    const std::string conjunction = Page::Text(Page::kConjunctionText) + " ";
    // The expected lines are built from the same text functions as the page's. If the texts failed
    // to load, both sides could be empty and agree, so two of them are checked first.
    ASSERT_EQ(Page::CodeText(u"Priority", 2), "High");  // the texts are there at all
    ASSERT_FALSE(Page::Text(Page::kTitleText).empty());
    const struct {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing. Each one fills fresh
        // options, so no condition carries over from one case to the next.
        void (*fill)(TwTaskFilterOptions&);
        std::vector<std::string> lines;  // the task page's; the event page stops before status
        // How many of the leading lines the event page shows as well. With title, status and
        // participation set, the task page has three lines and the event page only the first.
        size_t eventLines;
    } cases[] = {
        {"categories", [](TwTaskFilterOptions& o) { o.Categories = u"a, b"; },
         {Page::Text(Page::kCategoriesText) + "a, b"}, 1},
        {"one category", [](TwTaskFilterOptions& o) { o.Categories = u"a"; }, {Page::Text(Page::kCategoryText) + "a"}, 1},
        {"title and priority",
         [](TwTaskFilterOptions& o) {
             // Title and priority are known to both pages, so both lines are expected from each.
             // The second starts with the conjunction, and code 2 reads "High".
             o.Title = u"x";
             o.Priority.Set(2);
         },
         {Page::Text(Page::kTitleText) + "\"x\"", conjunction + Page::Text(Page::kPriorityText) + Page::CodeText(u"Priority", 2)},
         2},
        {"date range",
         [](TwTaskFilterOptions& o) {
             // Operator 16 reads as "this week". It needs no date after it, yet the line keeps the
             // blank at its end, which the comparison includes.
             o.DateProperty.Set(UString(u"DueDate"));
             o.DateOperator = 16;
         },
         {tasks.LabelOf(u"DueDate") + " this week "}, 1},
        {"status and me",
         [](TwTaskFilterOptions& o) {
             // The last two conditions belong to tasks alone. Participation is a line of fixed
             // text, with no value after it.
             o.Title = u"t";
             o.Status.Set(3);
             o.MeParticipates = 1;
         },
         {Page::Text(Page::kTitleText) + "\"t\"",
          conjunction + Page::Text(TwTaskFilterConditionsPage::kStatusText) + Page::CodeText(u"TaskState", 3),
          conjunction + Page::Text(TwTaskFilterConditionsPage::kMeParticipatesText)},
         1},
        {"status only", [](TwTaskFilterOptions& o) { o.Status.Set(1); },
         {Page::Text(TwTaskFilterConditionsPage::kStatusText) + Page::CodeText(u"TaskState", 1)}, 0},
        {"nothing", [](TwTaskFilterOptions&) {}, {}, 0},
    };
    // Both pages and all cases write into the same list box, so the comparisons also prove that
    // Describe clears the old lines. For "status only" the event page has to empty the list the
    // task page has just filled.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwTaskFilterOptions options;
        c.fill(options);
        TwTaskFilterConditionsPage taskPage(tasks);
        taskPage.Describe(&options, &list);
        EXPECT_EQ(Lines(list), c.lines);
        // The event page never describes the task's own members.
        TwEventFilterConditionsPage eventPage(events);
        eventPage.Describe(&options, &list);
        // The expected date line takes its label from the task table, so only the task page is
        // held to it. The std::string makes this a comparison of text, not of pointers.
        if (c.name != std::string("date range")) {
            EXPECT_EQ(Lines(list), std::vector<std::string>(c.lines.begin(), c.lines.begin() + c.eventLines));
        }
    }
    TwTaskFilterConditionsPage page(tasks);
    page.Describe(nullptr, &list);  // nothing to describe: untouched
}

TEST_F(TwFilterConditionsPageTest, ControlsStoreOnlyWhatChanged) {
    const TwFilterPropertyTable table(true);
    TwFormDialog form(gui::Window(), TwResId(315), nullptr);
    // Creates the controls' windows before the page is bound and loaded, since the test sets and
    // reads the controls through them.
    form.GetTopControl().CreateWindows();
    FmxControl* pageControl = form.GetControlList().Find(UString(u"!TabPage_Filter2_Events"), nullptr);
    ASSERT_NE(pageControl, nullptr);
    TwEventFilterConditionsPage page(table);
    page.Bind(pageControl);
    page.Enable(true);

    TwEventFilterOptions options;
    options.Categories = u"old";
    options.DateProperty.Set(UString(u"StartDate"));
    options.DateOperator = 2;
    page.Load(&options);
    // Store returns whether it changed the options. Straight after Load the controls match them,
    // so a true here would mean that loading alone counts as an edit.
    EXPECT_FALSE(page.Store(&options));  // unchanged controls

    const gui::Window root = form.GetWindow();
    ASSERT_EQ(gui::test::SetByName(root, "!Categories", "a, b"), "");
    FmxControl* defaults = form.GetControlList().Find(UString(u"!DefaultCategories"), nullptr);
    // The default category follows the typed categories before any store: "a, b" offers its first
    // name.
    EXPECT_EQ(defaults->GetWindow(true).GetText(), "a");
    ASSERT_EQ(gui::test::SetByName(root, "!FilterPage2_DateMembers", ""), "");
    ASSERT_EQ(gui::test::SetByName(root, "!FilterPage2_CheckPriority", "1"), "");
    EXPECT_TRUE(page.Store(&options));
    EXPECT_EQ(options.Categories, UString(u"a, b"));
    EXPECT_EQ(options.DefaultCategory, UString(u"a"));
    EXPECT_FALSE(options.DateProperty.IsSet());
    ASSERT_TRUE(options.Priority.IsSet());  // the list's first entry
    // Ticking the priority box without choosing a value stores the list's first entry. The
    // expected code is found by turning code 1 into its text and back, the way from a shown text
    // to a code.
    EXPECT_EQ(*options.Priority.Get(), Page::CodeFromText(u"Priority", Page::CodeText(u"Priority", 1)));
    // The options now hold what the controls show, so a second store finds nothing to change.
    EXPECT_FALSE(page.Store(&options));
}

}  // namespace

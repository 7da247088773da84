// The condition editor of the filter dialogs: which operators fit a
// property, how a condition reads, and what adding and removing do.
#include "client/dialogs/TwFilterDetailsPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/dialogs/TwFilterCodeTable.h"
#include "client/dialogs/TwFilterConditionsPage.h"
#include "client/dialogs/TwFilterPropertyTable.h"
#include "client/forms/FmxControl.h"
#include "client/forms/TwControlFactory.h"
#include "client/forms/TwFormDialog.h"
#include "client/options/TwEventFilterOptions.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwValueHolder.h"
#include "option_sets_fixture.h"
#include "platform/gui/list_box.h"
#include "platform/gui/message_box.h"
#include "platform/gui/test_hooks.h"

namespace {

using binding::UString;

// Expected texts are read by id through the conditions page, so a reworded resource changes both
// sides of a comparison.
std::string Text(uint16_t id) {
    return TwFilterConditionsPage::Text(id);
}

TwPropertyQuery Term(const char16_t* name, uint16_t op) {
    TwPropertyQuery term;
    term.PropertyName = name;
    term.Operator = op;
    return term;
}

class TwFilterDetailsPageTest : public dialogs_test::OptionSetsFixture {
protected:
    // Windows are created before the page is bound to its tab page, so the controls that List and
    // Enabled look up afterwards already stand behind the names the tests use.
    void SetUp() override {
        OptionSetsFixture::SetUp();
        form.GetTopControl().CreateWindows();
        page.Bind(form.GetControlList().Find(UString(TwFilterPages_kDetails), nullptr));
        page.Enable(true);
    }
    // A name without a control gives a list over an empty window instead of a null dereference
    // here.
    gui::ListBox List(const char16_t* name) {
        FmxControl* control = form.GetControlList().Find(UString(name), nullptr);
        return gui::ListBox::From(control != nullptr ? control->GetWindow(true) : gui::Window());
    }
    // The name must belong to a control of the form, as the result of the lookup is used directly.
    bool Enabled(const char16_t* name) {
        return form.GetControlList().Find(UString(name), nullptr)->GetWindow(true).IsEnabled();
    }
    // Lines keep the order of the list, so comparing two results also compares their order.
    std::vector<std::string> Lines(const char16_t* name) {
        std::vector<std::string> lines;
        gui::ListBox list = List(name);
        for (uint16_t i = 0; i < list.GetEntryCount(); ++i) lines.push_back(list.GetEntry(i));
        return lines;
    }

    static constexpr char16_t TwFilterPages_kDetails[] = u"!TabPage_Filter_Details";
    // The flag picks the item class: true for event properties, false for task properties. Members
    // are initialized in the order they are declared, so this table has to stay above page, whose
    // constructor takes it.
    const TwFilterPropertyTable events{true};
    const TwFilterPropertyTable tasks{false};
    TwFormDialog form{gui::Window(), TwResId(315), nullptr};
    // Declared after form, so it is destroyed before the form whose control it was bound to in
    // SetUp.
    TwFilterDetailsPage page{events, gui::Window()};
    const TwFilterCodeTable operators{TwFilterCodeTable::kOperators};
};

TEST_F(TwFilterDetailsPageTest, OperatorsFitThePropertysType) {
    // Bit 0x4000 marks a negated operator: 0x4008 is the negation of 0x0008. Title takes four
    // kinds and their negations, eight codes in all. Of StartDate's five kinds, 0x0020 and 0x0040
    // have no negated form, and DayEvent gets a single code, since negating it is not offered.
    const struct {
        const char16_t* property;
        std::set<uint16_t> codes;
    } cases[] = {
        {u"Title", {0x0001, 0x0002, 0x0008, 0x0010, 0x4001, 0x4002, 0x4008, 0x4010}},
        {u"StartDate", {0x0001, 0x0002, 0x0010, 0x0020, 0x0040, 0x4001, 0x4002, 0x4010}},
        {u"DayEvent", {0x0002}},
        {u"BusyType", {0x0002, 0x4002}},
        {u"Priority", {0x0001, 0x0002, 0x0010, 0x4001, 0x4002, 0x4010}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(binding::Narrow(UString(c.property)));
        // The same page serves each case, so filling has to replace the earlier lines. A leftover
        // 0x0008 from Title would break the comparison for StartDate.
        page.FillOperators(events.FindByName(c.property));
        std::set<uint16_t> codes;
        std::vector<std::pair<int, bool>> kinds;  // as listed: the kind, then whether negated
        for (const std::string& line : Lines(u"!FilterAdvancedConditionOperatorList")) {
            // The list shows texts, so the code is found by looking the line up in the operator
            // table. The assertion stops the test before a null entry is read.
            const TwFilterCodeTable::Entry* entry = operators.FindText(line);
            ASSERT_NE(entry, nullptr) << line;
            codes.insert(entry->Code);
            // The set above loses the order, so it is kept here as pairs. 0x0008 becomes (8,
            // false) and 0x4008 becomes (8, true), and false sorts before true. The order 0x0008,
            // 0x4008, 0x0010 therefore passes, while all plain operators followed by all negated
            // ones would fail.
            kinds.emplace_back(entry->Code & 0x0FFF, (entry->Code & 0x4000) != 0);
        }
        EXPECT_EQ(codes, c.codes);
        // Listed by kind, an operator's negation right behind it.
        EXPECT_TRUE(std::is_sorted(kinds.begin(), kinds.end()));
        EXPECT_EQ(List(u"!FilterAdvancedConditionOperatorList").GetSelectEntryPos(), 0);
    }
}

TEST_F(TwFilterDetailsPageTest, ConditionTextReadsLikeTheCondition) {
    // The expected line is label, operator text and value with a space between them. Label and
    // operator come from the tables, while the value part is spelled out in most cases.
    const std::string title = events.LabelOf(u"Title") + " ";
    // The code must be in the table, as the entry is read without a check. Flag bits are left out
    // of the lookup: a term with 0x2008 is expected to read with the text of 0x0008.
    auto opText = [this](uint16_t code) { return operators.FindCode(code)->Text + " "; };
    // Bit 0x2000 means that case is ignored, which adds nothing to the text. The next term lacks
    // that bit and has 0x1000 for a regular expression instead, so both remarks are expected after
    // its value.
    TwPropertyQuery plain = Term(u"Title", 0x0008 | 0x2000);
    InsertUString(plain.Value, u"x");
    TwPropertyQuery both = Term(u"Title", 0x0008 | 0x1000);
    InsertUString(both.Value, u"x");
    TwPropertyQuery week = Term(u"StartDate", 0x0040);
    const int32_t seven = 7;
    // A date property can hold a plain integer: with operator 0x0040 the 7 counts days and reads
    // "7 days" instead of a date.
    week.Value.SetValue(&seven, GetInt32Type());
    TwPropertyQuery overdue = Term(u"DueDate", 0x0020);
    InsertUInt16(overdue.Value, 0);
    TwPropertyQuery notIn = Term(u"BusyType", 0x0002);
    InsertUInt16(notIn.Value, 4);
    TwPropertyQuery wide = Term(u"BusyType", 0x0002);
    InsertUInt32(wide.Value, 4);  // read as the code it fits
    TwPropertyQuery huge = Term(u"BusyType", 0x0002);
    // 70000 does not fit 16 bits. Cut down to them it would become 4464, a different number, so
    // the text has to show the full value instead of looking up a code.
    InsertUInt32(huge.Value, 70000);
    TwPropertyQuery allDay = Term(u"DayEvent", 0x0002);
    InsertBool(allDay.Value, true);

    // The cases refer to the tables and terms without copying them, so both must outlive the loop
    // below.
    const struct {
        const char* name;
        const TwFilterPropertyTable& table;
        const TwPropertyQuery& term;
        std::string text;
    } cases[] = {
        {"ignoring case", events, plain, title + opText(0x0008) + "\"x\""},
        {"case and pattern", events, both,
         title + opText(0x0008) + "\"x\" " + Text(TwFilterDetailsPage::kCaseSensitiveText) + " " +
             Text(TwFilterDetailsPage::kRegularExpressionText)},
        {"days back", events, week, events.LabelOf(u"StartDate") + " " + opText(0x0040) + "7 days"},
        {"overdue", tasks, overdue, tasks.LabelOf(u"DueDate") + " " + opText(0x0020) + "0 " + Text(616)},
        {"coded number", events, notIn, events.LabelOf(u"BusyType") + " " + opText(0x0002) + "Out of office"},
        {"wide coded number", events, wide, events.LabelOf(u"BusyType") + " " + opText(0x0002) + "Out of office"},
        {"too wide for a code", events, huge, events.LabelOf(u"BusyType") + " " + opText(0x0002) + "70000"},
        {"yes", events, allDay, events.LabelOf(u"DayEvent") + " " + opText(0x0002) + "Yes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A page takes its property table when constructed, so a new one is made for each case. It
        // is never bound to a form: ConditionText has to work without any controls.
        TwFilterDetailsPage reader(c.table, gui::Window());
        EXPECT_EQ(reader.ConditionText(c.term), c.text);
    }
}

TEST_F(TwFilterDetailsPageTest, BuildingAddingAndRemovingConditions) {
    const gui::Window root = form.GetWindow();
    (void)gui::test::TakeMessageBoxLog();
    TwEventFilterOptions options;
    page.Load(&options);
    EXPECT_TRUE(page.ConfirmPendingCondition());  // nothing built
    const std::string title = binding::Narrow(events.FindByName(u"Title")->Label);
    for (const char* value : {"a", "b", "c"}) {
        // An empty result means that the value was set; otherwise the returned text shows up in
        // the failure.
        ASSERT_EQ(gui::test::SetByName(root, "!FilterAdvancedConditionPropertyList", title), "");
        ASSERT_EQ(gui::test::SetByName(root, "!Switch_TextEdit", value), "");
        // Add is enabled once a property and a value are there, and the press disables it again.
        // That is why each round starts by choosing the property anew.
        EXPECT_TRUE(Enabled(u"!FilterCondition_Add"));
        ASSERT_TRUE(gui::test::PressByName(root, "!FilterCondition_Add"));
        EXPECT_FALSE(Enabled(u"!FilterCondition_Add"));
    }
    const std::string conjunction = Text(TwFilterConditionsPage::kConjunctionText) + " ";
    const std::vector<std::string> lines = Lines(u"!FilterAdvancedConditionList");
    ASSERT_EQ(lines.size(), 3u);
    // The first line is the bare condition text; a later one has the conjunction in front.
    // ConditionText itself never adds it, so the list has to.
    EXPECT_EQ(lines[0], page.ConditionText(*page.GetConditions().At(0)));
    EXPECT_EQ(lines[1], conjunction + page.ConditionText(*page.GetConditions().At(1)));
    EXPECT_NE(page.GetConditions().At(0)->Operator & 0x2000, 0);  // the case box was not checked

    // Removing the first line strips the conjunction from the new first one.
    List(u"!FilterAdvancedConditionList").SetNoSelection();
    page.RemoveCondition();  // no line selected: nothing goes
    EXPECT_EQ(page.GetConditions().Count(), 3);
    // The line is selected by its text, which works because the three values differ.
    ASSERT_EQ(gui::test::SetByName(root, "!FilterAdvancedConditionList", lines[0]), "");
    ASSERT_TRUE(gui::test::PressByName(root, "!FilterCondition_Remove"));
    EXPECT_EQ(Lines(u"!FilterAdvancedConditionList"),
              (std::vector<std::string>{lines[1].substr(conjunction.size()), lines[2]}));
    // The result tells whether the options changed: two conditions go into empty options and give
    // true, and storing the same two again gives false.
    EXPECT_TRUE(page.Store(&options));
    EXPECT_EQ(options.Conditions.Count(), 2);
    EXPECT_FALSE(page.Store(&options));

    // The last one removed leaves the editor showing it; leaving asks nothing.
    for (int i = 0; i < 2; ++i) {
        // The list is read anew in each round, since the second line loses its conjunction once
        // the first is gone and its old text would no longer be found.
        ASSERT_EQ(gui::test::SetByName(root, "!FilterAdvancedConditionList", Lines(u"!FilterAdvancedConditionList")[0]),
                  "");
        ASSERT_TRUE(gui::test::PressByName(root, "!FilterCondition_Remove"));
    }
    EXPECT_TRUE(Lines(u"!FilterAdvancedConditionList").empty());
    // Unlike after a press on Add, the button is enabled here, because the removed condition is
    // back in the editor and could be added again.
    EXPECT_TRUE(Enabled(u"!FilterCondition_Add"));
    EXPECT_TRUE(page.ConfirmPendingCondition());
    // The empty log proves that the true result came without a question.
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    // Choosing a property again brings the question back: cancel stays.
    const std::string description = binding::Narrow(events.FindByName(u"Description")->Label);
    ASSERT_EQ(gui::test::SetByName(root, "!FilterAdvancedConditionPropertyList", description), "");
    ASSERT_EQ(gui::test::SetByName(root, "!Switch_TextEdit", "d"), "");
    // Answers are given before the call that asks, because the message box is answered while
    // ConfirmPendingCondition runs.
    gui::test::AnswerMessageBox(gui::kAnswerCancel);
    EXPECT_FALSE(page.ConfirmPendingCondition());
    gui::test::AnswerMessageBox(gui::kAnswerYes);
    EXPECT_TRUE(page.ConfirmPendingCondition());
    // All three conditions were removed before, so the one counted here is the pending condition
    // that the yes answer added. Cancel added none.
    EXPECT_EQ(page.GetConditions().Count(), 1);
    const auto asked = gui::test::TakeMessageBoxLog();
    // One question for each of the two calls; the size is asserted before the first record is
    // read.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].resId, TwFilterDetailsPage::kPendingConditionText);
}

}  // namespace

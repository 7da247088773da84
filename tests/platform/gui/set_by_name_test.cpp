// Every control kind takes a value through its own operations and through
// the test hook that stands in for the user; a value the control refuses
// fails the step and leaves the control as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/gui/check_box.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/date_field.h"
#include "platform/gui/dialog.h"
#include "platform/gui/list_box.h"
#include "platform/gui/numeric_field.h"
#include "platform/gui/radio_button.h"
#include "platform/gui/scroll_bar.h"
#include "platform/gui/tab_control.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/time_field.h"
#include "platform/gui/tool_box.h"
#include "platform/gui/window.h"

namespace {

using gui::Window;

// Runs one table of control kinds through gui::test::SetByName, which finds a control by name
// below a window and gives it a value as text. Each table row makes a control with a first value
// and knows how to read it back as text, so the tests can compare all kinds alike. The first test
// checks values that are taken, the second values that are refused, and the third a refusal inside
// a scripted dialog. Controls must be named before the hook can find them, and the fixture's top
// window is their parent in the first two tests.
class SetByNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        top_ = Window::Create(gui::WindowKind::kTop, Window(), 0);
    }
    void TearDown() override { top_.Destroy(); }

    Window top_;
};

// One kind of control with its values as text. make returns a plain Window, and read turns it back
// into the typed control with From() where needed, so the tests need not know the type. The name
// is not set by make; the tests do that.
struct ControlCase {
    const char* name;
    std::function<Window(const Window& parent)> make;  // with a first value set through its operations
    std::string first;                                 // how that value reads back
    std::string hooked;                                // given through the hook
    std::string second;                                // how it reads back
    std::function<std::string(const Window&)> read;
};

// Selects the middle entry, so that the hook's "High" is a change from both the first entry and
// the current one.
Window MakeList(const Window& parent) {
    gui::ListBox list = gui::ListBox::Create(parent, 0);
    for (const char* entry : {"Low", "Normal", "High"}) list.InsertEntry(entry);
    list.SelectEntry("Normal");
    return list;
}

Window MakeTabs(const Window& parent) {
    gui::TabControl tabs = gui::TabControl::Create(parent, 0);
    // EXPECT_TRUE is used because the ASSERT macros return without a value, which a function
    // returning a Window cannot do.
    for (uint16_t id : {1, 2, 3}) EXPECT_TRUE(tabs.InsertPage(id, "Page " + std::to_string(id)));
    tabs.SetCurPageId(2);
    return tabs;
}

// The lambdas are stored before any test runs, but create windows only when a test calls make with
// a parent. The "long" row ends at 0xFFFF characters, the longest text shown to be taken: one more
// is refused in the second test.
const ControlCase kCases[] = {
    {"edit", [](const Window& p) { auto w = Window::Create(gui::WindowKind::kEdit, p, 0); w.SetText("Budget"); return w; },
     "Budget", "Review", "Review", [](const Window& w) { return w.GetText(); }},
    {"long", [](const Window& p) { auto w = Window::Create(gui::WindowKind::kEdit, p, 0); w.SetText(std::string(40000, 'a')); return w; },
     std::string(40000, 'a'), std::string(0xFFFF, 'b'), std::string(0xFFFF, 'b'), [](const Window& w) { return w.GetText(); }},
    {"notes",
     [](const Window& p) { auto w = Window::Create(gui::WindowKind::kMultiLineEdit, p, 0); w.SetText("a\nb"); return w; },
     "a\nb", "one\ntwo\n", "one\ntwo\n", [](const Window& w) { return w.GetText(); }},
    {"count", [](const Window& p) { auto f = gui::NumericField::Create(p, 0); EXPECT_TRUE(f.SetValue(42)); return Window(f); },
     "42", "-7", "-7", [](const Window& w) { return std::to_string(gui::NumericField::From(w).GetValue()); }},
    {"day",
     [](const Window& p) { auto f = gui::DateField::Create(p, 0); EXPECT_TRUE(f.SetDate(tools::Date(20261212))); return Window(f); },
     "20261212", "20270228", "20270228",
     [](const Window& w) { return std::to_string(gui::DateField::From(w).GetDate().GetDate()); }},
    {"at",
     [](const Window& p) { auto f = gui::TimeField::Create(p, 0); EXPECT_TRUE(f.SetTime(tools::Time(9300050))); return Window(f); },
     "9300050", "14150000", "14150000",
     [](const Window& w) { return std::to_string(gui::TimeField::From(w).GetTime().GetTime()); }},
    {"private", [](const Window& p) { auto b = gui::CheckBox::Create(p, 0); b.SetChecked(true); return Window(b); }, "1",
     "0", "0", [](const Window& w) { return std::to_string(gui::CheckBox::From(w).GetState()); }},
    {"busy", [](const Window& p) { return Window(gui::RadioButton::Create(p, gui::kStyleGroupStart)); }, "0", "1", "1",
     [](const Window& w) { return std::string(gui::RadioButton::From(w).IsChecked() ? "1" : "0"); }},
    {"priority", MakeList, "Normal", "High", "High", [](const Window& w) { return gui::ListBox::From(w).GetSelectEntry(); }},
    {"categories",
     [](const Window& p) {
         auto c = gui::ComboBox::Create(p, 0);
         c.InsertEntry("Work");
         // The text need not be an entry. "Home" is not in the list, nor is the hook's
         // "Work,Travel", which is kept as one text, comma included.
         c.SetText("Home");
         return Window(c);
     },
     "Home", "Work,Travel", "Work,Travel", [](const Window& w) { return w.GetText(); }},
    {"pages", MakeTabs, "2", "3", "3", [](const Window& w) { return std::to_string(gui::TabControl::From(w).GetCurPageId()); }},
    {"tools",
     [](const Window& p) {
         // Nothing has been chosen yet, so the current item reads as 0; the hook then names an
         // item by its id.
         auto t = gui::ToolBox::Create(p, 0);
         EXPECT_TRUE(t.InsertItem(1, "Day"));
         EXPECT_TRUE(t.InsertItem(2, "Week"));
         return Window(t);
     },
     "0", "2", "2", [](const Window& w) { return std::to_string(gui::ToolBox::From(w).GetCurItemId()); }},
    {"scroll",
     [](const Window& p) {
         auto s = gui::ScrollBar::Create(p, gui::kStyleVertical);
         s.SetRange(0, 300);
         // The thumb can go no further than 300 less 100, that is 200, so the hook's 150 is within
         // reach.
         s.SetVisibleSize(100);
         s.SetThumbPos(10);
         return Window(s);
     },
     "10", "150", "150", [](const Window& w) { return std::to_string(gui::ScrollBar::From(w).GetThumbPos()); }},
};

TEST_F(SetByNameTest, EachControlKindReadsBackWhatItsOperationsAndTheHookGave) {
    for (const ControlCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Window control = c.make(top_);
        ASSERT_FALSE(control.IsEmpty());
        control.SetName(c.name);
        EXPECT_EQ(c.read(control), c.first);
        // The hook returns the fault as text; an empty string means the value was taken.
        EXPECT_EQ(gui::test::SetByName(top_, c.name, c.hooked), "");
        EXPECT_EQ(c.read(control), c.second);
    }
}

TEST_F(SetByNameTest, RefusedValuesFailTheStepAndLeaveTheControl) {
    // One character more than the "long" row gives. The table below keeps only a pointer into this
    // string, so it must outlive the table.
    const std::string kTooLong(0x10000, 'x');  // an edit would cut it
    // The returned handles are dropped; the windows stay with top_ and are found again by name.
    for (const ControlCase& c : kCases) c.make(top_).SetName(c.name);
    Window disabled = Window::Create(gui::WindowKind::kEdit, top_, 0);
    disabled.SetName("locked");
    disabled.SetText("kept");
    // Comes after the text is set, so that "kept" is in place when the hook is refused.
    disabled.Enable(false);
    // Each value fails for its own reason: trailing letters, a number too large, a day or time
    // that does not exist, an entry, page or item that was never inserted, or text where a number
    // is needed. "busy" refuses "0" because a radio button is not cleared by the user directly.
    const struct {
        const char* name;
        const char* value;
    } kRefused[] = {
        {"count", "12abc"},      {"count", "99999999999"}, {"day", "20260231"}, {"day", "2026"},
        {"at", "25000000"},      {"at", "12:61"},          {"private", "2"},    {"busy", "0"},
        {"priority", "Urgent"},  {"pages", "9"},           {"pages", "x"},      {"tools", "7"},
        {"scroll", "up"},        {"locked", "changed"},    {"day", ""},         {"edit", kTooLong.c_str()},
    };
    for (const auto& r : kRefused) {
        SCOPED_TRACE(std::string(r.name) + "=" + r.value);
        Window control = top_.FindChild(r.name);
        // Stays null for "locked", which has no row in kCases and is read by its plain text
        // instead.
        const ControlCase* c = nullptr;
        for (const ControlCase& k : kCases) {
            if (std::string(k.name) == r.name) c = &k;
        }
        const std::string before = c != nullptr ? c->read(control) : control.GetText();
        const std::string fault = gui::test::SetByName(top_, r.name, r.value);
        EXPECT_NE(fault, "");
        // Searching for an empty string succeeds at position 0 in any text, so the check would
        // fail for the empty value.
        if (*r.value != '\0') {
            EXPECT_EQ(fault.find(r.value), std::string::npos);  // never quoted
        }
        EXPECT_EQ(c != nullptr ? c->read(control) : control.GetText(), before);
    }
    EXPECT_EQ(gui::test::SetByName(top_, "nowhere", "1"), "no control named 'nowhere'");
}

TEST_F(SetByNameTest, AScriptedDialogStepThatIsRefusedEndsTheDialog) {
    gui::Dialog dialog(Window(), 0);
    dialog.GetWindow().SetText("Event");
    gui::NumericField field = gui::NumericField::Create(dialog.GetWindow(), 0);
    field.SetName("count");
    field.SetMin(0);
    field.SetMax(10);
    // With the button present, the result 0 below comes from the refused step and not from a
    // missing button.
    Window::Create(gui::WindowKind::kOkButton, dialog.GetWindow(), 0);
    // Empties the log, so that the entries counted below belong to this dialog alone.
    gui::test::TakeDialogLog();
    gui::test::ScriptDialog({"count=11", "!Ok"});
    // 11 is one above the maximum. The refusal ends the dialog with the result of a cancel, so
    // "!Ok" does not accept it.
    EXPECT_EQ(dialog.Execute(), 0);
    const auto log = gui::test::TakeDialogLog();
    // An ASSERT, because log[0] is read next and must exist.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].outcome, "control 'count' refused the value");
    EXPECT_TRUE(field.IsEmpty());
}

}  // namespace

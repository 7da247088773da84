// The choice controls: check boxes and radio buttons with their dependents,
// radio groups on one code, and list and combo boxes mapping entries to
// stored values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/forms/FmxCheckBoxControl.h"
#include "client/forms/FmxComboBoxControl.h"
#include "client/forms/FmxFormServices.h"
#include "client/forms/FmxListBoxControl.h"
#include "client/forms/FmxRadioButtonControl.h"
#include "client/forms/FmxValueBinding.h"
#include "platform/gui/check_box.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/list_box.h"
#include "platform/gui/radio_button.h"
#include "tests/client/forms/form_test_support.h"

namespace {

using namespace form_test;

// Builds the hex text of one leaf record. The map own holds the fields of the control's kind and
// control those in the part that carries the name, such as the list of dependents under 0x0800.
// The keys of own mean something different for each type: 0x0001 is a label for a radio button
// (415) but the list of entry texts for a list box (417).
std::string Leaf(uint16_t type, std::string_view name, const std::map<uint16_t, std::string>& own = {},
                 std::map<uint16_t, std::string> control = {}) {
    return Hex(Record(type, Named(name, std::move(control)) + Part(own)));
}

// A radio button that stands for a code: value is what it stores when it is the checked one. Left
// without the 0x0008 field, a radio button stores its state instead, as a test below shows.
std::string Radio(std::string_view name, const char* label, uint16_t value) {
    return Leaf(415, name, {{0x0001, Text(label)}, {0x0008, Word(value)}});
}

using FmxChoiceControlsTest = LeafTest;

// Display texts "Low" and "High" for the codes 1 and 2, and for the stored
// strings "l" and "h".
class PriorityTexts : public FmxFormServices {
public:
    uint16_t LookupHelpId(const binding::UString&) override { return 0; }
    uint16_t GetFirstWeekDay() override { return 1; }
    // Both properties of the test get the same two texts, since the arguments that tell them apart
    // are ignored.
    void GetPropertyValueTexts(std::vector<binding::UString>& out, const DataView&, const binding::UString&,
                               const binding::UString&, const binding::UString&) override {
        out = {u"Low", u"High"};
    }
    void GetPropertyCodeText(binding::UString& out, const DataView&, const binding::UString&,
                             const binding::UString&, uint16_t code) override {
        out = code == 1 ? u"Low" : code == 2 ? u"High" : u"";
    }
    // Turns a chosen text back into its code when values are stored; 0xFFFF answers a text that
    // has no code.
    uint16_t GetPropertyCodeFromText(const DataView&, const binding::UString&, const binding::UString&,
                                     const binding::UString& text) override {
        return text == binding::UString(u"Low") ? 1 : text == binding::UString(u"High") ? 2 : 0xFFFF;
    }
    // The string counterpart of the code lookup: "h" reads as "High", and every other value as
    // "Low".
    void GetPropertyValueText(binding::UString& out, const DataView&, const binding::UString&,
                              const binding::UString&, const TwValueHolder& value, const binding::UString&) override {
        out = StrOf(value) == "h" ? u"High" : u"Low";
    }
    void GetPropertyValueFromText(TwValueHolder& out, const DataView&, const binding::UString&,
                                  const binding::UString&, const binding::UString& text,
                                  const binding::UString&) override {
        out = UStr(text == binding::UString(u"High") ? "h" : "l");
    }
};

// Neither list box brings entries or values in its record, so the installed services supply them.
// Priority travels by code, 2 to "High" on loading and "Low" to 1 on storing; Level travels by
// string, "h" to "High" and "Low" to "l".
TEST_F(FmxChoiceControlsTest, ListBoxWithoutListsShowsTheTranslatorsTexts) {
    PriorityTexts texts;
    // Installed before the page is built, so the services are there from the controls' creation
    // on.
    FmxFormServices::Install(&texts);
    DataObject data{{u"Priority", GetUInt16Type()}, {u"Level", GetUStringType()}};
    data.Set(u"Priority", UInt16(2));
    data.Set(u"Level", UStr("h"));
    PageHarness page({Leaf(417, "Priority"), Leaf(417, "Level", {{0x0008, Word(1)}})}, data.Get());
    page.Page().LoadValues();
    for (const char* name : {"Priority", "Level"}) {
        SCOPED_TRACE(name);
        const gui::ListBox box = gui::ListBox::From(page.Find(name)->PeekWindow());
        ASSERT_EQ(box.GetEntryCount(), 2);
        EXPECT_EQ(box.GetSelectEntry(0), "High");
        EXPECT_EQ(page.Set(name, "Low"), "");
    }
    page.Page().StoreValues();
    uint16_t code = 0;
    ASSERT_TRUE(ExtractUInt16(data.Value(u"Priority"), code));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(StrOf(data.Value(u"Level")), "l");
    // The services object lives on this test's stack, so it has to be taken out before the
    // function ends; the tests that follow run without it.
    FmxFormServices::Install(nullptr);
}

// Three buttons share one name and so one property. Loading 2 checks only the button whose value
// is 2, and storing must write the value of the checked button without the unchecked ones
// overwriting it.
TEST_F(FmxChoiceControlsTest, RadioButtonsOfOneCodeLoadAndStoreIt) {
    DataObject data{{u"Pick", GetUInt16Type()}};
    data.Set(u"Pick", UInt16(2));
    PageHarness page({Radio("Pick", "One", 1), Radio("Pick", "Two", 2), Radio("Pick", "Three", 3)}, data.Get());
    page.Page().LoadValues();
    std::vector<bool> checked;
    // Find with a control as its second argument goes on behind that control, and it yields the
    // newest first: Three, Two, One. Inserting at the front turns this round, so checked reads in
    // the order the buttons were created.
    for (FmxControl* c = page.Find("Pick"); c != nullptr; c = page.Page().GetControlList().Find(c->GetName(), c))
        checked.insert(checked.begin(), c->IsChecked());
    EXPECT_EQ(checked, (std::vector<bool>{false, true, false}));

    FmxControl* third = page.Find("Pick");  // the newest of the name
    gui::RadioButton::From(third->PeekWindow()).Click();
    page.Page().StoreValues();
    uint16_t stored = 0;
    ASSERT_TRUE(ExtractUInt16(data.Value(u"Pick"), stored));
    EXPECT_EQ(stored, 3);
}

// The record has no 0x0008 field, so the property is a BOOL that follows the button itself;
// ExtractBool would fail if a number had been stored.
TEST_F(FmxChoiceControlsTest, RadioButtonWithoutValueStoresItsState) {
    DataObject data{{u"On", GetBoolType()}};
    PageHarness page({Leaf(415, "On", {{0x0001, Text("On")}})}, data.Get());
    page.Page().LoadValues();
    EXPECT_EQ(page.Set("On", "1"), "");
    page.Page().StoreValues();
    bool on = false;
    ASSERT_TRUE(ExtractBool(data.Value(u"On"), on));
    EXPECT_TRUE(on);
}

// The check box names its dependents, and the edit field it names comes after it on the page. The
// dependents must follow the state however it changes: at creation, by a loaded value and by a
// click.
TEST_F(FmxChoiceControlsTest, CheckBoxEnablesItsDependentsByItsState) {
    DataObject data{{u"Flag", GetBoolType()}, {u"Name", GetUStringType()}};
    PageHarness page({Leaf(414, "Flag", {{0x0001, Text("Flag")}}, {{0x0800, TextList({"Name"})}}),
                      Leaf(403, "Name")},
                     data.Get());
    // Created unchecked: the dependent is off before any value is loaded.
    EXPECT_FALSE(page.Find("Name")->PeekWindow().IsEnabled());
    TwValueHolder yes;
    InsertBool(yes, true);
    data.Set(u"Flag", yes);
    // Loading alone has to enable the field, as no click happens here.
    page.Page().LoadValues();
    EXPECT_TRUE(page.Find("Name")->PeekWindow().IsEnabled());
    EXPECT_EQ(page.Set("Flag", "0"), "");  // a click updates them too
    EXPECT_FALSE(page.Find("Name")->PeekWindow().IsEnabled());
}

// The page has no data object, so the values are handed to the control directly with an empty
// binding.
TEST_F(FmxChoiceControlsTest, CheckBoxGivenAnotherKindIsUnchecked) {
    PageHarness page({Leaf(414, "Flag")}, nullptr);
    FmxValueBinding none;
    FmxControl* box = page.Find("Flag");
    TwValueHolder yes;
    InsertBool(yes, true);
    // Checked first, so that the unchecked state at the end can only come from the value of the
    // wrong kind and not from how the box was created.
    box->SetValue(none, yes);
    EXPECT_TRUE(box->IsChecked());
    box->SetValue(none, UStr("\x01"));  // a UString is never read as a BOOL
    EXPECT_FALSE(box->IsChecked());
}

// Texts and values are paired by their position in the two lists. "Y" is the second value and
// selects the second text "B"; choosing "A", the first text, stores the first value "X".
TEST_F(FmxChoiceControlsTest, ListBoxMapsEntriesToValueStrings) {
    DataObject data{{u"Kind", GetUStringType()}};
    data.Set(u"Kind", UStr("Y"));
    PageHarness page({Leaf(417, "Kind", {{0x0001, TextList({"A", "B"})}, {0x0002, TextList({"X", "Y"})}})},
                     data.Get());
    page.Page().LoadValues();
    const gui::ListBox box = gui::ListBox::From(page.Find("Kind")->PeekWindow());
    EXPECT_EQ(box.GetSelectEntry(0), "B");
    EXPECT_EQ(page.Set("Kind", "A"), "");
    page.Page().StoreValues();
    EXPECT_EQ(StrOf(data.Value(u"Kind")), "X");
    // A value no entry stands for keeps the choice.
    data.Set(u"Kind", UStr("Z"));
    page.Page().LoadValues();
    EXPECT_EQ(box.GetSelectEntry(0), "A");
}

// Laid out one line (12 form units) high, a drop-down box is drawn in that
// line and only its open list takes the 80 form units.
TEST_F(FmxChoiceControlsTest, DropDownBoxesAreOneLineTallAndOpenTheirListToTheOpenHeight) {
    // List box (417) and combo box (431) have to obey the same rule, so one body runs for both and
    // the trace tells which type failed.
    for (const uint16_t type : {uint16_t{417}, uint16_t{431}}) {
        SCOPED_TRACE(type);
        PageHarness page({Leaf(type, "Kind", {{0x0001, TextList({"A"})}, {0x0002, TextList({"X"})}, {0x0004, Word(1)}})},
                         nullptr);
        FmxControl* box = page.Find("Kind");
        const int32_t line = FmxControlControl::Units(true, 12);
        // The maximum height equals one line, which keeps the layout from stretching the closed
        // field.
        EXPECT_EQ(box->GetMaxSize(true), line);
        box->SetPosSize(false, 0, 100);
        // Only the preferred height is handed over, as a layout would do; the 80 units of the open
        // list must not leak into it.
        box->SetPosSize(true, 0, box->GetPrefSize(true));
        const gui::Window window = box->PeekWindow();
        // The window may come out lower than the line but not higher. This check keeps a window
        // without any height from passing the next one.
        EXPECT_GT(window.GetSize().height, 0);
        EXPECT_LE(window.GetSize().height, line);
        // The two widgets are separate classes, so the window has to be wrapped by the one that
        // fits the type before it can be asked.
        const int32_t open = type == 417 ? gui::ListBox::From(window).GetDropDownHeight()
                                         : gui::ComboBox::From(window).GetDropDownHeight();
        EXPECT_EQ(open, FmxControlControl::Units(true, 80));
    }
}

// A single entry maps to its value as in the list box, "B" to "Y". Several entries joined by the
// separator are looked up as one text, not piece by piece, so "A,B" gives neither "X" nor "Y".
TEST_F(FmxChoiceControlsTest, ComboBoxTakesSeveralEntriesAndComparesItsWholeText) {
    DataObject data{{u"Tags", GetUStringType()}};
    PageHarness page({Leaf(431, "Tags", {{0x0001, TextList({"A", "B"})}, {0x0002, TextList({"X", "Y"})}})},
                     data.Get());
    const gui::ComboBox box = gui::ComboBox::From(page.Find("Tags")->PeekWindow());
    EXPECT_TRUE(box.IsMultiEntry());
    EXPECT_EQ(box.GetSeparator(), ',');
    EXPECT_EQ(box.GetEntryCount(), 2);
    EXPECT_EQ(page.Set("Tags", "B"), "");
    page.Page().StoreValues();
    EXPECT_EQ(StrOf(data.Value(u"Tags")), "Y");
    EXPECT_EQ(page.Set("Tags", "A,B"), "");
    // An empty binding is enough here: the control is asked for its value directly, without
    // storing into the data object.
    FmxValueBinding none;
    EXPECT_FALSE(page.Find("Tags")->GetValue(none).HasValue());  // no entry is "A,B"
}

}  // namespace

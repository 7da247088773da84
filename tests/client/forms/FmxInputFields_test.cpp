// The input fields: edits, numbers, dates, times and the edit engine, each
// moving one value between its window and a property.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/forms/FmxDateControl.h"
#include "client/forms/FmxEditControl.h"
#include "client/forms/FmxEditEngineControl.h"
#include "client/forms/FmxEditEngineWindow.h"
#include "client/forms/FmxLogicToPixel.h"
#include "client/forms/FmxNumericControl.h"
#include "client/forms/FmxTimeControl.h"
#include "client/forms/FmxValueBinding.h"
#include "client/forms/TwFormDialog.h"
#include "core/values/TwOptionalType.h"
#include "platform/gui/date_field.h"
#include "platform/gui/numeric_field.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/time_field.h"
#include "tests/client/forms/form_test_support.h"

namespace {

using namespace form_test;

// Builds a leaf as hex in the order the controls read it: the control part with the name first,
// then the part of the control's own fields. Field numbers may repeat between the two, since
// 0x0001 in one part has nothing to do with 0x0001 in the other.
std::string Leaf(uint16_t type, std::string_view name, const std::map<uint16_t, std::string>& own = {},
                 std::map<uint16_t, std::string> control = {}) {
    return Hex(Record(type, Named(name, std::move(control)) + Part(own)));
}

// 32-bit numbers of the numeric control's part, high word first.
std::string Number32(int32_t v) {
    // Going through the unsigned type keeps the sign out of the shift. For example, -5 becomes
    // FFFF FFFB and 100000 becomes 0001 86A0.
    const auto u = static_cast<uint32_t>(v);
    return Word(static_cast<uint16_t>(u >> 16)) + Word(static_cast<uint16_t>(u & 0xFFFF));
}

// Dates are written as decimal digits, year first, so 20240301 is 1 March 2024.
TwValueHolder DateTimeValue(uint32_t date, int32_t time) {
    TwValueHolder out;
    InsertDateTime(out, tools::DateTime(tools::Date(date), tools::Time(time)));
    return out;
}

// A binding that answers one value for every path.
class FixedBinding : public FmxValueBinding {
public:
    void GetValue(const binding::UString&, TwValueHolder& value) override { value = held; }
    TwValueHolder held;
};

using FmxInputFieldsTest = LeafTest;

TEST_F(FmxInputFieldsTest, NumericFieldTakesOnlyWhatAUInt16Holds) {
    // The data object is declared before the page bound to it and so outlives the page.
    DataObject data{{u"Count", GetUInt16Type()}};
    data.Set(u"Count", UInt16(7));
    PageHarness page({Leaf(429, "Count")}, data.Get());
    page.Page().LoadValues();
    const gui::NumericField field = gui::NumericField::From(page.Find("Count")->PeekWindow());
    EXPECT_EQ(field.GetMin(), 0);
    EXPECT_EQ(field.GetMax(), 0xFFFF);
    EXPECT_EQ(field.GetValue(), 7);

    // Set answers an empty string when the field takes the input and a message when it refuses it.
    // 65535 is the upper end and still has to pass.
    EXPECT_EQ(page.Set("Count", "65535"), "");
    page.Page().StoreValues();
    uint16_t stored = 0;
    ASSERT_TRUE(ExtractUInt16(data.Value(u"Count"), stored));
    EXPECT_EQ(stored, 65535);

    // 70000 would be stored as its low 16 bits (4464): the field refuses it.
    const uint32_t beeps = gui::test::GetBeepCount();
    // The beep counter runs on between tests, so the check compares with the count taken just
    // before the refused input.
    EXPECT_NE(page.Set("Count", "70000"), "");
    EXPECT_EQ(gui::test::GetBeepCount(), beeps + 1);
    // Storing after the refusal must find the last accepted number, 65535, and not a remainder of
    // the rejected text.
    page.Page().StoreValues();
    ASSERT_TRUE(ExtractUInt16(data.Value(u"Count"), stored));
    EXPECT_EQ(stored, 65535);
}

TEST_F(FmxInputFieldsTest, NumericRangeOfTheRecordIsNarrowedToSixteenBits) {
    // Fields 0x0001 and 0x0002 carry the lower and upper limit. The range -5 to 100000 is cut to 0
    // to 65535, while 10 to 20 lies within 16 bits and is kept.
    PageHarness page({Leaf(429, "A", {{0x0001, Number32(-5)}, {0x0002, Number32(100000)}}),
                      Leaf(429, "B", {{0x0001, Number32(10)}, {0x0002, Number32(20)}})},
                     nullptr);
    const gui::NumericField a = gui::NumericField::From(page.Find("A")->PeekWindow());
    EXPECT_EQ(a.GetMin(), 0);
    EXPECT_EQ(a.GetMax(), 0xFFFF);
    const gui::NumericField b = gui::NumericField::From(page.Find("B")->PeekWindow());
    EXPECT_EQ(b.GetMin(), 10);
    EXPECT_EQ(b.GetMax(), 20);
    // Another kind than UINT16 empties the field.
    FixedBinding binding;
    // The text would be a number within 10 to 20, so an empty field shows that the type of the
    // value decides and strings are not parsed.
    page.Find("B")->SetValue(binding, UStr("12"));
    EXPECT_TRUE(b.IsEmpty());
}

// A dialog closed with OK stores every field; one the user did not touch
// stores nothing, also when it could not show what it was loaded with.
TEST_F(FmxInputFieldsTest, AnUntouchedNumericFieldLeavesItsPropertyUnchanged) {
    DataObject data{{u"Count", GetUInt16Type()}, {u"Label", GetUStringType()}, {u"Kept", GetUInt16Type()}};
    data.Set(u"Count", UInt16(50));  // beyond the field's 1 .. 10
    data.Set(u"Label", UStr("x"));   // not a number at all
    data.Set(u"Kept", UInt16(7));
    // With a range of 1 to 10 the field cannot show the stored 50 and stays empty, which makes it
    // the case where a careless store would lose the old number.
    const std::string range = Hex(Record(429, Named("Count") + Part({{0x0001, Number32(1)}, {0x0002, Number32(10)}})));
    const std::vector<uint8_t> form =
        TopWindow("Numbers", Column({range, Leaf(429, "Label"), Leaf(429, "Kept"), OkButton(), CancelButton()}));
    // The scope makes the bytes available under the id the dialog is opened with, so it has to
    // exist before the dialog is constructed and stay until it is gone.
    const FmxRecordReader::BytesScope scope(form);
    TwFormDialog dialog(gui::Window(), IdOf(form), data.Get());
    ASSERT_TRUE(dialog.IsSound());
    // The click is queued beforehand because Execute does not return until the dialog is closed.
    gui::test::ScriptDialog({"!Ok"});
    ASSERT_EQ(dialog.Execute(), 1);
    // An empty field and an unchanged property together show that storing depends on whether the
    // user touched the field, not on what it displays.
    EXPECT_TRUE(gui::NumericField::From(dialog.GetControlList().Find(u"Count", nullptr)->PeekWindow()).IsEmpty());
    uint16_t count = 0;
    ASSERT_TRUE(ExtractUInt16(data.Value(u"Count"), count));
    EXPECT_EQ(count, 50);
    EXPECT_EQ(StrOf(data.Value(u"Label")), "x");
    ASSERT_TRUE(ExtractUInt16(data.Value(u"Kept"), count));
    EXPECT_EQ(count, 7);
}

// Emptying a field stores the empty value where the property can hold
// nothing; elsewhere the field refuses it with one beep, as a number out of range.
TEST_F(FmxInputFieldsTest, AnEmptiedNumericFieldStoresNothingOnlyWhereThePropertyAllowsIt) {
    // Both properties hold numbers, but only Spare has the optional type. The same empty input is
    // therefore refused for one and accepted for the other.
    DataObject data{{u"Count", GetUInt16Type()}, {u"Spare", GetOptionalType(GetUInt16Type())}};
    data.Set(u"Count", UInt16(5));
    data.Set(u"Spare", UInt16(3));
    PageHarness page({Leaf(429, "Count"), Leaf(429, "Spare")}, data.Get());
    page.Page().LoadValues();
    const uint32_t beeps = gui::test::GetBeepCount();
    EXPECT_NE(page.Set("Count", ""), "");
    EXPECT_EQ(gui::test::GetBeepCount(), beeps + 1);
    EXPECT_EQ(page.Set("Spare", ""), "");
    // Still one beep above the start: emptying the optional field is valid input and makes no
    // sound.
    EXPECT_EQ(gui::test::GetBeepCount(), beeps + 1);
    page.Page().StoreValues();
    // The refused emptying must leave the field with its former number, so storing gives 5 again.
    uint16_t count = 0;
    ASSERT_TRUE(ExtractUInt16(data.Value(u"Count"), count));
    EXPECT_EQ(count, 5);
    TwValueHolder spare;
    // An optional property answers with a wrapped value, so it is unwrapped before testing whether
    // anything is inside.
    UnwrapOptional(data.Value(u"Spare"), spare);
    EXPECT_FALSE(spare.HasValue());

    // An emptied field is not stuck in that state: a new number is stored into the optional
    // property as usual.
    EXPECT_EQ(page.Set("Spare", "9"), "");
    page.Page().StoreValues();
    UnwrapOptional(data.Value(u"Spare"), spare);
    ASSERT_TRUE(ExtractUInt16(spare, count));
    EXPECT_EQ(count, 9);
}

// Laid out at its preferred width, a date field shows a short date and the
// longest date of the long format whole, beside its drop-down button.
TEST_F(FmxInputFieldsTest, DateFieldsAreWideEnoughForTheLongestDateOfTheirFormat) {
    PageHarness page({Leaf(422, "Short", {{0x0001, Word(1)}}), Leaf(422, "Long", {{0x0001, Word(1)}, {0x0002, Word(1)}})},
                     nullptr);
    for (const char* name : {"Short", "Long"}) {
        SCOPED_TRACE(name);
        FmxControl* control = page.Find(name);
        EXPECT_GE(control->GetPrefSize(false), FmxControlControl::Units(false, 50));
        // Maximum and preferred width are equal, so a layout with room to spare does not stretch
        // the field.
        EXPECT_EQ(control->GetMaxSize(false), control->GetPrefSize(false));
        // The field gets exactly its preferred size on both axes before any text is measured; with
        // more room the following checks would prove nothing about the preferred width.
        control->SetPosSize(false, 0, control->GetPrefSize(false));
        control->SetPosSize(true, 0, control->GetPrefSize(true));
        gui::DateField field = gui::DateField::From(control->PeekWindow());
        ASSERT_TRUE(field.SetDate(tools::Date(20240306)));
        if (std::string(name) == "Short") {
            EXPECT_EQ(field.GetText(), "06/03/2024");
        }
        EXPECT_TRUE(gui::test::ShowsTextWhole(field)) << field.GetText();
        for (uint16_t month = 1; month <= 12; ++month) {
            // Seven days in a row cover each weekday once, and 22 to 28 exist in February too and
            // have two digits. With twelve months this gives 84 dates per field, enough to meet
            // the longest pairing of weekday and month name.
            for (uint16_t day = 22; day <= 28; ++day) {  // every weekday
                ASSERT_TRUE(field.SetDate(tools::Date(2024, month, day)));
                EXPECT_TRUE(gui::test::ShowsTextWhole(field)) << field.GetText();
            }
        }
    }
}

TEST_F(FmxInputFieldsTest, DateFieldsEditDatesAndKeepTheTimeOfDay) {
    DataObject data{{u"Day", GetDateType()}, {u"When", GetDateTimeType()}, {u"Other", GetDateTimeType()}};
    TwValueHolder day;
    InsertDate(day, tools::Date(20240105));
    data.Set(u"Day", day);
    data.Set(u"When", DateTimeValue(20240301, 14301500));
    data.Set(u"Other", DateTimeValue(20240301, 9000000));
    // "Day" date-only but bound by a second control to a DateTime: shown empty.
    PageHarness page({Leaf(422, "Day", {{0x0001, Word(1)}}), Leaf(422, "When"), Leaf(422, "Other"),
                      Leaf(422, "When:only", {{0x0001, Word(1)}})},
                     data.Get());
    page.Page().LoadValues();
    EXPECT_EQ(gui::DateField::From(page.Find("Day")->PeekWindow()).GetDate(), tools::Date(20240105));
    EXPECT_EQ(gui::DateField::From(page.Find("When")->PeekWindow()).GetDate(), tools::Date(20240301));
    FixedBinding binding;
    binding.held = DateTimeValue(20240301, 14301500);
    FmxControl* dateOnly = page.Find("When:only");
    // A date-only field does not take the date out of a DateTime. It shows nothing, so the user is
    // not led to believe that the whole value is being edited.
    dateOnly->SetValue(binding, binding.held);
    EXPECT_TRUE(gui::DateField::From(dateOnly->PeekWindow()).IsEmpty());

    // The window holds just a date, so on storing the time of day has to come from the property's
    // present value: 14301500 survives the change from 1 March to 15 April.
    EXPECT_EQ(page.Set("When", "20240415"), "");
    EXPECT_EQ(page.Set("Other", ""), "");
    page.Page().StoreValues();
    tools::DateTime when;
    ASSERT_TRUE(ExtractDateTime(data.Value(u"When"), when));
    EXPECT_EQ(when.GetDate(), tools::Date(20240415));
    EXPECT_EQ(when.GetTime(), tools::Time(14301500));
    // The binding offers a DateTime here, yet the answer is empty: an emptied field must not be
    // filled up with the old time.
    EXPECT_FALSE(page.Find("Other")->GetValue(binding).HasValue());  // an emptied field answers empty
}

TEST_F(FmxInputFieldsTest, DateCalendarStartsOnTheConfiguredWeekday) {
    struct Services : FmxFormServices {
        uint16_t LookupHelpId(const binding::UString&) override { return 0; }
        // The services count weekdays from 1 and the calendar counts from 0, so Sunday goes in as
        // 7 and is expected back as 6.
        uint16_t GetFirstWeekDay() override { return 7; }  // Sunday, counted from 1
        void GetPropertyValueTexts(std::vector<binding::UString>&, const DataView&, const binding::UString&,
                                   const binding::UString&, const binding::UString&) override {}
        void GetPropertyCodeText(binding::UString&, const DataView&, const binding::UString&,
                                 const binding::UString&, uint16_t) override {}
        uint16_t GetPropertyCodeFromText(const DataView&, const binding::UString&, const binding::UString&,
                                         const binding::UString&) override {
            return 0xFFFF;
        }
        void GetPropertyValueText(binding::UString&, const DataView&, const binding::UString&,
                                  const binding::UString&, const TwValueHolder&, const binding::UString&) override {}
        void GetPropertyValueFromText(TwValueHolder&, const DataView&, const binding::UString&,
                                      const binding::UString&, const binding::UString&,
                                      const binding::UString&) override {}
    } services;
    // Installed before the page is built, so the setting is in place whenever the field asks for
    // it.
    FmxFormServices::Install(&services);
    PageHarness page({Leaf(422, "When")}, nullptr);
    EXPECT_EQ(gui::DateField::From(page.Find("When")->PeekWindow()).GetCalendarFirstWeekday(), 6);
    // The services object is a local of this test, so the pointer is cleared before it goes out of
    // scope.
    FmxFormServices::Install(nullptr);
}

TEST_F(FmxInputFieldsTest, TimeFieldWithoutDateTimeStoresTodayWithTheEnteredTime) {
    // Without own fields the control produces a DateTime; setting 0x0001 to 0 makes it produce a
    // bare Time.
    PageHarness page({Leaf(423, "At"), Leaf(423, "Plain", {{0x0001, Word(0)}})}, nullptr);
    FixedBinding none;  // the property holds no DateTime
    EXPECT_EQ(page.Set("At", "08150000"), "");
    tools::DateTime at;
    // The day is read before GetValue and again in the check, and either one is accepted, so a run
    // that crosses midnight does not fail.
    const tools::Date before = tools::Date::Today();
    ASSERT_TRUE(ExtractDateTime(page.Find("At")->GetValue(none), at));
    EXPECT_TRUE(at.GetDate() == before || at.GetDate() == tools::Date::Today());
    // The same time as the text entered above. The leading zero is dropped because a C++ literal
    // starting with 0 would be octal.
    EXPECT_EQ(at.GetTime(), tools::Time(8150000));

    // With a DateTime the date stays; a time-only field gives a Time.
    none.held = DateTimeValue(20200202, 1000000);
    // The entered time is still in the field; only the binding has changed, which shows that the
    // date is looked up at each GetValue and not remembered from loading.
    ASSERT_TRUE(ExtractDateTime(page.Find("At")->GetValue(none), at));
    EXPECT_EQ(at.GetDate(), tools::Date(20200202));
    EXPECT_EQ(page.Set("Plain", "23000000"), "");
    const TwValueHolder plain = page.Find("Plain")->GetValue(none);
    // The binding holds a DateTime at this point, so the result type follows from the field's
    // record and not from the property.
    EXPECT_EQ(plain.GetType(), GetTimeType());
}

TEST_F(FmxInputFieldsTest, EditSizesStyleAndPassword) {
    PageHarness page({Leaf(403, "One"), Leaf(403, "Many", {{0x0001, Word(1)}}),
                      Leaf(403, "Secret", {{0x0004, Word(1)}})},
                     nullptr);
    // Expected heights go through the same logic-unit conversion as the controls, because the
    // pixel count depends on the display and is not fixed.
    const gui::Point u12 = FmxLogicToPixel({0, 12});
    const gui::Point u32 = FmxLogicToPixel({0, 32});
    FmxControl* one = page.Find("One");
    EXPECT_EQ(one->PeekWindow().GetKind(), gui::WindowKind::kEdit);
    EXPECT_EQ(one->PeekWindow().GetStyle(), 0x80000108u);
    EXPECT_EQ(one->GetPrefSize(true), u12.y);
    // A single-line field may not grow in height, so its maximum equals its preferred height of 12
    // units. The multi-line one prefers 32 units and has no upper limit.
    EXPECT_EQ(one->GetMaxSize(true), u12.y);
    FmxControl* many = page.Find("Many");
    EXPECT_EQ(many->PeekWindow().GetKind(), gui::WindowKind::kMultiLineEdit);
    EXPECT_EQ(many->GetPrefSize(true), u32.y);
    EXPECT_EQ(many->GetMaxSize(true), FmxControl::kUnset);
    FmxControl* secret = page.Find("Secret");
    EXPECT_EQ(secret->PeekWindow().GetStyle() & gui::kStylePassword, gui::kStylePassword);
    EXPECT_EQ(page.Set("Secret", "pw"), "");
    FixedBinding binding;
    // The password style affects the display alone; the value comes back as it was typed.
    EXPECT_EQ(StrOf(secret->GetValue(binding)), "pw");
}

TEST_F(FmxInputFieldsTest, ValuesOfAnotherKindShowEmptyNeverReinterpreted) {
    PageHarness page({Leaf(403, "Text"), Leaf(424, "Note")}, nullptr);
    FixedBinding binding;
    for (const char* name : {"Text", "Note"}) {
        SCOPED_TRACE(name);
        FmxControl* control = page.Find(name);
        // A real text is loaded first, so the empty results below show that the control was
        // cleared and had not simply been empty from the start.
        control->SetValue(binding, UStr("before"));
        EXPECT_EQ(StrOf(control->GetValue(binding)), "before");
        // The two bytes of this number would also pass for letters, so a control that read the
        // value as text would show something instead of nothing.
        control->SetValue(binding, UInt16(0x4142));
        EXPECT_EQ(StrOf(control->GetValue(binding)), "");
        control->SetValue(binding, TwValueHolder());
        EXPECT_EQ(StrOf(control->GetValue(binding)), "");
    }
}

TEST_F(FmxInputFieldsTest, EditEngineKeepsParagraphsAndShowsTheBarOnlyWhenTheTextIsTaller) {
    PageHarness page({Leaf(424, "Note")}, nullptr);
    auto* control = static_cast<FmxEditEngineControl*>(page.Find("Note"));
    FixedBinding binding;
    control->SetValue(binding, UStr("one\ntwo\nthree"));
    EXPECT_EQ(StrOf(control->GetValue(binding)), "one\ntwo\nthree");

    FmxEditEngineWindow& editor = *control->GetEditWindow();
    gui::Window window = editor.GetWindow();
    // The page has to be shown, since the checks below ask whether the scroll bar is visible.
    page.Show();
    window.SetPosSize(0, 0, 200, 1000);
    EXPECT_FALSE(editor.GetScrollBar().IsVisible());
    EXPECT_EQ(editor.GetEngine().GetPaperSize().width, window.GetOutputSize().width);
    // Exactly as tall as the window: nothing to scroll, no bar, thumb at 0.
    const int32_t total = editor.GetEngine().GetTotalHeight();
    // The text area is smaller than the window by its frame, so that difference is added. With a
    // text of 48 pixels and a frame of 4, the window becomes 52 high and its inside exactly 48.
    window.SetPosSize(0, 0, 200, total + window.GetSize().height - window.GetOutputSize().height);
    EXPECT_FALSE(editor.GetScrollBar().IsVisible());
    EXPECT_EQ(editor.GetScrollBar().GetThumbPos(), 0);
    // Taller: the bar shows at the right and the text wraps narrower.
    window.SetPosSize(0, 0, 200, total / 2 + window.GetSize().height - window.GetOutputSize().height);
    EXPECT_TRUE(editor.GetScrollBar().IsVisible());
    EXPECT_EQ(editor.GetEngine().GetPaperSize().width,
              window.GetOutputSize().width - editor.GetScrollBar().GetSize().width);
}

// The wheel over a note taller than its window scrolls the note, a line a
// step, and the bar follows; a note that fits leaves the wheel to the form.
TEST_F(FmxInputFieldsTest, TheWheelScrollsAnEditEngineOnlyWhileItsBarShows) {
    PageHarness page({Leaf(424, "Note")}, nullptr);
    auto* control = static_cast<FmxEditEngineControl*>(page.Find("Note"));
    FixedBinding binding;
    control->SetValue(binding, UStr("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12"));
    FmxEditEngineWindow& editor = *control->GetEditWindow();
    gui::Window window = editor.GetWindow();
    page.Show();
    const int32_t frame = window.GetSize().height - window.GetOutputSize().height;
    window.SetPosSize(0, 0, 200, editor.GetEngine().GetTotalHeight() + frame);
    ASSERT_FALSE(editor.GetScrollBar().IsVisible());
    // The text fits and no bar is showing, so the step must leave the view at the top.
    gui::test::SendWheel(window, {20, 10}, -1);
    EXPECT_EQ(editor.GetView().GetDocArea().top, 0);

    // A third of the height leaves about eight of the twelve lines out of view, so scrolling two
    // lines is not cut short by the end of the text.
    window.SetPosSize(0, 0, 200, editor.GetEngine().GetTotalHeight() / 3 + frame);
    ASSERT_TRUE(editor.GetScrollBar().IsVisible());
    // The line size is taken after the resize, when the bar is in use; the check against 0 keeps
    // the comparison with 2 * line from passing without any movement.
    const int32_t line = editor.GetScrollBar().GetLineSize();
    ASSERT_GT(line, 0);
    gui::test::SendWheel(window, {20, 10}, -2);  // towards the end
    EXPECT_EQ(editor.GetView().GetDocArea().top, 2 * line);
    EXPECT_GT(editor.GetScrollBar().GetThumbPos(), 0);
    // Five steps back from two lines down would end three lines above the start, so the position
    // has to stop at 0, and the thumb with it.
    gui::test::SendWheel(window, {20, 10}, 5);  // back past the top
    EXPECT_EQ(editor.GetView().GetDocArea().top, 0);
    EXPECT_EQ(editor.GetScrollBar().GetThumbPos(), 0);
}

}  // namespace

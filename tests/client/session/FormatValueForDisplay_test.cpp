/*
 * Checks the text shown for a value of each kind: plain texts and optionals as they stand, 16-bit
 * codes by the name their class and property give them, dates in the user's short format, and
 * lists of objects by their titles. Each test fills a TwValueHolder and sends it through Display,
 * which calls FormatValueForDisplay and narrows the result for comparison. The fixture creates the
 * resource manager once for the suite, and no test body runs without it. Types without a display
 * form must give an empty text.
 */
#include "client/session/FormatValueForDisplay.h"

#include <gtest/gtest.h>

#include <string>

#include "core/items/TwParticipant.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwOptionalMember.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwSortInfx.h"
#include "core/values/TwStructList.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/international.h"
#include "platform/gui/settings.h"
#include "platform/tools/date_time.h"
#include "platform/tools/string.h"

namespace {

using binding::UString;

// The text starts as "stale", so a formatter that returned without touching its output would be
// caught, above all where the empty text is expected. The default class and property suit values
// whose type alone decides the text.
std::string Display(const TwValueHolder& value, const char16_t* className = u"",
                    const char16_t* property = u"Anything") {
    UString text(u"stale");
    FormatValueForDisplay(text, UString(className), UString(property), value);
    return binding::Narrow(text);
}

class FormatValueForDisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CreateResourceManager(); }
    // A fatal failure here keeps the test's body from running, so a missing resource file is
    // reported as such and not as a row of wrong texts.
    void SetUp() override { ASSERT_NE(GetResourceManager(), nullptr) << "no built resource file"; }
};

TEST_F(FormatValueForDisplayTest, TextsAreShownAsTheyAre) {
    TwValueHolder value;
    InsertUString(value, UString(u"Weekly meeting"));
    EXPECT_EQ(Display(value), "Weekly meeting");
    InsertString(value, tools::String("8-bit text"));
    EXPECT_EQ(Display(value), "8-bit text");
    const UString split(u"a,b");
    // The same kind of string under another type: the comma must come through as it is, with no
    // splitting or added space.
    value.CreateCopy(&split, GetSplitUStringType());
    EXPECT_EQ(Display(value), "a,b");
}

TEST_F(FormatValueForDisplayTest, AnOptionalShowsWhatItHolds) {
    TwOptionalUString member;
    TwValueHolder value;
    // An optional that was never set shows as the empty text, not as some mark for a missing
    // value.
    value.CreateCopy(&member, GetOptionalType(GetUStringType()));
    EXPECT_EQ(Display(value), "");
    member.Set(UString(u"set"));
    value.CreateCopy(&member, GetOptionalType(GetUStringType()));
    EXPECT_EQ(Display(value), "set");
}

TEST_F(FormatValueForDisplayTest, CodesAreShownByTheirNames) {
    // The name depends on class, property and code together: 5 is "Lowest" as a Priority but stays
    // "5" as a Sequence, which has no table. A leading "!" on the property does not hinder the
    // lookup. A code missing from an existing table gives "Not found", not its number; 65535, the
    // largest code that fits, checks that the number is printed unsigned.
    const struct {
        const char16_t* className;
        const char16_t* property;
        uint16_t code;
        const char* text;
    } cases[] = {
        {u"Client.Rights.Events", u"BusyType", 3, "Busy"},
        {u"Client.Rights.Events", u"!BusyType", 4, "Out of office"},
        {u"TwParticipant", u"State", 2, "Accepted"},
        {u"Client.Rights.Events", u"BusyType", 9, "Not found"},  // the table lacks it
        {u"Client.Rights.Events", u"Priority", 5, "Lowest"},
        {u"Client.Rights.Events", u"Sequence", 5, "5"},  // no table: the number
        {u"", u"NoSuchProperty", 65535, "65535"},
    };
    for (const auto& c : cases) {
        TwValueHolder value;
        InsertUInt16(value, c.code);
        EXPECT_EQ(Display(value, c.className, c.property), c.text) << binding::Narrow(UString(c.property));
    }
}

TEST_F(FormatValueForDisplayTest, DatesUseTheShortInternationalFormat) {
    // The expected date is built from the same settings the user has, so the test holds on
    // machines with different date formats.
    const gui::International international = gui::Settings::GetInternational();
    const tools::Date day(2024, 3, 14);
    // Hour, minute and second are chosen to be told apart: in 9:05:37 "05" can come only from the
    // minutes and "37" only from the seconds.
    const tools::Time time(9, 5, 37, 0);
    TwValueHolder value;
    InsertDateTime(value, tools::DateTime(day, time));
    const std::string datePart = international.FormatDate(day, false) + " / ";
    const std::string text = Display(value);
    // Must stop the test on failure: the substr below throws if the text is shorter than the date
    // part.
    ASSERT_EQ(text.substr(0, datePart.size()), datePart);
    const std::string timePart = text.substr(datePart.size());
    EXPECT_NE(timePart.find("05"), std::string::npos) << timePart;
    EXPECT_EQ(timePart.find("37"), std::string::npos) << timePart;  // no seconds, whatever the locale shows
    // Dropping the seconds must also drop the separator before them, so that no "9:05:" is left.
    EXPECT_NE(timePart.back(), ':') << timePart;
    // A date without a time has no " / " after it.
    InsertDate(value, day);
    EXPECT_EQ(Display(value), international.FormatDate(day, false));
}

TEST_F(FormatValueForDisplayTest, ListsOfObjectsShowTheirTitles) {
    TwStructList<TwParticipant> participants;
    participants.Append()->Name = UString(u"Ann");
    participants.Append()->Name = UString(u"Bob");
    TwValueHolder value;
    // The element class goes into the sequence type, which is how the formatter can find the title
    // of each participant; the titles are joined with a comma and a space.
    value.CreateCopy(&participants, GetSequenceType(GetTwParticipantClass()));
    EXPECT_EQ(Display(value), "Ann, Bob");

    TwSortInfxList keys;  // its class has no title property
    keys.Append()->PropertyName = UString(u"Title");
    value.CreateCopy(&keys, GetSequenceType(GetTwSortInfxClass()));
    EXPECT_EQ(Display(value), "");
}

TEST_F(FormatValueForDisplayTest, OtherTypesGiveTheEmptyText) {
    TwValueHolder value;
    EXPECT_EQ(Display(value), "");  // void
    // A signed 32-bit number gives no text, while the 16-bit codes above fall back to their
    // digits.
    value.CreateDefault(GetInt32Type());
    EXPECT_EQ(Display(value), "");
    InsertBool(value, true);
    EXPECT_EQ(Display(value), "");
    value.CreateDefault(GetTimeType());
    EXPECT_EQ(Display(value), "");
}

}  // namespace

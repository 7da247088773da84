// The query filter: every operator reached through the value types on a
// small set of values, how the terms combine in all-terms and any-term mode,
// and objects marked removed.
#include "core/dataview/MatchesQueryFilter.h"

#include <gtest/gtest.h>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwContainerObject.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwValueHolder.h"

namespace {

using binding::UString;

// Handles of the fixture's values.
constexpr int16_t kTitle = 0;
constexpr int16_t kPriority = 1;
constexpr int16_t kRoom = 2;  // ?UString, set
constexpr int16_t kNote = 3;  // ?UString, unset
// Fixture has no value with this handle and no term names it. Tests add it to stand for a property
// that the query says nothing about.
constexpr int16_t kStamp = 4;

// The mode is a bit, not a separate enumeration: any-term mode is simply its absence, and other
// bits such as kWithRemoved can be or-ed in.
constexpr uint16_t kAll = TwQueryType::kAllTerms;
constexpr uint16_t kAny = 0;

TwValueHolder Text(const char16_t* text) {
    TwValueHolder h;
    InsertUString(h, UString(text));
    return h;
}

TwValueHolder Number(uint16_t n) {
    TwValueHolder h;
    InsertUInt16(h, n);
    return h;
}

// A null text leaves the holder with the optional type but no value inside. That differs from an
// empty TwValueHolder(), which has not been given a type here.
TwValueHolder Optional(const char16_t* text) {
    TwNamedObject* type = GetOptionalType(GetUStringType());
    TwValueHolder h;
    h.CreateDefault(type);
    if (text != nullptr) {
        const UString value(text);
        AssignOptionalValue(type, &value, h.GetMutableValue());
    }
    return h;
}

// Only the handle and the value are filled in, not a property name, so the filter has to pair
// values with terms by handle.
void Add(TwPropertyValueList& list, int16_t handle, const TwValueHolder& value) {
    TwPropertyValue* entry = list.Append();
    entry->handle = handle;
    entry->Value = value;
}

void Term(TwPropertyQueryList& terms, int16_t handle, uint16_t op, const TwValueHolder& operand) {
    TwPropertyQuery* term = terms.Append();
    term->handle = handle;
    term->Operator = op;
    term->Value = operand;
}

// Title "Team Meeting", Priority 3, Room "B 204", Note unset.
TwPropertyValueList Fixture() {
    TwPropertyValueList values;
    Add(values, kTitle, Text(u"Team Meeting"));
    Add(values, kPriority, Number(3));
    Add(values, kRoom, Optional(u"B 204"));
    Add(values, kNote, Optional(nullptr));
    return values;
}

// Only the entries of one handle: a single term is then decided by its
// operator alone, whatever the mode.
TwPropertyValueList Only(int16_t handle) {
    TwPropertyValueList all = Fixture();
    TwPropertyValueList out;
    for (uint16_t i = 0; i < all.Count(); ++i) {
        // Other entries must go because in any-term mode a value whose property no term names
        // makes the answer true by itself, which would hide the operator's result.
        if (all.At(i)->handle == handle) out.Append(*all.At(i));
    }
    return out;
}

TEST(MatchesQueryFilterTest, OperatorTable) {
    // As the labels show, op is built from bits: 0x4000 negates, 0x2000 ignores case and 0x1000
    // reads the operand as a pattern. "Less" is thus the negation of "greater or equal", 0x4000 +
    // 0x0010 = 0x4010: for value 3 and operand 4, 3 >= 4 is false, so the term holds. "Less or
    // equal" negates "greater" in the same way, 0x4001.
    struct Case {
        const char* label;
        int16_t handle;
        uint16_t op;
        TwValueHolder operand;
        bool expected;
    };
    // Operands of the text and number rows are compared with the stored value's type: text "3"
    // does not equal the number 3, yet plain text does equal an optional that holds the same text.
    // The set and not-set rows look only at the value, so their operand stays empty.
    const Case cases[] = {
        {"equal number", kPriority, 0x0002, Number(3), true},
        {"equal number, other", kPriority, 0x0002, Number(4), false},
        {"not equal", kPriority, 0x4002, Number(4), true},
        {"equal, operand of another type", kPriority, 0x0002, Text(u"3"), false},
        {"greater", kPriority, 0x0001, Number(2), true},
        {"greater, same", kPriority, 0x0001, Number(3), false},
        {"greater or equal, same", kPriority, 0x0010, Number(3), true},
        {"greater or equal, above", kPriority, 0x0010, Number(4), false},
        {"less", kPriority, 0x4010, Number(4), true},
        {"less, same", kPriority, 0x4010, Number(3), false},
        {"less or equal, same", kPriority, 0x4001, Number(3), true},
        {"equal text", kTitle, 0x0002, Text(u"Team Meeting"), true},
        {"equal text, case differs", kTitle, 0x0002, Text(u"team meeting"), false},
        {"equal text, ignore case", kTitle, 0x2002, Text(u"team meeting"), true},
        {"contains", kTitle, 0x0008, Text(u"Meet"), true},
        {"contains, case differs", kTitle, 0x0008, Text(u"meet"), false},
        {"contains, ignore case", kTitle, 0x2008, Text(u"meet"), true},
        {"does not contain", kTitle, 0x4008, Text(u"Lunch"), true},
        {"pattern, whole text", kTitle, 0x1002, Text(u"T.*g"), true},
        {"pattern, whole text, part only", kTitle, 0x1002, Text(u"Meet"), false},
        {"pattern, contained", kTitle, 0x1008, Text(u"M[e]+t"), true},
        {"pattern, ignore case", kTitle, 0x3002, Text(u"team.*"), true},
        {"set, set", kRoom, 0x0004, TwValueHolder(), true},
        {"set, unset", kNote, 0x0004, TwValueHolder(), false},
        {"not set, unset", kNote, 0x4004, TwValueHolder(), true},
        {"optional equal", kRoom, 0x0002, Text(u"B 204"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TwPropertyQueryList terms;
        Term(terms, c.handle, c.op, c.operand);
        // One value against one term leaves nothing to combine, so both modes must give the same
        // answer.
        EXPECT_EQ(MatchesQueryFilter(nullptr, Only(c.handle), terms, kAll), c.expected);
        EXPECT_EQ(MatchesQueryFilter(nullptr, Only(c.handle), terms, kAny), c.expected);
    }
}

TEST(MatchesQueryFilterTest, AllTermsModeNeedsEveryPresentTerm) {
    // A range on one property: both ends must hold for its value.
    TwPropertyQueryList range;
    // Priority is 3, so 3 > 2 and 3 < 5 both hold. The term appended later asks for 3 < 3 and
    // fails; since the first two still hold, it alone turns the answer to false.
    Term(range, kPriority, 0x0001, Number(2));
    Term(range, kPriority, 0x4010, Number(5));
    EXPECT_TRUE(MatchesQueryFilter(nullptr, Fixture(), range, kAll));
    Term(range, kPriority, 0x4010, Number(3));
    EXPECT_FALSE(MatchesQueryFilter(nullptr, Fixture(), range, kAll));

    // Terms on properties the values lack count as held: the values of a
    // change that leaves them alone keep the object.
    TwPropertyQueryList terms;
    // The same term gives both answers: the change has no title, so nothing contradicts "Lunch",
    // while the full fixture has "Team Meeting" and fails.
    Term(terms, kTitle, 0x0002, Text(u"Lunch"));
    TwPropertyValueList change;
    Add(change, kStamp, Number(1));
    EXPECT_TRUE(MatchesQueryFilter(nullptr, change, terms, kAll));
    EXPECT_FALSE(MatchesQueryFilter(nullptr, Fixture(), terms, kAll));
}

TEST(MatchesQueryFilterTest, AnyTermModeIsAnAlternativeOnOneProperty) {
    TwPropertyQueryList titles;
    // The first term fails on "Team Meeting" and the second holds because the text contains
    // "Meeting". One success is enough in this mode.
    Term(titles, kTitle, 0x0002, Text(u"Lunch"));
    Term(titles, kTitle, 0x0008, Text(u"Meeting"));
    EXPECT_TRUE(MatchesQueryFilter(nullptr, Only(kTitle), titles, kAny));
    TwPropertyQueryList neither;
    Term(neither, kTitle, 0x0002, Text(u"Lunch"));
    Term(neither, kTitle, 0x0008, Text(u"Dinner"));
    EXPECT_FALSE(MatchesQueryFilter(nullptr, Only(kTitle), neither, kAny));

    // A value of another property than the term's answers true at once.
    TwPropertyValueList withStamp = Only(kTitle);
    // The title still fails both terms, exactly as above. Only the added stamp, which neither term
    // names, changes the answer to true.
    Add(withStamp, kStamp, Number(1));
    EXPECT_TRUE(MatchesQueryFilter(nullptr, withStamp, neither, kAny));
    TwPropertyQueryList twoProperties;
    // Neither term holds, since the title is not "Lunch" and the room is "B 204", and still the
    // answer is true. Any-term mode thus works as an alternative only when the terms and the
    // values concern one property.
    Term(twoProperties, kTitle, 0x0002, Text(u"Lunch"));
    Term(twoProperties, kRoom, 0x0002, Text(u"A 1"));
    EXPECT_TRUE(MatchesQueryFilter(nullptr, Fixture(), twoProperties, kAny));
}

TEST(MatchesQueryFilterTest, NoTermsAnswerTheMode) {
    const TwPropertyQueryList none;
    // With no terms, all-terms mode has nothing that could fail and any-term mode has nothing that
    // could hold. The fixture's values do not matter here: the rule that a value without a term
    // answers true does not apply to an empty list.
    EXPECT_TRUE(MatchesQueryFilter(nullptr, Fixture(), none, kAll));
    EXPECT_FALSE(MatchesQueryFilter(nullptr, Fixture(), none, kAny));
}

TEST(MatchesQueryFilterTest, RemovedObjectsMatchOnlyWhenAskedFor) {
    TwContainerObject object;
    TwPropertyQueryList terms;
    Term(terms, kPriority, 0x0002, Number(3));
    const TwPropertyQueryList none;
    // An object not marked removed gives the same answer as the null object passed in the other
    // tests.
    EXPECT_TRUE(MatchesQueryFilter(&object, Fixture(), terms, kAll));

    // From here the mark decides before terms and mode: the Priority term would hold, and an empty
    // list would match in all-terms mode, but each of the three calls without kWithRemoved answers
    // false.
    object.removed = 1;
    EXPECT_FALSE(MatchesQueryFilter(&object, Fixture(), terms, kAll));
    EXPECT_FALSE(MatchesQueryFilter(&object, Fixture(), none, kAll));
    EXPECT_FALSE(MatchesQueryFilter(&object, Fixture(), terms, kAny));
    // kWithRemoved only lifts the check on the mark. The terms are then judged as usual, here 3
    // equal to 3, and the empty list below matches again because of kAllTerms.
    EXPECT_TRUE(MatchesQueryFilter(&object, Fixture(), terms, kAll | TwQueryType::kWithRemoved));
    EXPECT_TRUE(MatchesQueryFilter(&object, Fixture(), none, kAll | TwQueryType::kWithRemoved));
}

}  // namespace

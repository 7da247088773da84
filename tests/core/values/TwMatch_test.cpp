// Filter terms (value, operator word, operand) over every kind of descriptor.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalType.h"
#include "platform/tools/text_search.h"
#include "values_test_support.h"

using namespace values_test;

namespace {

// Five of these words name an operator, while kPat, kIc and kNot are modifiers or-ed onto one.
// There is no word for less: the tables spell "less than" as kNot | kGe and "at most" as kNot |
// kGt.
constexpr uint16_t kGt = TwMatchOp::kGreater;
constexpr uint16_t kEq = TwMatchOp::kEqual;
constexpr uint16_t kSet = TwMatchOp::kSet;
constexpr uint16_t kHas = TwMatchOp::kContains;
constexpr uint16_t kGe = TwMatchOp::kGreaterOrEqual;
constexpr uint16_t kPat = TwMatchOp::kPattern;
constexpr uint16_t kIc = TwMatchOp::kIgnoreCase;
constexpr uint16_t kNot = TwMatchOp::kNot;

// One row of a table. The text is kept as a bare pointer, so it has to outlive the row; the tables
// pass string literals.
struct MatchCase {
    const char* what;
    TwValueHolder value;
    uint16_t op;
    TwValueHolder operand;
    // The final answer, after kNot and the other modifiers have had their effect.
    bool expected;
};

// EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The operator is printed
// in hex so that its or-ed bits can be read apart.
void RunCases(const std::vector<MatchCase>& cases) {
    for (const MatchCase& c : cases) {
        EXPECT_EQ(Matches(c.value, c.op, c.operand), c.expected) << c.what << " (op 0x" << std::hex << c.op << ")";
    }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The INT32 and UINT32 rows pin signedness: -1 compared as unsigned would exceed 0, and 4294967295
// compared as signed would be below it. The last three rows show that kNot does not simply flip
// the final answer: an operator the type does not support gives false with or without it.
TEST(TwMatchTest, OrderedTypesCompareInTheirRepresentationsOrder) {
    RunCases({
        {"INT32 -1 > 0", Int32(-1), kGt, Int32(0), false},
        {"INT32 -1 <= 0", Int32(-1), kNot | kGt, Int32(0), true},
        {"UINT32 max > 0", UInt32(4294967295u), kGt, UInt32(0), true},
        {"UINT32 max < 0", UInt32(4294967295u), kNot | kGe, UInt32(0), false},
        {"INT16 -2 >= -2", Int16(-2), kGe, Int16(-2), true},
        {"INT16 -2 < -2", Int16(-2), kNot | kGe, Int16(-2), false},
        {"UINT16 65535 > 1", UInt16(65535), kGt, UInt16(1), true},
        {"BOOL true > false", Bool(true), kGt, Bool(false), true},
        {"Time negative < 0", Time(-1), kNot | kGe, Time(0), true},
        {"Date 1999-12-31 > 1999-01-05", Date(19991231), kGt, Date(19990105), true},
        {"double 1.5 >= 1.5", Double(1.5), kGe, Double(1.5), true},
        {"INT32 3 == 3", Int32(3), kEq, Int32(3), true},
        {"INT32 3 != 3", Int32(3), kNot | kEq, Int32(3), false},
        {"INT32 set is unsupported", Int32(3), kSet, Int32(3), false},
        {"INT32 set with not stays false", Int32(3), kNot | kSet, Int32(3), false},
        {"INT32 contains is unsupported", Int32(3), kNot | kHas, Int32(3), false},
    });
}

// The comparison is made first and kNot inverts its result. NaN > 0 is false, so kNot | kGt gives
// true, although for ordinary numbers that combination means "at most". Rewriting the negated
// forms as real < or <= comparisons would turn those rows false.
TEST(TwMatchTest, NaNComparesFalseBeforeTheNotFlag) {
    RunCases({
        {"NaN > 0", Double(kNaN), kGt, Double(0), false},
        {"NaN >= 0", Double(kNaN), kGe, Double(0), false},
        {"0 >= NaN", Double(0), kGe, Double(kNaN), false},
        {"NaN <= 0 (not >)", Double(kNaN), kNot | kGt, Double(0), true},
        {"NaN < 0 (not >=)", Double(kNaN), kNot | kGe, Double(0), true},
        {"NaN == NaN", Double(kNaN), kEq, Double(kNaN), false},
        {"NaN != NaN", Double(kNaN), kNot | kEq, Double(kNaN), true},
    });
}

// The type check comes before the comparison and its failure is not inverted, so neither "equal"
// nor "not equal" holds across types. Nothing is widened: INT32 3 and INT16 3 do not match. The
// Date row has a direction too: a Date value refuses a DateTime operand, while a DateTime value
// accepts a Date one.
TEST(TwMatchTest, OperandOfAnotherTypeFailsEvenWithNot) {
    RunCases({
        {"INT32 == INT16", Int32(3), kEq, Int16(3), false},
        {"INT32 != INT16", Int32(3), kNot | kEq, Int16(3), false},
        {"INT32 > INT16", Int32(3), kGt, Int16(1), false},
        {"UINT16 == INT16", UInt16(3), kNot | kEq, Int16(3), false},
        {"String == UString", Str("a"), kEq, UStr(u"a"), false},
        {"String != UString", Str("a"), kNot | kEq, UStr(u"a"), false},
        {"UString == String", UStr(u"a"), kNot | kEq, Str("a"), false},
        {"Date == DateTime", Date(19990105), kEq, DateTime(19990105, 0), false},
    });
}

// A void operand is exempt from the rule that operand types must agree: a non-void value ranks
// above it. INT32 -5 > void is true, so void is not read as zero. The two Duration rows show a
// type with equality but no order: 9 > 1 is false there.
TEST(TwMatchTest, GreaterAgainstVoidIsTrueUnlessNegated) {
    // The holders are given this descriptor's address, so it is declared before them and is
    // destroyed after them.
    TestIntType plain(u"MatchPlain");
    const int32_t seven = 7;
    TwValueHolder p = Hold(&plain, seven);
    RunCases({
        {"default > void", p, kGt, Void(), true},
        {"default >= void", p, kGe, Void(), true},
        {"default <= void", p, kNot | kGt, Void(), false},
        {"default < void", p, kNot | kGe, Void(), false},
        {"default == same type", p, kEq, Hold(&plain, seven), true},
        {"default != same type", p, kNot | kEq, Hold(&plain, seven), false},
        {"default == other type", p, kNot | kEq, Int32(7), false},
        {"default unknown operator", p, 32, Hold(&plain, seven), false},
        {"default unknown operator, not", p, kNot | 32, Hold(&plain, seven), false},
        {"INT32 > void", Int32(-5), kGt, Void(), true},
        {"INT32 < void", Int32(-5), kNot | kGe, Void(), false},
        {"String > void", Str("x"), kGt, Void(), true},
        {"Duration > Duration (equality only)", Duration(9), kGt, Duration(1), false},
        {"Duration == Duration", Duration(9), kEq, Duration(9), true},
    });
}

// Void equals void alone and is greater than nothing. Its negated forms are real inversions, even
// against another type: void != INT32 is true, whereas INT32 3 != INT16 3 is false. The
// unsupported kHas stays false under kNot, as it does for other types.
TEST(TwMatchTest, VoidValue) {
    RunCases({
        {"void > anything is N", Void(), kGt, Int32(1), false},
        {"void <= anything is N", Void(), kNot | kGt, Int32(1), true},
        {"void == void", Void(), kEq, Void(), true},
        {"void >= void", Void(), kGe, Void(), true},
        {"void == INT32", Void(), kEq, Int32(0), false},
        {"void != INT32", Void(), kNot | kEq, Int32(0), true},
        {"void contains", Void(), kNot | kHas, Void(), false},
    });
}

// Against a Date the time is dropped, so 19990105 with time 10000000 equals Date 19990105, and is
// "at least" but not "greater than" it. Against a DateTime the date decides first and the time
// breaks ties: 9595999 on the same day is earlier, and time 0 on the next day is later. A Time
// operand is treated as another type, so even "not equal" is false.
TEST(TwMatchTest, DateTimeAgainstDateUsesTheDatePart) {
    const TwValueHolder dt = DateTime(19990105, 10000000);
    RunCases({
        {"DateTime == Date same day", dt, kEq, Date(19990105), true},
        {"DateTime != Date same day", dt, kNot | kEq, Date(19990105), false},
        {"DateTime == Date other day", dt, kEq, Date(19990106), false},
        {"DateTime > Date day before", dt, kGt, Date(19990104), true},
        {"DateTime > Date same day", dt, kGt, Date(19990105), false},
        {"DateTime >= Date same day", dt, kGe, Date(19990105), true},
        {"DateTime > earlier time", dt, kGt, DateTime(19990105, 9595999), true},
        {"DateTime > later day", dt, kGt, DateTime(19990106, 0), false},
        {"DateTime >= itself", dt, kGe, DateTime(19990105, 10000000), true},
        {"DateTime < itself", dt, kNot | kGe, DateTime(19990105, 10000000), false},
        {"DateTime == itself", dt, kEq, DateTime(19990105, 10000000), true},
        {"DateTime == other time", dt, kEq, DateTime(19990105, 10000001), false},
        {"DateTime vs Time falls back", dt, kNot | kEq, Time(10000000), false},
    });
}

// Split and UString operands are accepted for each other, unlike String and UString. A split value
// is searched as one text, which is why ",b," is found across its separators. kIc applies to
// ordering as well as equality, so a >= A holds and a > A does not, and it reaches beyond ASCII,
// as the umlaut row shows.
TEST(TwMatchTest, StringOperators) {
    RunCases({
        {"Meeting contains EET, ignore case", UStr(u"Meeting"), kHas | kIc, UStr(u"EET"), true},
        {"Meeting contains EET", UStr(u"Meeting"), kHas, UStr(u"EET"), false},
        {"Meeting not contains EET", UStr(u"Meeting"), kHas | kNot, UStr(u"EET"), true},
        {"Meeting contains eet", UStr(u"Meeting"), kHas, UStr(u"eet"), true},
        {"split contains UString operand", Split(u"a,b,c"), kHas, UStr(u",b,"), true},
        {"UString == split operand", UStr(u"x"), kEq, Split(u"x"), true},
        {"abc == ABC ignore case", Str("abc"), kEq | kIc, Str("ABC"), true},
        {"abc == ABC", Str("abc"), kEq, Str("ABC"), false},
        {"abc != ABC", Str("abc"), kEq | kNot, Str("ABC"), true},
        {"umlaut upper-cased", UStr(u"stra\u00dfe \u00e4"), kHas | kIc, UStr(u"\u00c4"), true},
        {"String set", Str("abc"), kSet, Str("abc"), false},
        {"String set, not", Str("abc"), kSet | kNot, Str("abc"), false},
        {"UString set", UStr(u"abc"), kSet, UStr(u"abc"), false},
        {"UString set, not", UStr(u"abc"), kSet | kNot, UStr(u"abc"), false},
        {"String unknown operator, not", Str("abc"), 64 | kNot, Str("abc"), false},
        {"b > a", Str("b"), kGt, Str("a"), true},
        {"a > b", UStr(u"a"), kGt, UStr(u"b"), false},
        {"a < b", UStr(u"a"), kGe | kNot, UStr(u"b"), true},
        {"a >= A ignore case", UStr(u"a"), kGe | kIc, UStr(u"A"), true},
        {"a > A ignore case", UStr(u"a"), kGt | kIc, UStr(u"A"), false},
        {"empty operand is contained", Str("abc"), kHas, Str(""), true},
    });
}

// With kPat the operand is a regular expression. kHas accepts a match anywhere, so "et+i" is found
// inside "Meeting"; other operators need the expression to cover the whole text, so "Mee" fails
// where "Mee.*" succeeds. A valid pattern that finds nothing is an ordinary false, which kNot
// turns into true.
TEST(TwMatchTest, PatternOperand) {
    RunCases({
        {"whole match", UStr(u"Meeting"), kEq | kPat, UStr(u"Mee.*"), true},
        {"partial match is not equal", UStr(u"Meeting"), kEq | kPat, UStr(u"Mee"), false},
        {"partial match, not", UStr(u"Meeting"), kEq | kPat | kNot, UStr(u"Mee"), true},
        {"contains anywhere", UStr(u"Meeting"), kHas | kPat, UStr(u"et+i"), true},
        {"case-sensitive", Str("Meeting"), kHas | kPat, Str("EET"), false},
        {"ignore case", Str("Meeting"), kHas | kPat | kIc, Str("EET"), true},
        {"not found", Str("Meeting"), kHas | kPat, Str("xyz"), false},
        {"not found, not", Str("Meeting"), kHas | kPat | kNot, Str("xyz"), true},
        {"other operator needs the whole text", Str("abc"), kGt | kPat, Str("a.c"), true},
    });
}

// A pattern that cannot be used gives false even with kNot, unlike one that merely finds nothing.
// The value "a(b" contains the operand "a(" literally, so falling back to a plain search would
// make the first row true.
TEST(TwMatchTest, BadPatternNeverMatches) {
    // One character past the limit, taken from the search code so that the test follows a changed
    // limit. Value and pattern are the same text, so the pattern would match if it were run.
    const std::string tooLong(tools::GetSearchPatternLimit() + 1, 'a');
    // Copying char by char is a valid widening here because the text is plain ASCII.
    const std::u16string tooLong16(tooLong.begin(), tooLong.end());
    RunCases({
        {"invalid", Str("a(b"), kHas | kPat, Str("a("), false},
        {"invalid, not", Str("a(b"), kHas | kPat | kNot, Str("a("), false},
        {"invalid UString, not", UStr(u"a(b"), kEq | kPat | kNot, UStr(u"(?<"), false},
        {"over the cap", Str(tooLong), kHas | kPat, Str(tooLong), false},
        {"over the cap, not", UStr(tooLong16), kHas | kPat | kNot, UStr(tooLong16), false},
    });
}

// Here kSet has a meaning, and kNot inverts it. With an operand of the target type, a set optional
// is compared through its inner value and an unset one behaves like void: not equal to "abc", and
// not greater than it. An operand of neither the optional nor the target type fails even with
// kNot.
TEST(TwMatchTest, OptionalValues) {
    TwNamedObject* ustring = GetUStringType();
    const TwValueHolder unset = Optional(ustring, Void());
    const TwValueHolder set = Optional(ustring, UStr(u"abc"));
    RunCases({
        {"unset is not set", unset, kSet, Void(), false},
        {"unset, not set", unset, kSet | kNot, Void(), true},
        {"set is set", set, kSet, Void(), true},
        {"set, not set", set, kSet | kNot, Void(), false},
        {"set == target operand", set, kEq, UStr(u"abc"), true},
        {"set contains target operand", set, kHas | kIc, UStr(u"B"), true},
        {"unset == target operand (void rules)", unset, kEq, UStr(u"abc"), false},
        {"unset != target operand (void rules)", unset, kEq | kNot, UStr(u"abc"), true},
        {"unset > target operand (void rules)", unset, kGt, UStr(u"abc"), false},
        {"optional == same optional", set, kEq, Optional(ustring, UStr(u"abc")), true},
        {"optional == other type", set, kEq | kNot, Int32(1), false},
    });
}

// Both sides are of the any type, so the operand check passes and a difference of inner type
// counts as plain inequality. That is why INT16 3 against INT32 3 becomes true under kNot, unlike
// the same two values compared directly. There is no order, so 4 > 3 is false.
TEST(TwMatchTest, AnyValuesCompareByTypeAndValue) {
    RunCases({
        {"same type and value", Any(Int32(3)), kEq, Any(Int32(3)), true},
        {"INT16 3 vs INT32 3", Any(Int16(3)), kEq, Any(Int32(3)), false},
        {"INT16 3 vs INT32 3, not", Any(Int16(3)), kEq | kNot, Any(Int32(3)), true},
        {"no order", Any(Int32(4)), kGt, Any(Int32(3)), false},
    });
}

}  // namespace

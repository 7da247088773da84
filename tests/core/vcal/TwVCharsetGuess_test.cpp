// The set picked for one object's 8-bit text without a CHARSET, and what
// the report is told of it.
#include "core/vcal/TwVCharsetGuess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each case hands the byte texts of one object to Choose and checks both halves of the answer, the
// set and the sentence for the report. A set named elsewhere in the file is not enough by itself:
// accented Latin stays Windows-1252 beside SHIFT_JIS, while bytes that suit KOI8-R are read as
// KOI8-R once the file names it.
TEST(TwVCharsetGuess, LatinStaysLatinAndOtherTextReadsWhereItReadsBest) {
    // Expected where Windows-1252 is kept although EUC-KR reads as well: the set stays empty, yet
    // the sentence does not.
    constexpr char kAlsoKorean[] =
        "its text without a character set reads alike in Windows-1252 and EUC-KR; it was read as Windows-1252";
    struct Case {
        const char* label;
        // Literals such as "\xE9" "b" are split because a hex escape takes in every hex digit
        // after it; joined, the b would become part of the escape.
        std::vector<std::string> texts;
        // Order alone does not decide: for the bytes 93, 94 and 80 ISO-8859-2 is listed first but
        // has only C1 controls there, so CP1250 is picked.
        std::vector<std::string> named;  // sets the file names elsewhere
        const char* set;                 // "": Windows-1252
        // Empty when there is nothing to tell; each case that leaves Windows-1252 has a sentence
        // here.
        const char* why;
    } const cases[] = {
        {"accents between ASCII letters", {"Poh\xE9n\xE9gamook", "a\xE4\xE5\xE6\xE0" "b"}, {}, "", ""},
        {"quotes, apostrophes and signs beside letters",
         {"\xABQu\xE9" "b\xE9" "cois\xBB", "l\x92\xE9t\xE9\x85 don\x92t", "20\xB0" "C for \xA3" "5"}, {}, "", ""},
        {"a set the file names is no reason to leave Latin", {"Qu\xE9" "b\xE9" "cois"}, {"SHIFT_JIS"}, "", ""},
        {"a one-byte set the file names", {"\xF0\xC5\xD4\xD2\xCF\xD7"}, {"KOI8-R"}, "KOI8-R",
         "its text without a character set was read as KOI8-R, a set the file names elsewhere"},
        // \u201cTea\u201d costs 5\u20ac\u2026 \u2014 in those sets C1 controls.
        {"curly quotes, euro and ellipsis beside a named ISO-8859-15", {"\x93Tea\x94 costs 5\x80\x85 \x97 ok"},
         {"ISO-8859-15"}, "", kAlsoKorean},
        {"curly quotes, euro and ellipsis beside a named ISO-8859-2", {"\x93Tea\x94 costs 5\x80\x85 \x97 ok"},
         {"ISO-8859-2"}, "", kAlsoKorean},
        {"the named set that reads without controls, of two", {"\x93Tea\x94 costs 5\x80"},
         {"ISO-8859-2", "CP1250"}, "CP1250",
         "its text without a character set was read as CP1250, a set the file names elsewhere"},
        // Za\u017c\u00f3\u0142\u0107: no controls in either, so the file's set.
        {"Polish beside a named ISO-8859-2", {"Za\xBF\xF3\xB3\xE6"}, {"ISO-8859-2"}, "ISO-8859-2",
         "its text without a character set was read as ISO-8859-2, a set the file names elsewhere"},
        // 北京, 臺北, 서울, 小西.
        {"GB18030", {"\xB1\xB1\xBE\xA9"}, {}, "GB18030", "its text without a character set was read as GB18030"},
        {"Big5", {"\xBBO\xA5_"}, {}, "BIG5", "its text without a character set was read as Big5"},
        {"EUC-KR", {"\xBC\xAD\xBF\xEF"}, {}, "EUC-KR", "its text without a character set was read as EUC-KR"},
        {"Shift_JIS", {"\x8F\xAC\x90\xBC"}, {}, "SHIFT_JIS", "its text without a character set was read as Shift_JIS"},
        // Rare characters in every set: none reads better.
        {"no set better", {"\xB0\xA4\xB0\xA4"}, {}, "",
         "its text without a character set reads alike in Windows-1252, Shift_JIS, GB18030, Big5 and EUC-KR; it was "
         "read as Windows-1252"},
        {"a byte Windows-1252 lacks", {"Gar\x8Don"}, {}, "MACINTOSH",
         "its text without a character set cannot be Windows-1252 and was read as Mac Roman"},
    };
    // One object answers all the cases, so a choice that leaned on an earlier case could show as a
    // mismatch.
    TwVCharsetGuess guess;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TwVCharsetGuess::Choice choice = guess.Choose(c.texts, c.named);
        EXPECT_EQ(choice.set, c.set);
        // The sentence may spell a set differently from choice.set, as with Big5 and BIG5 or Mac
        // Roman and MACINTOSH, so the two are compared apart.
        EXPECT_EQ(choice.why, c.why);
    }
}

}  // namespace

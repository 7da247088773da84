/*
 * Checks text comparison by the rules of a language and the sort keys that go with it. A single
 * table of English cases feeds the UTF-8 form, the UTF-16 form, the keys and the thread test, so
 * these must agree with one another. The locale is a setting shared by all threads, and the order
 * of the same two texts changes with it. Unknown locale names and ill-formed bytes must still give
 * an answer.
 */
#include "platform/tools/collator.h"
#include "platform/tools/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using tools::Collate;
using tools::Collation;

namespace {

// The locale outlives a test, so it is set before each one and put back after, whatever the test
// chose.
class CollatorTest : public testing::Test {
protected:
    void SetUp() override { tools::SetCollationLocale("en_US"); }
    void TearDown() override { tools::SetCollationLocale("en_US"); }
};

// The expected value places a relative to b: Less means a sorts first.
struct Case {
    const char* a;
    const char* b;
    bool ignoreCase;
    Collation expected;
};

// Case decides only between texts that are otherwise alike: "a" sorts before "A", yet "apple"
// sorts before "Banana" although 'B' is the smaller byte.
constexpr Case kEnglish[] = {
    {"a", "A", true, Collation::Equal},
    {"a", "A", false, Collation::Less},  // lower case first, but not equal
    {"A", "a", false, Collation::Greater},
    {"abc", "ABC", true, Collation::Equal},
    {"a", "b", false, Collation::Less},
    {"b", "a", true, Collation::Greater},
    {"apple", "Banana", false, Collation::Less},  // not byte order
    {"Zebra", "apple", true, Collation::Greater},
    {"e", "é", true, Collation::Less},            // accents count when ignoring case
    {"É", "é", true, Collation::Equal},
    {"Meeting", "Meeting", false, Collation::Equal},
    {"", "a", false, Collation::Less},
    {"", "", true, Collation::Equal},
};

TEST_F(CollatorTest, EnglishOrderTable) {
    for (const Case& c : kEnglish) {
        EXPECT_EQ(Collate(c.a, c.b, c.ignoreCase), c.expected) << c.a << " vs " << c.b << " ic=" << c.ignoreCase;
    }
}

TEST_F(CollatorTest, SixteenBitFormAgrees) {
    for (const Case& c : kEnglish) {
        const std::u16string a = tools::ToU16(c.a, tools::kCharsetUtf8);
        const std::u16string b = tools::ToU16(c.b, tools::kCharsetUtf8);
        // The explicit views select the 16-bit overload.
        EXPECT_EQ(Collate(std::u16string_view(a), std::u16string_view(b), c.ignoreCase), c.expected)
            << c.a << " vs " << c.b << " ic=" << c.ignoreCase;
    }
}

// Compares keys byte by byte as unsigned values, and turns the sign of the result into a
// Collation.
Collation KeyOrder(const std::string& a, const std::string& b) {
    const int order = a.compare(b);
    return order == 0 ? Collation::Equal : order < 0 ? Collation::Less : Collation::Greater;
}

// Keys sort as the texts collate, in both strengths, for ill-formed bytes
// and for another locale's order.
TEST_F(CollatorTest, KeysOrderAsTextsCollate) {
    std::vector<Case> cases(std::begin(kEnglish), std::end(kEnglish));
    cases.push_back({"\xFF", "\xFF", false, Collation::Equal});
    cases.push_back({"a\xC3", "a", false, Collation::Greater});
    cases.push_back({"a\xC3", "a\xEF\xBF\xBD", false, Collation::Equal});  // read as U+FFFD
    for (const char* locale : {"en_US", "sv_SE"}) {
        tools::SetCollationLocale(locale);
        for (const Case& c : cases) {
            // The table's expected column holds for English only, so the keys are measured against
            // Collate under the same locale.
            const Collation collated = Collate(c.a, c.b, c.ignoreCase);
            EXPECT_EQ(KeyOrder(tools::CollationKey(c.a, c.ignoreCase), tools::CollationKey(c.b, c.ignoreCase)), collated)
                << locale << ": " << c.a << " vs " << c.b << " ic=" << c.ignoreCase;
        }
    }
    // The loop leaves sv_SE set, and this line relies on it.
    EXPECT_EQ(KeyOrder(tools::CollationKey("ö", false), tools::CollationKey("z", false)), Collation::Greater);
}

TEST_F(CollatorTest, LocaleSettingChangesOrder) {
    EXPECT_EQ(Collate("ö", "z", false), Collation::Less);
    tools::SetCollationLocale("sv_SE");
    EXPECT_EQ(tools::GetCollationLocale(), "sv_SE");
    EXPECT_EQ(Collate("ö", "z", false), Collation::Greater);  // Swedish sorts ö after z
    EXPECT_EQ(Collate(std::u16string_view(u"ö"), std::u16string_view(u"z"), true), Collation::Greater);

    // Another thread sees the same setting.
    Collation seen = Collation::Equal;
    // The join comes before the read of seen, so the two threads never touch it at once. It starts
    // as Equal, which neither locale would answer here.
    std::thread([&seen] { seen = Collate("ö", "z", false); }).join();
    EXPECT_EQ(seen, Collation::Greater);

    // A name with a hyphen and an encoding suffix is accepted too, and it must displace the
    // Swedish order.
    tools::SetCollationLocale("de-DE.UTF-8");
    EXPECT_EQ(Collate("ö", "z", false), Collation::Less);
}

TEST_F(CollatorTest, UnknownLocaleAndBadBytesStillCompare) {
    // A locale that does not exist must still order letters and honour ignoreCase.
    tools::SetCollationLocale("xx_NOWHERE");
    EXPECT_EQ(Collate("a", "b", false), Collation::Less);
    EXPECT_EQ(Collate("a", "A", true), Collation::Equal);
    tools::SetCollationLocale("en_US");
    // Ill-formed UTF-8 compares as U+FFFD: no crash, a stable answer.
    EXPECT_EQ(Collate("\xFF", "\xFF", false), Collation::Equal);
    EXPECT_NE(Collate("a\xC3", "a", false), Collation::Equal);
}

TEST_F(CollatorTest, ThreadsCompareConcurrently) {
    std::vector<std::thread> threads;
    // One counter for each thread, sized before the first thread starts, so no two threads write
    // the same element and the vector never moves.
    std::vector<int> failures(8, 0);
    for (size_t t = 0; t < failures.size(); ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 200; ++i) {
                for (const Case& c : kEnglish)
                    if (Collate(c.a, c.b, c.ignoreCase) != c.expected) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace

/*
 * Checks the shared table that keeps one counted copy of a name. Intern hashes the text to a
 * bucket, looks there without regard to case and hands back a pointer to the stored copy; Release
 * takes one count away. The table outlives a single test, so a test must release every pointer it
 * interned, or counts taken later would be off.
 */
#include "core/vcal/TwVNameTable.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(TwVNameTable, HashSumsSignedBytesByPosition) {
    struct Case {
        std::string text;
        uint32_t bucket;
    } const cases[] = {
        {"", 0},
        {"Z", 0},             // the first byte counts times 0
        {"AB", 'B'},          // 66 * 1
        {"ABC", 'B' + 2 * 'C'},
        {"x\x80", 128},       // -128 as a 32-bit pattern, modulo 255
        {"x\xFF\xFF", 253},   // -1 - 2 = -3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The sum wraps to 32 bits before the modulo: -3 becomes 4294967293, which leaves 253 when
        // divided by 255.
        EXPECT_EQ(TwVNameTable::Hash(c.text), c.bucket);
    }
}

TEST(TwVNameTable, InterningCountsAndReleasingFrees) {
    const char* first = TwVNameTable::Intern("X-COUNTED");
    const char* again = TwVNameTable::Intern("X-COUNTED");
    EXPECT_EQ(again, first);
    EXPECT_EQ(TwVNameTable::GetCount("X-COUNTED"), 2u);
    TwVNameTable::Release(first);
    EXPECT_EQ(TwVNameTable::GetCount("X-COUNTED"), 1u);
    TwVNameTable::Release(again);
    EXPECT_EQ(TwVNameTable::GetCount("X-COUNTED"), 0u);
}

TEST(TwVNameTable, CaseVariantsShareAnEntryOnlyInOneBucket) {
    // One-letter texts all fall into bucket 0.
    const char* upper = TwVNameTable::Intern("Q");
    const char* lower = TwVNameTable::Intern("q");
    EXPECT_EQ(upper, lower);
    EXPECT_STREQ(lower, "Q");  // the form stored first
    TwVNameTable::Release(upper);
    TwVNameTable::Release(lower);
    // "tel" sums to 101 + 2 * 108 = 317, bucket 62, and "TEL" to 69 + 2 * 76 = 221, so a lookup of
    // one never meets the other.
    ASSERT_NE(TwVNameTable::Hash("tel"), TwVNameTable::Hash("TEL"));
    const char* a = TwVNameTable::Intern("tel");
    const char* b = TwVNameTable::Intern("TEL");
    EXPECT_NE(a, b);
    TwVNameTable::Release(a);
    TwVNameTable::Release(b);
}

TEST(TwVNameTable, ReleasingTheSecondEntryOfABucketKeepsTheFirst) {
    const char* older = TwVNameTable::Intern("J");
    const char* newer = TwVNameTable::Intern("K");  // bucket 0 too, now its head
    // J is no longer the head here and has to be unlinked from behind K; dropping the head instead
    // would lose K.
    TwVNameTable::Release(older);
    EXPECT_EQ(TwVNameTable::GetCount("J"), 0u);
    EXPECT_EQ(TwVNameTable::GetCount("K"), 1u);
    EXPECT_STREQ(newer, "K");
    TwVNameTable::Release(newer);
}

TEST(TwVNameTable, ANameEndsAtItsFirstZero) {
    // The length is passed because a view made from the plain literal would already stop at the
    // zero, and the cut would not be Intern's.
    const char* cut = TwVNameTable::Intern(std::string_view("X-Z\0TAIL", 8));
    EXPECT_STREQ(cut, "X-Z");
    EXPECT_EQ(TwVNameTable::GetCount("X-Z"), 1u);
    TwVNameTable::Release(cut);
    EXPECT_EQ(TwVNameTable::GetCount("X-Z"), 0u);
}

TEST(TwVNameTable, ThreadsInternAndReleaseAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                const std::string name = "X-T" + std::to_string((i + t) % 50);
                // A count can fall to zero at each turn, so entries go and come back while the
                // other threads search for the same 50 names.
                TwVNameTable::Release(TwVNameTable::Intern(name));
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(TwVNameTable::GetCount("X-T" + std::to_string(i)), 0u);
}

}  // namespace
